#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace {

QString duration(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ProgressText(int done, int total, qint64 elapsedMs)
{
    QString text = QStringLiteral("%1/%2 linhas · %3 decorridos").arg(done).arg(total).arg(duration(elapsedMs));
    // Until a line is done there is nothing to estimate from.
    if (done > 0 && done < total) {
        const qint64 left = elapsedMs * (total - done) / done;
        text += QStringLiteral(" · cerca de %1 restantes").arg(duration(left));
    }
    return text;
}

ProgressLine::ProgressLine(int total) : m_total(total), m_enabled(::isatty(STDERR_FILENO) != 0)
{
    m_clock.start();
}

ProgressLine::~ProgressLine()
{
    if (m_enabled && m_shown)
        std::fputc('\n', stderr);
}

void ProgressLine::show(int done)
{
    if (!m_enabled)
        return;
    // Back to the start of the line, the new text, and the rest of the old one erased.
    std::fprintf(stderr, "\r%s\033[K", ProgressText(done, m_total, m_clock.elapsed()).toLocal8Bit().constData());
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::clear()
{
    if (!m_enabled || !m_shown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}
