#pragma once
// The history details dialog: the full report of the current history row.

#include "engine/run/HistoryRow.h"
#include "engine/run/Request.h"

#include <QDialog>

#include <functional>
#include <optional>

class KeyPreview;
class Panel;
class QLabel;
class QPushButton;
class DbMemo;
struct JournalHeader;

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

    /// What an undo does to the main window's list: closes it (and shows it closed) before the
    /// undo runs, and opens it again after. Either may be left empty.
    struct ShownList {
        std::function<void()> close;
        std::function<void()> reopen;
    };
    /// Set by the main window before it shows the dialog.
    void setShownList(ShownList shownList) { m_shownList = std::move(shownList); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// The journal of the current history row when it can be undone; when it cannot, whyNot (if
    /// given) says why for the operator. Throws DbError when the journal cannot be read.
    std::optional<JournalHeader> undoableJournal(QString *whyNot = nullptr) const;
    /// The undo of the journal, run as the window runs a unification: the list closed, the
    /// browsing transaction ended, the engine's undo, the browsing opened again.
    Outcome runUndo(qint64 journal);
    /// Makes the history row of the run current again after an undo that did not happen.
    void returnToRun(const HistoryLink &run);

    bool m_followsHistory = false;
    ShownList m_shownList;
    KeyPreview *m_keyPreview = nullptr;
};

/// The process-wide history details dialog.
extern TFLog *FLog;
