#pragma once
// The history details dialog: the full report of the current history row.

#include <QDialog>

/// Details of one unification: a read-only memo bound to the history row's report.
class TFLog : public QDialog {
    Q_OBJECT
public:
    /// Builds the components; no handler runs.
    explicit TFLog(QWidget *parent = nullptr);
    ~TFLog() override;
};

/// The process-wide history details dialog.
extern TFLog *FLog;
