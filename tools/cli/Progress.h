#pragma once
// The progress of a batch on the terminal: one line on standard error, rewritten after every
// line of the batch, with the lines done, the time taken and an estimate of the time left.

#include <QElapsedTimer>
#include <QString>

/// "12/1000 linhas · 00:00:35 decorridos · cerca de 00:48:10 restantes" for the given state.
QString ProgressText(int done, int total, qint64 elapsedMs);

/// Keeps one progress line up to date on standard error, only when it is a terminal (a log
/// file or a pipe would collect every rewrite).
class ProgressLine {
public:
    explicit ProgressLine(int total);
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    /// Shows that this many lines are done.
    void show(int done);
    /// Takes the line away, so that a message can be written where it stood.
    void clear();

private:
    int m_total;
    bool m_enabled;
    bool m_shown = false;
    QElapsedTimer m_clock;
};
