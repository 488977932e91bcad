#pragma once
// The marking workspace of a unification run without a window: it answers the engine's
// questions for one kind of record, and keeps what the run would have shown in a message box,
// with the error that made it fail.

#include "engine/catalog/Kinds.h"
#include "engine/run/Workspace.h"

#include <QString>
#include <QStringList>

/// The workspace the engine talks to while the program runs.
class CliWorkspace : public Workspace {
public:
    /// The kind the next run unifies.
    void setKind(const KindOfRecord &kind) { m_kind = &kind; }

    bool showsPersons() const override { return m_kind->persons(); }
    int tableChoice() const override { return m_kind->choice; }
    QString tableChoiceText() const override { return m_kind->choiceText; }
    QString descriptionField() const override { return m_kind->descriptionField; }
    void repaintNow() override {}
    /// Keeps the message; when a failure is being handled, also keeps that error's text. A
    /// question is answered No: nobody is there to read it.
    int messageBox(const QString &text, const QString &caption, unsigned flags) override;

    /// Forgets the messages and the error of the previous run.
    void clear();
    /// The messages of the run, as "caption text".
    const QStringList &messages() const { return m_messages; }
    /// The text of the error that sent the run down its failure path; empty when none.
    QString errorText() const { return m_errorText; }
    /// The text of the last message, without its caption; empty when none was shown.
    QString lastMessageText() const { return m_lastText; }

private:
    const KindOfRecord *m_kind = nullptr;
    QStringList m_messages;
    QString m_errorText;
    QString m_lastText;
};
