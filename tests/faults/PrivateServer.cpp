/*
 * Builds a throwaway Firebird server in a temporary directory. It holds links to and copies of the
 * installed pieces, a copy of the security database, lock and data directories owned by the server
 * user, and a firebird.conf bound to a free loopback port. start runs the installed server binary
 * through setpriv as that user, with FIREBIRD and FIREBIRD_LOCK pointing into the root, then polls
 * the port until it accepts connections. kill ends the server by SIGKILL, and stop asks it to end
 * and falls back to kill. The destructor stops it, and the temporary root goes with the object.
 * Callers check unavailableReason before constructing one.
 */
#include "PrivateServer.h"

#include "TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixed paths of the installed server. unavailableReason checks that the binary and the security
// database exist.
const QString ServerBinary = QStringLiteral("/usr/sbin/firebird");
const QString InstallRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
const QString SecurityDatabase = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");
const char *const ServerUser = "firebird";

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back before the
// socket is closed. The result is 0 when any step fails.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A successful connect means something is listening on the port. start uses this as the sign that
// the server is ready.
bool accepting(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Gives the path to the server user as both owner and group. Returns false when that user does not
// exist or chown fails, which it does without root.
bool giveToServerUser(const QString &path)
{
    const passwd *user = ::getpwnam(ServerUser);
    if (!user)
        return false;
    return ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
}

// Recursive copy that stops at the first entry that cannot be copied. QFile::copy does not
// overwrite a file that already exists.
bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        const bool ok = entry.isDir() ? copyTree(entry.filePath(), target) : QFile::copy(entry.filePath(), target);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// The checks run in order and the first reason found is returned. Root is needed both for setpriv
// to change user and for the chown calls.
QString PrivateServer::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("a private Firebird server needs root (to run it as the firebird user)");
    if (!QFileInfo(ServerBinary).isExecutable())
        return QStringLiteral("no Firebird server binary at %1").arg(ServerBinary);
    if (!::getpwnam(ServerUser))
        return QStringLiteral("no firebird user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("no setpriv to run the server as the firebird user");
    if (!QFileInfo::exists(SecurityDatabase))
        return QStringLiteral("no security database at %1").arg(SecurityDatabase);
    if (sysdbaPassword().isEmpty())
        return QStringLiteral("the SYSDBA password is not known");
    return QString();
}

PrivateServer::PrivateServer() : m_password(sysdbaPassword())
{
    const QString root = m_root.path();
    // The server's user must reach everything below the root.
    ::chmod(QFile::encodeName(root).constData(), 0755);
    // The read-only pieces are symbolic links into the installation rather than copies.
    for (const char *piece : {"plugins", "lib", "UDF", "firebird.msg", "plugins.conf"})
        QFile::link(InstallRoot + u'/' + QLatin1String(piece), root + u'/' + QLatin1String(piece));
    // The character-set library finds its configuration beside its real path, so intl is copied.
    copyTree(InstallRoot + QStringLiteral("/intl"), root + QStringLiteral("/intl"));
    // Because the security database is a copy, SYSDBA's password is the installed one. The copy,
    // lock and data are handed to the server user so it can write them.
    QFile::copy(SecurityDatabase, root + QStringLiteral("/security3.fdb"));
    QDir(root).mkpath(QStringLiteral("lock"));
    QDir(root).mkpath(QStringLiteral("data"));
    for (const char *piece : {"security3.fdb", "lock", "data"})
        giveToServerUser(root + u'/' + QLatin1String(piece));

    m_port = freeLoopbackPort();
    QFile conf(root + QStringLiteral("/firebird.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write(QStringLiteral("RemoteServicePort = %1\n"
                                  "RemoteBindAddress = 127.0.0.1\n"
                                  "SecurityDatabase = %2/security3.fdb\n"
                                  "UdfAccess = None\n")
                       .arg(m_port)
                       .arg(root)
                       .toUtf8());
    // Points the alias security.db at the private copy.
    QFile databases(root + QStringLiteral("/databases.conf"));
    if (databases.open(QIODevice::WriteOnly))
        databases.write(QStringLiteral("security.db = %1/security3.fdb\n").arg(root).toUtf8());
}

PrivateServer::~PrivateServer()
{
    stop();
}

// Does nothing and returns true while running. Otherwise a new QProcess replaces any one that has
// already ended.
bool PrivateServer::start(QString &error)
{
    if (running())
        return true;
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), m_root.path());
    // Lock files of its own: the shared server keeps its own in the default place.
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), m_root.path() + QStringLiteral("/lock"));
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // stdout and stderr are merged and appended to server.log, so the output of earlier starts is
    // kept for log().
    m_process->setStandardOutputFile(m_root.path() + QStringLiteral("/server.log"), QIODevice::Append);
    // setpriv replaces itself with the server, so the process id is the server's.
    m_process->start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=firebird"), QStringLiteral("--regid=firebird"),
                      QStringLiteral("--init-groups"), ServerBinary});
    if (!m_process->waitForStarted(5000)) {
        error = QStringLiteral("cannot start %1: %2").arg(ServerBinary, m_process->errorString());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms for up to 10 s and stops early if the server process exits.
    while (clock.elapsed() < 10000) {
        if (accepting(m_port))
            return true;
        if (m_process->state() == QProcess::NotRunning)
            break;
        QThread::msleep(20);
    }
    error = QStringLiteral("the private server did not come up on port %1:\n%2").arg(m_port).arg(log());
    // Killed after a failed start, so no half-started server stays behind.
    kill();
    return false;
}

void PrivateServer::kill()
{
    if (!running())
        return;
    ::kill(static_cast<pid_t>(m_process->processId()), SIGKILL);
    m_process->waitForFinished(10000);
    m_process.reset();
}

void PrivateServer::stop()
{
    if (!running())
        return;
    // terminate sends SIGTERM. After 15 s without an exit, kill() takes over, which itself drops
    // the process, so the reset that follows has nothing left to drop.
    m_process->terminate();
    if (!m_process->waitForFinished(15000))
        kill();
    m_process.reset();
}

bool PrivateServer::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 PrivateServer::pid() const
{
    // 0 when no server is running.
    return running() ? m_process->processId() : 0;
}

QString PrivateServer::dataDir() const
{
    return m_root.path() + QStringLiteral("/data");
}

QString PrivateServer::serverName() const
{
    return QStringLiteral("localhost/%1").arg(m_port);
}

QString PrivateServer::location(const QString &path) const
{
    return serverName() + u':' + path;
}

QString PrivateServer::log() const
{
    QFile file(m_root.path() + QStringLiteral("/server.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
