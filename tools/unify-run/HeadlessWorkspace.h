#pragma once
// The marking workspace without windows: what the engine reads from the main window, answered
// from a chosen kind of record, and the key building the window would do.

#include "RunOptions.h"
#include "engine/run/Workspace.h"

#include <QStringList>

#include <functional>

/// Answers the engine's questions for one kind of record; message boxes go to stderr.
class HeadlessWorkspace : public Workspace {
public:
    explicit HeadlessWorkspace(const KindOfRecord &kind) : m_kind(kind) {}

    bool showsPersons() const override { return m_kind.persons(); }
    int tableChoice() const override { return m_kind.choice; }
    QString tableChoiceText() const override { return m_kind.choiceText; }
    QString descriptionField() const override { return m_kind.descriptionField; }
    void repaintNow() override {}
    /// Prints "caption: text" to stderr and answers OK (Yes for a question).
    int messageBox(const QString &text, const QString &caption, unsigned flags) override;

    /// Every message box shown so far, as "caption: text".
    const QStringList &messages() const { return m_messages; }

private:
    const KindOfRecord &m_kind;
    QStringList m_messages;
};

/// A gauge that keeps its values and, when asked, reports each change.
class ReportingProgress : public ProgressSink {
public:
    /// Called with (progress, maximum) after every change of the progress.
    std::function<void(int, int)> onProgress;

    void setProgress(int value) override;
    int progress() const override { return m_progress; }
    void setMaxValue(int value) override { m_max = value; }
    int maxValue() const override { return m_max; }

private:
    int m_progress = 0;
    int m_max = 100;
};

/// The RecordKey of the listed record with that code, built from its row as the marks build
/// it; throws std::runtime_error when the list has no such record.
QString recordKeyForCode(const KindOfRecord &kind, qint64 code);
/// The keys of the first n listed records other than the principal, in list order.
QStringList firstRecordKeys(const KindOfRecord &kind, qint64 principalCode, int n);
