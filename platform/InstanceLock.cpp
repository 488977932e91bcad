#include "InstanceLock.h"

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
int lockFd = -1;
}

QString InstanceLock::lockFilePath()
{
    // One lock per display: the title rule also holds per display.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    if ((!platform.isEmpty() && !platform.startsWith("xcb")) || display.isEmpty())
        display = QStringLiteral("nodisplay");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    display.replace(unsafe, QStringLiteral("_"));
    return QDir::tempPath() + QStringLiteral("/unificacao-%1-%2.lock").arg(::getuid()).arg(display);
}

bool InstanceLock::tryAcquire()
{
    if (lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockFilePath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a usable lock file the title check is the only guard left; it still runs.
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    lockFd = fd;
    return true;
}

void InstanceLock::release()
{
    if (lockFd >= 0) {
        ::close(lockFd);
        lockFd = -1;
    }
}
