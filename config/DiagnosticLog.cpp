#include "DiagnosticLog.h"

#include "Settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QtDebug>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LogFileName = QStringLiteral("unificacao.log");
const QString OlderSuffix = QStringLiteral(".1");

std::atomic<qint64> limitForTesting{0};
std::atomic<bool> warned{false};

QString word(Diagnostic kind)
{
    switch (kind) {
    case Diagnostic::Failure:
        return QStringLiteral("falha");
    case Diagnostic::Refusal:
        return QStringLiteral("recusa");
    case Diagnostic::Unknown:
        return QStringLiteral("resultado desconhecido");
    case Diagnostic::Settled:
        return QStringLiteral("relatório pendente");
    case Diagnostic::Swallowed:
        return QStringLiteral("erro ignorado");
    }
    return QString();
}

/// The entry's bytes: its first line with the time, the process and the word, the text's later
/// lines indented under it.
QByteArray entryBytes(Diagnostic kind, const QString &text)
{
    const QString head = QStringLiteral("%1 [%2 %3] %4: ")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                             .arg(::getpid())
                             .arg(QString::fromLocal8Bit(program_invocation_short_name), word(kind));
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (body.endsWith(u'\n'))
        body.chop(1);
    body.replace(u'\n', QStringLiteral("\n    "));
    QStringEncoder encoder("windows-1252");
    return encoder(head + body + u'\n');
}

/// Whether the name still leads to the open file: another process may have made it the older
/// copy while this one waited for the lock.
bool nameLeadsTo(const QByteArray &path, int fd)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

/// Opens the log for appending, locked, as the file the name leads to now; -1 when it cannot.
int openLocked(const QByteArray &path)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        int locked = 0;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked == 0 && nameLeadsTo(path, fd))
            return fd;
        ::close(fd);
        if (locked != 0)
            return -1;
    }
    return -1;
}

bool append(const QByteArray &entry)
{
    const QString directory = LogDirectoryPath();
    if (!QDir(directory).exists())
        QDir().mkpath(directory);
    const QByteArray path = QFile::encodeName(DiagnosticLogPath());
    int fd = openLocked(path);
    if (fd < 0)
        return false;
    const qint64 limit = limitForTesting.load() > 0 ? limitForTesting.load() : DiagnosticLogLimit;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size + entry.size() > limit) {
        // Under the lock: whoever waits for it finds the name leading to the new file.
        const QByteArray older = QFile::encodeName(OlderDiagnosticLogPath());
        if (::rename(path.constData(), older.constData()) == 0) {
            ::close(fd);
            fd = openLocked(path);
            if (fd < 0)
                return false;
        }
    }
    const bool written = writeAll(fd, entry);
    ::close(fd);
    return written;
}

} // namespace

QString DiagnosticLogPath()
{
    return QDir(LogDirectoryPath()).filePath(LogFileName);
}

QString OlderDiagnosticLogPath()
{
    return DiagnosticLogPath() + OlderSuffix;
}

void WriteDiagnostic(Diagnostic kind, const QString &text)
{
    try {
        if (append(entryBytes(kind, text)))
            return;
    } catch (const std::exception &) {
        // Nothing here is meant to throw; the warning below is all there is to say.
    }
    // The log is where errors go when nobody else is told; when it cannot be written the
    // warning channel is the last place left, and once is enough.
    if (!warned.exchange(true))
        qWarning().noquote() << "The diagnostic log cannot be written:" << DiagnosticLogPath();
}

void SetDiagnosticLogLimitForTesting(qint64 bytes)
{
    limitForTesting = bytes;
}
