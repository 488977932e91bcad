// Pending reports: written by a run before its commit, named after it, and settled against the
// committed history when the run that wrote one ended without naming or removing it.

#include "engine/run/PendingReport.h"

#include "engine/run/Funcoes.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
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

/// The ending of the last run of this process (see LastRunOutcomeUnknown): like the rest of the
/// runs' shared state, it is only touched from the thread that runs them.
bool lastRunOutcomeUnknown = false;

QString trimmedRight(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    text.truncate(n);
    return text;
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
            throw std::runtime_error(QStringLiteral("Cannot create %1").arg(pending).toStdString());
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
            ::unlink(draft.constData());
            ::close(fd);
            throw std::runtime_error(QStringLiteral("Cannot write %1").arg(pending).toStdString());
        }
        // The pending name appears with every byte written and the lock held.
        if (::link(draft.constData(), path.constData()) != 0) {
            const int error = errno;
            ::unlink(draft.constData());
            ::close(fd);
            if (error == EEXIST)
                return false;
            throw std::runtime_error(QStringLiteral("Cannot create %1").arg(pending).toStdString());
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

bool IsPendingReportName(const QString &fileName)
{
    static const QRegularExpression form(
        QStringLiteral("^\\.Unificação [0-9]{6} [0-9]{2}h[0-9]{2}m[0-9]{2}s[0-9]*\\.log\\.pendente$"));
    return form.match(fileName).hasMatch();
}

bool ReportNamesThisDatabase(const QString &text)
{
    // The report's own first lines, as the run wrote them from the same settings.
    const QString head = QStringLiteral("  Nome do Servidor: ") + ServerName + QStringLiteral("\r\n")
        + QStringLiteral("  Caminho do Banco: ") + DatabasePath + QStringLiteral("\r\n");
    return text.startsWith(head);
}

bool HistoryHoldsReport(const QString &text)
{
    // Read the history as it is committed now, in a short transaction of our own: the
    // browsing snapshot may be older than the commit in question.
    db::Transaction check(&DM->BD);
    check.setIsolation(db::Isolation::ReadCommittedWait);
    db::Query history;
    history.setTransaction(&check);
    history.setSql(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO"));
    history.open();
    const int column = history.fieldIndex(QStringLiteral("UNI_LOG"));
    const db::FieldType type = history.fieldType(column);
    // A history table made elsewhere may keep the report in fixed text, which comes back
    // padded with blanks, or in a binary blob, which holds its bytes.
    const QString held = type == db::FieldType::Text ? trimmedRight(text) : text;
    const QByteArray legacyBytes = text.toUtf8();
    bool found = false;
    for (; !history.eof() && !found; history.next()) {
        const db::Field log = history.field(column);
        if (log.isNull())
            continue;
        if (type == db::FieldType::Text)
            found = trimmedRight(log.asString()) == held;
        else
            // Earlier versions wrote a binary blob as UTF-8; a report pending since then is
            // recognised by those bytes too.
            found = log.asString() == held
                || (type == db::FieldType::Other && log.value().toByteArray() == legacyBytes);
    }
    history.close();
    check.commit();
    return found;
}

namespace {

/// HistoryHoldsReport right after a commit that failed on its way.
bool historyHoldsReportAfterFailedCommit(const QString &text)
{
    try {
        return HistoryHoldsReport(text);
    } catch (const db::DbError &) {
        // The client library takes the rollback of a transaction whose connection has dropped
        // for done, and keeps the attachment, on which every later request fails. The run's
        // transaction has ended by now (rolled back, or dropped with its attachment), so the
        // connection can be closed without ending any work, and the history read once more
        // on a connection made anew: it answers when the server does.
        if (DM->Transaction.active())
            throw;
        try {
            DM->BD.close();
        } catch (const db::DbError &) {
            // A connection that cannot say goodbye is released all the same.
        }
        return HistoryHoldsReport(text);
    }
}

} // namespace

FailedCommit SettleFailedRunReport(PendingReport &pending, const QString &text, bool commitAsked)
{
    if (!commitAsked) {
        pending.discard();
        return FailedCommit::Absent;
    }
    try {
        if (historyHoldsReportAfterFailedCommit(text))
            return FailedCommit::Landed;
    } catch (const std::exception &) {
        // The history is out of reach, most often for the very reason the commit failed: only
        // a later settling, against a database that answers again, can judge the report.
        pending.release();
        return FailedCommit::Unknown;
    }
    pending.discard();
    return FailedCommit::Absent;
}

bool LastRunOutcomeUnknown()
{
    return lastRunOutcomeUnknown;
}

void SetLastRunOutcomeUnknown(bool unknown)
{
    lastRunOutcomeUnknown = unknown;
}

bool SettlePendingReport(const QString &pendingFileName)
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
    QStringDecoder decoder("windows-1252");
    const QString text = decoder(bytes);
    // Another database's history cannot tell whether that run committed.
    if (!ReportNamesThisDatabase(text))
        return false;
    if (HistoryHoldsReport(text))
        return QFile::rename(pendingFileName, reportNameOf(pendingFileName));
    return QFile::remove(pendingFileName);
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

void SettlePendingReports()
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
        SettlePendingReport(dir.filePath(name));
}
