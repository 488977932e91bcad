// Start-up to the support-code dialog, against a bare Qt program that shows one dialog.

#include "Figures.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/xcb.h>

namespace {

/// One connection to the X display for the whole measurement: looking for a window every few
/// milliseconds through a new connection each time keeps the X server too busy to let the
/// program under test connect.
class TitleWatcher {
public:
    TitleWatcher()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
    }
    ~TitleWatcher() { xcb_disconnect(m_c); }
    TitleWatcher(const TitleWatcher &) = delete;
    TitleWatcher &operator=(const TitleWatcher &) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c) && m_netWmName && m_utf8; }

    /// Whether a top-level window (a child of the root, as without a window manager) has the title.
    bool exists(const QString &title)
    {
        const QByteArray wanted = title.toUtf8();
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        std::vector<xcb_get_property_cookie_t> cookies;
        for (int i = 0; i < count; ++i)
            cookies.push_back(xcb_get_property(m_c, 0, children[i], m_netWmName, m_utf8, 0, 256));
        bool found = false;
        for (xcb_get_property_cookie_t cookie : cookies) {
            xcb_get_property_reply_t *reply = xcb_get_property_reply(m_c, cookie, nullptr);
            if (!reply)
                continue;
            const QByteArray name(static_cast<const char *>(xcb_get_property_value(reply)),
                                  xcb_get_property_value_length(reply));
            found = found || name == wanted;
            std::free(reply);
        }
        std::free(tree);
        return found;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : 0;
        std::free(reply);
        return result;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmName = 0;
    xcb_atom_t m_utf8 = 0;
};

/// Milliseconds from starting the program to a window with that title existing; -1 when it
/// did not come within the time allowed.
double timeToWindow(TitleWatcher &watcher, const QString &program, const QStringList &arguments,
                    const QString &title)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    double found = -1;
    while (clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        if (watcher.exists(title)) {
            found = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(3000);
    }
    if (found < 0 && process.state() == QProcess::NotRunning)
        std::fprintf(stderr, "%s ended before its window appeared (exit %d)\n", qPrintable(program), process.exitCode());
    process.kill();
    process.waitForFinished(10000);
    // The next start must not find this one's windows: the program would take itself for a
    // second instance.
    const QString applicationTitle = QStringLiteral(".:: Unificação de Registros ::.");
    for (int i = 0; i < 500 && (watcher.exists(title) || watcher.exists(applicationTitle)); ++i)
        QThread::msleep(10);
    return found;
}

} // namespace

void measureStartup(const BenchDatabase &db, const QString &program, const QString &dialogProgram, int repeat,
                    FigureTable &table)
{
    const QString name = QStringLiteral("Start-up to the support-code dialog");
    if (qEnvironmentVariable("DISPLAY").isEmpty()) {
        table.skip(name, db.persons, QStringLiteral("no DISPLAY; run it under a virtual display"));
        return;
    }
    if (!QFileInfo(program).isExecutable() || !QFileInfo(dialogProgram).isExecutable()) {
        table.skip(name, db.persons, QStringLiteral("%1 or %2 is missing").arg(program, dialogProgram));
        return;
    }
    TitleWatcher watcher;
    if (!watcher.ok()) {
        table.skip(name, db.persons, QStringLiteral("cannot talk to the X display"));
        return;
    }
    const QString title = QStringLiteral("Confirmação do usuário");
    QList<double> ours;
    QList<double> bare;
    for (int i = 0; i < repeat; ++i) {
        ours << timeToWindow(watcher, program,
                             {QStringLiteral("--windows-dir"), db.settingsDir(), QStringLiteral("--log-dir"), db.logDir()},
                             title);
        bare << timeToWindow(watcher, dialogProgram, {title}, title);
        if (ours.last() < 0 || bare.last() < 0) {
            table.skip(name, db.persons, QStringLiteral("the window did not appear within a minute"));
            return;
        }
    }
    table.add({name, db.persons, median(ours), median(bare), QStringLiteral("ms"),
               QStringLiteral("a bare Qt program showing one dialog"), QString()});
}
