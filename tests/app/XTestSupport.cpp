/*
 * Starts a private Xvfb and gives tests a raw xcb connection that makes, maps, raises and inspects
 * top-level windows, plus wrappers for child programs run on that display. XClient ends each
 * changing request with sync(), so a query that follows sees the server's new state. stacking()
 * returns the root's children bottom first, and above() and viewableWithTitle() build on that
 * order. DisplayProcess fixes DISPLAY and the temporary directories before start, collects
 * standard output into whole lines, and reads processor time from /proc, so that waitForProgram()
 * can bound a wait by the program's own work rather than by the clock. pressKey() sends keys
 * through the external xdotool program.
 */
#include "XTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <unistd.h>

// Leaves m_name empty, so that ok() is false, in three cases: Xvfb is not on the path, it does not
// start within 5 s, or it prints no full line within 10 s.
VirtualDisplay::VirtualDisplay()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return;
    // -displayfd 1: Xvfb picks a free display and writes its number on standard output.
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    if (!m_xvfb.waitForStarted(5000))
        return;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // The number can arrive over several reads, so bytes pile up until a newline shows. For
    // example, "12\n" gives the name ":12" once trimmed.
    while (!out.contains('\n') && t.elapsed() < 10000) {
        m_xvfb.waitForReadyRead(100);
        out += m_xvfb.readAllStandardOutput();
    }
    if (out.contains('\n'))
        m_name = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
}

// Asks Xvfb to end first and kills it only after 5 s. The second wait lets QProcess see the end
// before it is destroyed.
VirtualDisplay::~VirtualDisplay()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000))
            m_xvfb.kill();
        m_xvfb.waitForFinished(5000);
    }
}

// A failed xcb_connect still returns an object that must be freed with xcb_disconnect. m_c is then
// null, so ok() reports the failure. On success, screen holds the screen number from the display
// name, and the iterator is advanced that many times to reach its root.
XClient::XClient(const QString &display)
{
    const QByteArray name = display.toLatin1();
    int screen = 0;
    m_c = xcb_connect(name.constData(), &screen);
    if (xcb_connection_has_error(m_c)) {
        xcb_disconnect(m_c);
        m_c = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
}

XClient::~XClient()
{
    if (m_c)
        xcb_disconnect(m_c);
}

// only_if_exists is 0, so the server creates the atom when it is absent. A missing reply gives
// XCB_ATOM_NONE. The reply is allocated by xcb and is released with free(), which accepts null.
xcb_atom_t XClient::atom(const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// Makes a 200x100 child of the root at (10,10) with no attributes set, then writes the title as an
// 8-bit property in the way the kind asks. With no window manager, mapping makes the window
// viewable at once. The final sync() makes sure the window and its properties exist before the
// caller queries them.
xcb_window_t XClient::createWindow(const QString &title, TitleKind kind, bool mapped, quint32 pid)
{
    const xcb_window_t w = xcb_generate_id(m_c);
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    QByteArray bytes;
    // These defaults (WM_NAME as STRING) are what WmNameLatin1 uses unchanged. The other kinds
    // replace the property, the type or both.
    xcb_atom_t property = XCB_ATOM_WM_NAME;
    xcb_atom_t type = XCB_ATOM_STRING;
    switch (kind) {
    case TitleKind::NetWmName:
        property = atom("_NET_WM_NAME");
        type = atom("UTF8_STRING");
        bytes = title.toUtf8();
        break;
    case TitleKind::WmNameLatin1:
        bytes = title.toLatin1();
        break;
    case TitleKind::WmNameCompoundText:
        // ASCII with the Latin-1 right half designated, as Xlib writes Latin-1 text, then a
        // UTF-8 segment for the rest.
        type = atom("COMPOUND_TEXT");
        // The first eight characters go into the Latin-1 part and the rest into the UTF-8 part. A
        // title of 20 characters splits into 8 and 12.
        bytes = QByteArray("\x1b-A") + title.left(8).toLatin1() + "\x1b%G" + title.mid(8).toUtf8() + "\x1b%@";
        break;
    case TitleKind::WmNameUtf8:
        type = atom("UTF8_STRING");
        bytes = title.toUtf8();
        break;
    }
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<uint32_t>(bytes.size()),
                        bytes.constData());
    // A pid of 0 means no _NET_WM_PID. Otherwise the pid is stored as one 32-bit CARDINAL.
    if (pid != 0)
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (mapped)
        xcb_map_window(m_c, w);
    sync();
    return w;
}

void XClient::destroyWindow(xcb_window_t w)
{
    xcb_destroy_window(m_c, w);
    sync();
}

void XClient::map(xcb_window_t w)
{
    xcb_map_window(m_c, w);
    sync();
}

// Stack mode above with no sibling given puts the window on top of all its siblings.
void XClient::raise(xcb_window_t w)
{
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
}

// The query-tree reply lists children from bottom to top. When there is no reply, the vector comes
// back empty.
std::vector<xcb_window_t> XClient::stacking()
{
    std::vector<xcb_window_t> result;
    xcb_query_tree_reply_t *r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
    if (!r)
        return result;
    const xcb_window_t *children = xcb_query_tree_children(r);
    result.assign(children, children + xcb_query_tree_children_length(r));
    std::free(r);
    return result;
}

// A later index means higher in the stack. With the order [a, b], above(b, a) is true. The result
// is false when either window is missing.
bool XClient::above(xcb_window_t a, xcb_window_t b)
{
    const auto order = stacking();
    const auto ia = std::find(order.begin(), order.end(), a);
    const auto ib = std::find(order.begin(), order.end(), b);
    return ia != order.end() && ib != order.end() && ia > ib;
}

// Viewable needs the window and all its ancestors mapped. There is no reply for a destroyed
// window, so it counts as not viewable.
bool XClient::viewable(xcb_window_t w)
{
    xcb_get_window_attributes_reply_t *r = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
    const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return v;
}

// The scan follows stacking(), so the result is bottom first. _NET_WM_NAME is tried before
// WM_NAME, and the break stops at the first match, so each window is listed at most once. Up to
// 1024 32-bit units are read, and the value is decoded as UTF-8 whatever its declared type.
std::vector<xcb_window_t> XClient::viewableWithTitle(const QString &title)
{
    std::vector<xcb_window_t> result;
    const xcb_atom_t net = atom("_NET_WM_NAME");
    for (xcb_window_t w : stacking()) {
        if (!viewable(w))
            continue;
        for (xcb_atom_t property : {net, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
            xcb_get_property_reply_t *r = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
            const bool match = r && r->format == 8 &&
                               QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r)),
                                                 xcb_get_property_value_length(r)) == title;
            std::free(r);
            if (match) {
                result.push_back(w);
                break;
            }
        }
    }
    return result;
}

// GetInputFocus is a round trip. The server handles requests in order, so once the reply arrives
// every earlier request has been processed. The reply itself is freed unread.
void XClient::sync()
{
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

// The condition is tested before the deadline, so it is tried at least once even with a timeout of
// 0. Between tries, events are handled and the thread sleeps 20 ms.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

bool waitForProgram(DisplayProcess &program, const std::function<bool()> &condition, int limitMs)
{
    // A program that waits (for a key, a lock, a reply) still spends a little: a caret blinks,
    // a timer fires. Less than a hundredth of the limit over the last limitMs is waiting; a
    // program starved on a loaded machine still gets far more than that.
    struct Sample {
        qint64 at;
        qint64 cpu;
    };
    // Holds (time, processor time) samples. They are trimmed so that the front is the newest
    // sample at least limitMs old.
    std::deque<Sample> window;
    const qint64 startCpu = program.cpuMs();
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        const qint64 cpu = program.cpuMs();
        // cpuMs() is -1 once the program has ended or cannot be read. The condition gets one last
        // check because the output is still readable.
        if (cpu < 0)
            return condition(); // ended: what it left is all there will be
        const qint64 now = clock.elapsed();
        window.push_back({now, cpu});
        // With limitMs 10000, samples at 0, 9000 and 10020, and now at 19100: the cutoff is 9100.
        // Sample 9000 is old enough, so the one at 0 is dropped. The next, 10020, is not, so the
        // front stays at 9000.
        while (window.size() > 1 && window[1].at <= now - limitMs)
            window.pop_front();
        // A program only counts as waiting once one sample spans the full limit. With limitMs
        // 10000, less than 100 ms of processor time over the last 10 s counts as waiting.
        const bool waiting = window.front().at <= now - limitMs && cpu - window.front().cpu < limitMs / 100;
        if (cpu - startCpu >= limitMs || waiting)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// Only prepares the environment; nothing starts here. Each extra "NAME=value" is split at its
// first '=', so "A=b=c" sets A to "b=c". Extra entries are inserted after the system ones and so
// override them.
DisplayProcess::DisplayProcess(const QString &display, const QString &tmpDir, const QStringList &extraEnvironment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TMPDIR"), tmpDir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmpDir);
    for (const QString &assignment : extraEnvironment)
        env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    m_process.setProcessEnvironment(env);
}

// Kills at once, without a terminate request first.
DisplayProcess::~DisplayProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Waits up to 5 s and does not check the result. A start that failed shows up later as cpuMs()
// returning -1.
void DisplayProcess::start(const QString &program, const QStringList &arguments)
{
    m_process.start(program, arguments);
    m_process.waitForStarted(5000);
}

// m_partial keeps an unfinished last line between calls, and m_lines keeps every complete line
// from all calls. Reading "a\nb" adds "a" and keeps "b" for later.
QStringList DisplayProcess::lines()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype nl;
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(nl)));
        m_partial.remove(0, nl + 1);
    }
    return m_lines;
}

bool DisplayProcess::waitForLine(const QString &line, int timeoutMs)
{
    return waitForProgram(*this, [&] { return saw(line); }, timeoutMs);
}

// A timeout of 0 skips waiting and only looks. An exit code is returned only for a normal exit.
std::optional<int> DisplayProcess::waitForExit(int timeoutMs)
{
    // QProcess learns of the end from its event loop: let it look before waiting.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const auto ended = [&] { return m_process.state() == QProcess::NotRunning; };
    if (!ended() && timeoutMs > 0)
        waitForProgram(*this, ended, timeoutMs);
    // An end seen only through /proc (not yet collected) is collected before it counts.
    if (!ended() && cpuMs() < 0)
        m_process.waitForFinished(5000);
    if (!ended())
        return std::nullopt;
    // Reads the remaining output, so that later lines() and saw() calls include the program's last
    // lines.
    lines();
    return m_process.exitStatus() == QProcess::NormalExit ? std::optional<int>(m_process.exitCode()) : std::nullopt;
}

namespace {

/// Clock ticks a process and the children it has not collected yet have spent (the leak
/// checker's tracer, at the end of a sanitizer build, is such a child); -1 when the process
/// has ended.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // After the name in parentheses (which may hold blanks): state is field 3, utime and
    // stime fields 14 and 15.
    const QByteArray line = stat.readAll();
    // Skips past the last ')' and the blank after it, so the list starts at field 3. Index 11 is
    // then field 14 and index 12 is field 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Fewer than 13 fields means utime and stime are missing. A zombie ("Z") counts as ended.
    if (fields.size() < 13 || fields.at(0) == "Z")
        return -1;
    qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // Each thread lists the children it has started in task/<tid>/children, separated by blanks. A
    // child that has already gone returns -1 and is counted as 0.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            const qint64 childPid = child.trimmed().toLongLong();
            if (childPid > 0)
                ticks += std::max<qint64>(0, cpuTicks(childPid));
        }
    }
    return ticks;
}

} // namespace

// Returns -1 when there is no pid or QProcess already knows the program ended. Ticks become
// milliseconds through the clock-tick rate: 250 ticks at 100 per second gives 2500 ms.
qint64 DisplayProcess::cpuMs() const
{
    const qint64 pid = m_process.processId();
    if (pid <= 0 || m_process.state() == QProcess::NotRunning)
        return -1;
    const qint64 ticks = cpuTicks(pid);
    static const long perSecond = ::sysconf(_SC_CLK_TCK);
    return ticks < 0 ? -1 : ticks * 1000 / perSecond;
}

// Reads what is buffered now, so each call returns only output that earlier calls did not.
QByteArray DisplayProcess::standardError()
{
    return m_process.readAllStandardError();
}

bool haveXdotool()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// xdotool runs with DISPLAY pointing at the given display. "windowfocus --sync" waits until the
// window has focus before the key is sent. Returns false when the tool does not finish within 10 s
// or exits with a nonzero code.
bool pressKey(const QString &display, xcb_window_t window, const QString &key)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window),
                                        QStringLiteral("key"), key});
    return p.waitForFinished(10000) && p.exitCode() == 0;
}
