#include "Secrets.h"

#include "BatchFile.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

/// Reads one line from a descriptor, a byte at a time, so that nothing after it is consumed
/// (the next secret, or whatever the caller reads next). The line end is not kept; a carriage
/// return before it goes too. Nothing when the input ends before any byte.
std::optional<QByteArray> readLine(int fd)
{
    QByteArray line;
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        any = true;
        if (c == '\n')
            break;
        line.append(c);
    }
    if (!any)
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The terminal settings to restore if a signal ends the program while echo is off.
struct termios savedTerminal;
volatile std::sig_atomic_t echoIsOff = 0;
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

extern "C" void restoreTerminalAndReraise(int signal)
{
    if (echoIsOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

/// Echo off for its lifetime, and back on even when a signal ends the program meanwhile.
class EchoOff {
public:
    EchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        for (int signal : EndingSignals)
            m_previous[index(signal)] = std::signal(signal, restoreTerminalAndReraise);
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        echoIsOff = m_active ? 1 : 0;
    }
    ~EchoOff()
    {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        echoIsOff = 0;
        for (int signal : EndingSignals)
            if (m_previous[index(signal)] != SIG_ERR)
                std::signal(signal, m_previous[index(signal)]);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    static std::size_t index(int signal)
    {
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
            if (EndingSignals[i] == signal)
                return i;
        return 0;
    }
    bool m_active = false;
    void (*m_previous[std::size(EndingSignals)])(int) = {SIG_ERR, SIG_ERR, SIG_ERR, SIG_ERR, SIG_ERR};
};

class TerminalReader : public SecretReader {
public:
    std::optional<QString> read(const QString &prompt) override
    {
        std::optional<QByteArray> line;
        {
            // Echo goes off before the prompt shows (dropping what was typed ahead), so that
            // nothing typed after it can appear on the screen.
            EchoOff quiet;
            std::fputs(prompt.toLocal8Bit().constData(), stderr);
            std::fflush(stderr);
            line = readLine(STDIN_FILENO);
        }
        if (!line) {
            // Ctrl-D: the cursor still stands after the prompt.
            std::fputc('\n', stderr);
            return std::nullopt;
        }
        return QString::fromLocal8Bit(*line);
    }
    int attempts() const override { return 3; }
};

class StandardInputReader : public SecretReader {
public:
    std::optional<QString> read(const QString &) override
    {
        const std::optional<QByteArray> line = readLine(STDIN_FILENO);
        if (!line)
            return std::nullopt;
        return DecodeUserText(*line);
    }
    int attempts() const override { return 1; }
};

} // namespace

std::unique_ptr<SecretReader> MakeSecretReader()
{
    if (::isatty(STDIN_FILENO))
        return std::make_unique<TerminalReader>();
    return std::make_unique<StandardInputReader>();
}
