// Pending reports: written by a run before its commit, named after it, and settled against the
// committed history when the run that wrote one ended without naming or removing it.

#include "engine/run/PendingReport.h"

#include "engine/run/HistoryRow.h"
#include "engine/run/Report.h"
#include "engine/run/Request.h"

#include "DataAccess.h"
#include "DiagnosticLog.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Ending of a report written by a run whose commit has not been confirmed yet.
const QString PendingSuffix = QStringLiteral(".pendente");
/// Ending of a pending report still being written: its bytes go into this draft, locked, and
/// the draft is then linked under the pending name, so that the pending name never shows a
/// report without all its bytes or without its run's lock. A run killed while writing leaves
/// only a draft, and a draft is never committed.
const QString DraftSuffix = QStringLiteral(".novo");

/// An open file descriptor, closed (and so unlocked) at scope exit.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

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

bool readAll(int fd, QByteArray &bytes)
{
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, n);
    }
}

/// Whether the name still leads to the file that is open: a run that named or removed its
/// report while we waited leaves the name to something else, or to nothing.
bool nameStillLeadsTo(const QByteArray &path, int fd)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

/// A file of a run's report that cannot be made or written: what and why, in the system's words.
RunError fileError(const QString &what, const QString &path, int error)
{
    return RunError(QStringLiteral("não foi possível %1 o relatório pendente \"%2\": %3")
                        .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
}

/// The name a pending report takes once its run is known to have committed.
QString reportNameOf(const QString &pendingFileName)
{
    const QFileInfo info(pendingFileName);
    QString name = info.fileName().mid(1);
    name.chop(PendingSuffix.size());
    return info.dir().filePath(name);
}

} // namespace

// ---- PendingReport -----------------------------------------------------------------------------

PendingReport::~PendingReport()
{
    release();
}

bool PendingReport::create(const QString &reportFileName, const QByteArray &bytes)
{
    release();
    const QString pending = PendingReportFileName(reportFileName);
    const QByteArray path = QFile::encodeName(pending);
    const QByteArray draft = QFile::encodeName(pending + DraftSuffix);
    for (;;) {
        // New only: the name was chosen because no file had it; one that appeared meanwhile is
        // someone else's and must be neither overwritten nor removed later.
        const int fd = ::open(draft.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                return false;
            throw fileError(QStringLiteral("criar"), pending, errno);
        }
        int locked = 0;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // A settling run may have taken the new draft for a killed run's and removed it
        // between its creation and our lock: start again with a draft that is ours.
        if (locked == 0 && !nameStillLeadsTo(draft, fd)) {
            ::close(fd);
            continue;
        }
        if (locked != 0 || !writeAll(fd, bytes)) {
            const int error = errno;
            ::unlink(draft.constData());
            ::close(fd);
            throw fileError(QStringLiteral("gravar"), pending, error);
        }
        // The pending name appears with every byte written and the lock held.
        if (::link(draft.constData(), path.constData()) != 0) {
            const int error = errno;
            ::unlink(draft.constData());
            ::close(fd);
            if (error == EEXIST)
                return false;
            throw fileError(QStringLiteral("criar"), pending, error);
        }
        ::unlink(draft.constData());
        m_fd = fd;
        m_pending = pending;
        m_report = reportFileName;
        return true;
    }
}

bool PendingReport::publish()
{
    if (!held())
        return false;
    const bool named = QFile::rename(m_pending, m_report);
    release();
    return named;
}

void PendingReport::discard()
{
    if (!held())
        return;
    QFile::remove(m_pending);
    release();
}

void PendingReport::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// ---- Settling -----------------------------------------------------------------------------------

QString PendingReportFileName(const QString &reportFileName)
{
    const QFileInfo info(reportFileName);
    return info.dir().filePath(u'.' + info.fileName() + PendingSuffix);
}

void WritePendingReport(PendingReport &pending, const QString &text, const QString &firstName)
{
    const QByteArray bytes = ReportBytes(text);
    if (!firstName.isEmpty() && pending.create(firstName, bytes))
        return;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (pending.create(NextReportFileName(), bytes))
            return;
    }
    throw RunError(QStringLiteral("não há nome livre para o relatório em \"%1\"")
                       .arg(QDir::toNativeSeparators(LogDirectoryPath())));
}

bool IsPendingReportName(const QString &fileName)
{
    static const QRegularExpression form(
        QStringLiteral("^\\.Unificação [0-9]{6} [0-9]{2}h[0-9]{2}m[0-9]{2}s[0-9]*\\.log\\.pendente$"));
    return form.match(fileName).hasMatch();
}

namespace {

/// HistoryHoldsReport right after a commit that failed on its way, once the run's transaction
/// has ended.
bool historyHoldsReportAfterFailedCommit(db::Connection &connection, const QString &text)
{
    try {
        return HistoryHoldsReport(connection, text);
    } catch (const db::DbError &) {
        // The client library takes the rollback of a transaction whose connection has dropped
        // for done, and keeps the attachment, on which every later request fails. The run's
        // transaction has ended by now (rolled back, or dropped with its attachment), so the
        // connection can be closed without ending any work of the run, and the history read
        // once more on a connection made anew: it answers when the server does.
        try {
            connection.close();
        } catch (const db::DbError &e) {
            // A connection that cannot say goodbye is released all the same.
            WriteDiagnostic(Diagnostic::Swallowed,
                            QStringLiteral("a conexão caída não pôde ser fechada antes de ser refeita: %1")
                                .arg(e.message()));
        }
        return HistoryHoldsReport(connection, text);
    }
}

} // namespace

FailedCommit SettleFailedRunReport(db::Connection &connection, PendingReport &pending, const QString &text,
                                   bool commitAsked)
{
    if (!commitAsked) {
        pending.discard();
        return FailedCommit::Absent;
    }
    try {
        if (historyHoldsReportAfterFailedCommit(connection, text))
            return FailedCommit::Landed;
    } catch (const std::exception &e) {
        // The history is out of reach, most often for the very reason the commit failed: only
        // a later settling, against a database that answers again, can judge the report.
        WriteDiagnostic(Diagnostic::Swallowed, QStringLiteral("o histórico não pôde ser lido depois de uma "
                                                              "confirmação que falhou: %1")
                                                   .arg(QString::fromUtf8(e.what())));
        pending.release();
        return FailedCommit::Unknown;
    }
    pending.discard();
    return FailedCommit::Absent;
}

bool SettlePendingReport(db::Connection &connection, const QString &pendingFileName)
{
    if (!IsPendingReportName(QFileInfo(pendingFileName).fileName()))
        return false;
    const QByteArray path = QFile::encodeName(pendingFileName);
    const Descriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.fd() < 0)
        return false;
    // The run that writes a pending report holds its lock until it names or removes it: a
    // file that cannot be locked belongs to a run still going, here or on another machine.
    if (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0 || !nameStillLeadsTo(path, file.fd()))
        return false;
    QByteArray bytes;
    if (!readAll(file.fd(), bytes))
        return false;
    const QString text = ReportTextOf(bytes);
    // Another database's history cannot tell whether that run committed.
    if (!ReportNamesThisDatabase(text))
        return false;
    const QString shown = QDir::toNativeSeparators(pendingFileName);
    if (HistoryHoldsReport(connection, text)) {
        const QString named = reportNameOf(pendingFileName);
        const bool done = QFile::rename(pendingFileName, named);
        WriteDiagnostic(Diagnostic::Settled,
                        done ? QStringLiteral("o histórico tem o relatório \"%1\": ele tomou o nome \"%2\"")
                                   .arg(shown, QDir::toNativeSeparators(named))
                             : QStringLiteral("o histórico tem o relatório \"%1\", mas ele não pôde tomar o nome "
                                              "\"%2\"")
                                   .arg(shown, QDir::toNativeSeparators(named)));
        return done;
    }
    const bool removed = QFile::remove(pendingFileName);
    WriteDiagnostic(Diagnostic::Settled,
                    removed ? QStringLiteral("o histórico não tem o relatório \"%1\" (sua unificação não foi "
                                             "gravada): ele foi removido")
                                  .arg(shown)
                            : QStringLiteral("o histórico não tem o relatório \"%1\", mas ele não pôde ser removido")
                                  .arg(shown));
    return removed;
}

bool RemoveAbandonedDraft(const QString &draftFileName)
{
    if (!draftFileName.endsWith(DraftSuffix))
        return false;
    const QString pending = draftFileName.chopped(DraftSuffix.size());
    if (!IsPendingReportName(QFileInfo(pending).fileName()))
        return false;
    const QByteArray path = QFile::encodeName(draftFileName);
    const Descriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.fd() < 0)
        return false;
    // Locked: a run is writing it now. Unlocked: its run ended before naming it pending, so
    // before its commit, or after linking it under the pending name, which keeps the report.
    if (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0 || !nameStillLeadsTo(path, file.fd()))
        return false;
    return ::unlink(path.constData()) == 0;
}

void SettlePendingReports(db::Connection &connection)
{
    const QDir dir(LogDirectoryPath());
    if (!dir.exists())
        return;
    const QStringList drafts = dir.entryList(QStringList{QStringLiteral(".*") + PendingSuffix + DraftSuffix},
                                             QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : drafts)
        RemoveAbandonedDraft(dir.filePath(name));
    const QStringList pending = dir.entryList(QStringList{QStringLiteral(".*") + PendingSuffix},
                                              QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : pending)
        SettlePendingReport(connection, dir.filePath(name));
}
