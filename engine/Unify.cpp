// The unification run: merges the marked duplicates into the principal, records the history
// row and writes the report file, all of it committed together or not at all.

#include "Funcoes.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <cassert>
#include <limits>

namespace {

const QString FailureMessage = QStringLiteral("Ocorreu um erro ao tentar eliminar duplicidades");
const QString FailureCaption = QStringLiteral("Erro!");
/// Ending of a report written by a run whose commit has not been confirmed yet.
const QString PendingSuffix = QStringLiteral(".pendente");

/// A report file that could not be written, or an operator code the history cannot take.
class RunError : public std::runtime_error {
public:
    explicit RunError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

/// The report's lines as one text: each line followed by CR LF, the last one too.
QString reportText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

db::Query &shownList(const Workspace &workspace)
{
    return workspace.showsPersons() ? DM->QPessoa : DM->QTabela;
}

StatementList buildStatements(const Workspace &workspace, qint32 principal, qint32 duplicate)
{
    if (workspace.showsPersons())
        return BuildPersonMergeStatements(principal, duplicate);
    if (workspace.tableChoice() == 4)
        return BuildProductMergeStatements(principal, duplicate);
    return BuildLookupMergeStatements(LookupTableName, principal, duplicate);
}

qint16 operatorCode()
{
    qint64 value = 0;
    if (!ParseWholeNumber(OperatorCode, std::numeric_limits<qint16>::min(),
                          std::numeric_limits<qint16>::max(), value))
        throw RunError(QStringLiteral("The operator code \"%1\" is not a small whole number").arg(OperatorCode));
    return static_cast<qint16>(value);
}

/// Appends the history row inside the run's transaction, so that it is committed with the
/// merges it describes.
void appendHistoryRow(const Workspace &workspace, const QString &text)
{
    // The operator's name is a lookup into Usuario, so it opens first.
    DM->Usuario.open();
    DM->Unificacao.open();
    const qint16 code = operatorCode();
    const QDateTime now = Now();
    DM->Unificacao.append();
    DM->Unificacao.setFieldValue(QStringLiteral("UNI_DATA"), now.date());
    DM->Unificacao.setFieldValue(QStringLiteral("UNI_HORA"), now.time());
    DM->Unificacao.setFieldValue(QStringLiteral("USU_CODIGO"), static_cast<int>(code));
    DM->Unificacao.setFieldValue(QStringLiteral("UNI_LOG"), text);
    DM->Unificacao.setFieldValue(QStringLiteral("UNI_TABELA"), workspace.tableChoiceText().left(1));
    DM->Unificacao.post();
}

/// Writes the report as Windows-1252 bytes into a new file. A file that cannot be written
/// completely is removed again before the error is raised.
void writeReportFile(const QString &fileName, const QString &text)
{
    QStringEncoder encoder("windows-1252");
    const QByteArray bytes = encoder(text);
    QFile file(fileName);
    // NewOnly: the name was chosen because no file had it; should one appear meanwhile, it
    // is someone else's and must be neither overwritten nor removed later.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw RunError(QStringLiteral("Cannot create %1: %2").arg(fileName, file.errorString()));
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(fileName);
        throw RunError(QStringLiteral("Cannot write %1").arg(fileName));
    }
}

/// Runs one clean-up step of a run that has already failed. The failure is reported by the
/// message that follows; a further error here (the connection is often the cause and is gone
/// by now) must not keep the remaining steps or that message from happening.
template <typename Step>
void attempt(Step step)
{
    try {
        step();
    } catch (const std::exception &) {
    }
}

/// Opens again what the browsing needs: the shown list, the operator table, the history.
void reopenBrowsing(const Workspace &workspace)
{
    // The browsing datasets read a snapshot again, not the run's read-committed view.
    DM->Transaction.setIsolation(db::Isolation::ServerDefault);
    attempt([&] { shownList(workspace).open(); });
    attempt([] { DM->Usuario.open(); });
    attempt([] { DM->Unificacao.open(); });
}

void runFailurePath(Workspace &workspace, const QString &pendingReportFile, bool commitAttempted)
{
    attempt([] {
        if (DM->Transaction.active())
            DM->Transaction.rollback();
    });
    // Only a file of this run is ever touched: it was created new. Before the commit was asked
    // for, the run certainly left nothing in the database; a commit that failed may still have
    // reached the server (the connection can drop on the way back), so the history decides.
    if (!pendingReportFile.isEmpty()) {
        if (commitAttempted)
            attempt([&] { SettlePendingReport(pendingReportFile); });
        else
            QFile::remove(pendingReportFile);
    }
    attempt([] {
        DM->QGeral.close();
        DM->QGeral.clearSql();
    });
    reopenBrowsing(workspace);
    workspace.messageBox(FailureMessage, FailureCaption, mb::Ok | mb::IconError);
}

} // namespace

bool UnifyRecords(const QString &principalKey, const QStringList &duplicateKeys, ProgressSink &gauge)
{
    if (duplicateKeys.isEmpty())
        return false;
    assert(DM);
    Workspace *workspace = CurrentWorkspace();
    assert(workspace);

    QStringList report;
    int progressCount = 0;
    QString pendingReportFile;
    QString reportFile;
    bool commitAttempted = false;
    try {
        // A run killed earlier may have left its report pending: settle it before this run
        // chooses its own name.
        SettlePendingReports();

        const QDateTime started = Now();
        report << QStringLiteral("  Nome do Servidor: ") + ServerName
               << QStringLiteral("  Caminho do Banco: ") + DatabasePath
               << QStringLiteral("  Data: ") + FormatDate(started.date())
               << QStringLiteral("  Hora: ") + FormatTime(started.time())
               << QStringLiteral("  Usuário: ") + OperatorName
               << QString(48, u'-')
               << QStringLiteral(" ")
               << QStringLiteral("  REGISTRO PRINCIPAL :")
               << QStringLiteral("      ") + principalKey
               << QStringLiteral(" ")
               << QStringLiteral("  REGISTROS CONSIDERADOS DUPLICADOS:");

        gauge.setProgress(0);
        gauge.setMaxValue(static_cast<int>(duplicateKeys.size()));

        shownList(*workspace).close();
        workspace->repaintNow();

        // The browsing transaction may be an hours-old snapshot: under it an update would miss
        // rows that others committed since, and leave them pointing at a deleted record. End it
        // (its default action, commit) and run in a transaction of our own that sees the
        // database as it is now and waits for rows that others hold.
        if (DM->Transaction.active())
            DM->Transaction.commit();
        DM->Transaction.setIsolation(db::Isolation::ReadCommittedWait);
        DM->Transaction.start();

        for (const QString &duplicateKey : duplicateKeys) {
            const qint32 duplicate = KeyCode(duplicateKey);
            const qint32 principal = KeyCode(principalKey);
            ExecuteStatements(buildStatements(*workspace, principal, duplicate), DM->QGeral);
            report << QStringLiteral("       ") + duplicateKey;
            gauge.setProgress(progressCount);
            gauge.setProgress(progressCount + 1);
            ++progressCount;
        }

        // The history row and the report belong to the run: both are in place before the one
        // commit, so a run leaves merges, row and file together or none of them. The report
        // is written under a hidden pending name and takes its own name only once the commit
        // is done; a process killed in between leaves a pending file that the next run (or
        // the next start) settles against the committed history.
        const QString text = reportText(report);
        appendHistoryRow(*workspace, text);
        reportFile = NextReportFileName();
        const QString pending = PendingReportFileName(reportFile);
        writeReportFile(pending, text);
        pendingReportFile = pending;

        if (!DM->Transaction.active())
            DM->Transaction.start();
        commitAttempted = true;
        DM->Transaction.commit();
    } catch (...) {
        runFailurePath(*workspace, pendingReportFile, commitAttempted);
        return false;
    }

    // Committed: the report takes its name. Should the rename fail, the pending file stays and
    // is settled by the next run.
    QFile::rename(pendingReportFile, reportFile);

    // Everything is committed: the unification has happened whatever follows. A list that
    // cannot be opened again shows empty until the next change of kind opens it, which
    // reports that error itself.
    reopenBrowsing(*workspace);
    return true;
}

QString NextReportFileName()
{
    ShortDateFormat = QStringLiteral("dd/mm/yy");
    LongTimeFormat = QStringLiteral("hh:mm:ss");

    const QDateTime now = Now();
    const QString time = FormatTime(now.time());
    const QString date = FormatDate(now.date());
    const QString stamp = date.mid(0, 2) + date.mid(3, 2) + date.mid(6, 2) + u' ' + time.mid(0, 2)
        + u'h' + time.mid(3, 2) + u'm' + time.mid(6, 2) + u's';

    const QString directory = LogDirectoryPath();
    // Whether the directory could be made shows when the file is written.
    if (!QFileInfo(directory).isDir())
        QDir().mkpath(directory);

    const QDir dir(directory);
    const QString base = dir.filePath(QStringLiteral("Unificação ") + stamp);
    // A name whose report is still pending is taken too.
    const auto taken = [](const QString &name) {
        return QFileInfo::exists(name) || QFileInfo::exists(PendingReportFileName(name));
    };
    QString name = base + QStringLiteral(".log");
    for (qint64 n = 0; taken(name); ++n)
        name = base + QString::number(n) + QStringLiteral(".log");
    return name;
}

QString PendingReportFileName(const QString &reportFileName)
{
    const QFileInfo info(reportFileName);
    return info.dir().filePath(u'.' + info.fileName() + PendingSuffix);
}

bool SettlePendingReport(const QString &pendingFileName)
{
    QFile file(pendingFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringDecoder decoder("windows-1252");
    const QString text = decoder(file.readAll());
    file.close();

    // Read the history as it is committed now, in a short transaction of our own: the
    // browsing snapshot may be older than the commit in question.
    db::Transaction check(&DM->BD);
    check.setIsolation(db::Isolation::ReadCommittedWait);
    db::Query history;
    history.setTransaction(&check);
    history.setSql(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO"));
    bool committed = false;
    history.open();
    for (; !history.eof() && !committed; history.next())
        committed = history.fieldByName(QStringLiteral("UNI_LOG")).asString() == text;
    history.close();
    check.commit();

    const QFileInfo info(pendingFileName);
    QString name = info.fileName().mid(1);
    name.chop(PendingSuffix.size());
    if (committed)
        return QFile::rename(pendingFileName, info.dir().filePath(name));
    QFile::remove(pendingFileName);
    return true;
}

void SettlePendingReports()
{
    const QDir dir(LogDirectoryPath());
    if (!dir.exists())
        return;
    const QStringList pending = dir.entryList(QStringList{QStringLiteral(".*") + PendingSuffix},
                                              QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : pending)
        SettlePendingReport(dir.filePath(name));
}
