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

void runFailurePath(Workspace &workspace, const QString &writtenReportFile)
{
    attempt([] {
        if (DM->Transaction.active())
            DM->Transaction.rollback();
    });
    // Only a file of this run is ever removed: it was created new, and the run did not commit.
    if (!writtenReportFile.isEmpty())
        QFile::remove(writtenReportFile);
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
    QString writtenReportFile;
    try {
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

        // The history row and the report file belong to the run: both are in place before
        // the one commit, so a run leaves merges, row and file together or none of them.
        const QString text = reportText(report);
        appendHistoryRow(*workspace, text);
        const QString fileName = NextReportFileName();
        writeReportFile(fileName, text);
        writtenReportFile = fileName;

        if (!DM->Transaction.active())
            DM->Transaction.start();
        DM->Transaction.commit();
    } catch (...) {
        runFailurePath(*workspace, writtenReportFile);
        return false;
    }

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
    QString name = base + QStringLiteral(".log");
    for (qint64 n = 0; QFileInfo::exists(name); ++n)
        name = base + QString::number(n) + QStringLiteral(".log");
    return name;
}
