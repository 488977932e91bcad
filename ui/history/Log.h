#pragma once
// The history details dialog: the full report of the current history row.

#include "Journal.h"

#include <QDialog>

class KeyPreview;
class Panel;
class QLabel;
class QPushButton;
class DbMemo;

/// Details of one unification: a read-only memo bound to the history row's report, and the
/// command that undoes it.
class TFLog : public QDialog {
    Q_OBJECT
public:
    /// Builds the components; no handler runs.
    explicit TFLog(QWidget *parent = nullptr);
    ~TFLog() override;

    // Components, named as designed.
    Panel *Panel1;
    DbMemo *Db_Log;
    Panel *Pnl_Bottom;
    QPushButton *Bt_Ok;
    QPushButton *Bt_Desfazer;
    /// Why "&Desfazer" is off for the row shown; empty while it is on.
    QLabel *Lb_Desfazer;

    /// Closes the dialog.
    void Bt_OkClick();
    /// Undoes the unification of the current history row: the operator is confirmed as before a
    /// unification, then asked with what will be put back; the outcome is shown.
    void Bt_DesfazerClick();
    /// Enables "&Desfazer" only for a row whose unification can still be undone.
    void refreshUndoButton();
    /// Esc closes the dialog; other keys pass (named as in Keys.h). True when the key was used.
    bool FormKeyDown(int key);

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// Makes the history row of the run current again after an undo that did not happen.
    void returnToRun(const HistoryLink &run);

    bool m_followsHistory = false;
    KeyPreview *m_keyPreview = nullptr;
};

/// The process-wide history details dialog.
extern TFLog *FLog;
