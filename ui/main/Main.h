#pragma once
// The main window: the marking workspace.

#include <QWidget>

/// The marking workspace (table chooser, record grid, marks, history, unify command).
class TFMain : public QWidget {
    Q_OBJECT
public:
    /// Builds every component with its designed settings; no handler runs.
    explicit TFMain(QWidget *parent = nullptr);
    ~TFMain() override;
    /// Creation handler: sizes to the screen, sets the date/time formats, creates the
    /// duplicate list, reads the configuration, selects the first kind.
    void FormCreate();
};

/// The process-wide main window.
extern TFMain *FMain;
