#pragma once
// A private virtual display for the X11 tests, windows made directly with xcb, the stacking
// order, and processes started on that display.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

/// An Xvfb of the test's own, started on a free display number.
class VirtualDisplay {
public:
    /// Starts Xvfb; check ok() (false when Xvfb is missing or does not start).
    VirtualDisplay();
    ~VirtualDisplay();
    bool ok() const { return !m_name.isEmpty(); }
    /// ":N"
    QString name() const { return m_name; }

private:
    QProcess m_xvfb;
    QString m_name;
};

/// How a test window carries its title.
enum class TitleKind { NetWmName, WmNameLatin1, WmNameCompoundText, WmNameUtf8 };

/// The test's own connection to the display.
class XClient {
public:
    explicit XClient(const QString &display);
    ~XClient();
    bool ok() const { return m_c != nullptr; }

    /// A top-level window with the given title; mapped or not; _NET_WM_PID when pid != 0.
    xcb_window_t createWindow(const QString &title, TitleKind kind, bool mapped, quint32 pid = 0);
    void destroyWindow(xcb_window_t w);
    void map(xcb_window_t w);
    /// The root's children, bottom first.
    std::vector<xcb_window_t> stacking();
    /// True when a is above b in the stacking order.
    bool above(xcb_window_t a, xcb_window_t b);
    bool viewable(xcb_window_t w);
    /// The mapped top-level windows whose _NET_WM_NAME or WM_NAME is exactly the title.
    std::vector<xcb_window_t> viewableWithTitle(const QString &title);
    /// Raises a window to the top (without a window manager nothing else does).
    void raise(xcb_window_t w);
    void sync();

private:
    xcb_atom_t atom(const char *name);
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
};

/// Waits (handling events) until the condition holds or the time is up; returns the condition.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000);

class DisplayProcess;

/// Waits (handling events) until the condition holds, bounded by what the program does rather
/// than by the clock: gives up once the program has spent limitMs of processor time since the
/// call, or has spent almost none over the last limitMs (it waits for something that does not
/// come: a lost key, a lock), or has ended. A program that only waits for its turn on a loaded
/// machine, as a sanitizer build does for many times its quiet time, is waited for. Returns the
/// condition.
bool waitForProgram(DisplayProcess &program, const std::function<bool()> &condition, int limitMs = 10000);

/// A program started on the virtual display, its output read line by line.
class DisplayProcess {
public:
    DisplayProcess(const QString &display, const QString &tmpDir, const QStringList &extraEnvironment = {});
    ~DisplayProcess();
    void start(const QString &program, const QStringList &arguments = {});
    /// Every line printed so far.
    QStringList lines();
    bool saw(const QString &line) { return lines().contains(line); }
    /// Waits for the line as waitForProgram() waits.
    bool waitForLine(const QString &line, int timeoutMs = 10000);
    /// Waits for the end as waitForProgram() waits (0: only looks); the exit code, or none when
    /// it did not end or was killed by a signal.
    std::optional<int> waitForExit(int timeoutMs = 10000);
    /// Processor time the program has spent so far, in milliseconds (all its threads); -1 once
    /// it has ended or when it cannot be read.
    qint64 cpuMs() const;
    QByteArray standardError();
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_partial;
};

/// Presses a key in a window with xdotool (focus first, as there is no window manager).
bool pressKey(const QString &display, xcb_window_t window, const QString &key);
/// True when xdotool is installed.
bool haveXdotool();
