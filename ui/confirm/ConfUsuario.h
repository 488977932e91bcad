#pragma once
// The operator confirmation dialog: the start-up support-code gate, and the confirmation of
// the operator before each unification.

#include <QDialog>

/// Operator confirmation dialog (support-code mode until the start-up code is accepted).
class TFConfUsuario : public QDialog {
    Q_OBJECT
public:
    /// Builds the components; no handler runs.
    explicit TFConfUsuario(QWidget *parent = nullptr);
    ~TFConfUsuario() override;
    /// The main window the gate shows when the code is accepted (and tests for visibility on close).
    void setMainWindow(QWidget *w) { m_mainWindow = w; }

private:
    QWidget *m_mainWindow = nullptr;
};

/// The process-wide confirmation dialog.
extern TFConfUsuario *FConfUsuario;
