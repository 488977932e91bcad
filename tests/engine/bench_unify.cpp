// Times one unification of persons on a large generated host database, and the same statements
// run by isql-fb in one transaction on an identical copy, in the same run.
//
//   bench_unify [--persons N] [--duplicates K] [--master FILE] [--work DIR]
//
// --master names a database made beforehand with "hostdb create --optional-tables --grant tov"
// and "hostdb generate --persons N"; without it one is generated in the work directory (about
// 35 s for 200,000 persons). Not a test: it prints figures.

#include "Funcoes.h"
#include "Generator.h"
#include "HostDb.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

// One stream on stdout for all of the bench's output; each Qt::endl flushes it, so lines appear
// while the run goes on.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Answers the program's workspace queries as the person list would: table choice 0, its text and
// the PES_NOME field. messageBox prints the text and always answers OK, so a run never waits for a
// click.
class BenchWorkspace : public Workspace {
public:
    bool showsPersons() const override { return true; }
    int tableChoice() const override { return 0; }
    QString tableChoiceText() const override { return QStringLiteral("Clientes (Pessoa Física)"); }
    QString descriptionField() const override { return QStringLiteral("PES_NOME"); }
    void repaintNow() override {}
    int messageBox(const QString &text, const QString &, unsigned) override
    {
        out() << "message: " << text << Qt::endl;
        return mb::IdOk;
    }
};

/// Notes the time of the gauge's first and last step: the statements run between them.
class TimingGauge : public ProgressSink {
public:
    // Keeps a reference to the clock, which must outlive the gauge; main starts it just before the
    // run.
    explicit TimingGauge(const QElapsedTimer &clock) : m_clock(clock) {}
    // The first call fixes m_first and every call moves m_last, so lastMs() - firstMs() spans all
    // the steps.
    void setProgress(int value) override
    {
        m_progress = value;
        if (!m_first)
            m_first = m_clock.nsecsElapsed();
        m_last = m_clock.nsecsElapsed();
    }
    int progress() const override { return m_progress; }
    void setMaxValue(int value) override { m_max = value; }
    int maxValue() const override { return m_max; }
    // Zero when the gauge never stepped.
    double firstMs() const { return double(m_first.value_or(0)) / 1e6; }
    double lastMs() const { return double(m_last) / 1e6; }

private:
    const QElapsedTimer &m_clock;
    std::optional<qint64> m_first;
    qint64 m_last = 0;
    int m_progress = 0;
    int m_max = 0;
};

// QFile::copy() fails when the target exists, hence the removal first.
bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

/// Runs isql-fb on a script against a database (embedded); the elapsed milliseconds.
double runIsql(const QString &database, const QString &script)
{
    // The time includes starting the process and attaching, which the empty-script run measures on
    // its own.
    QProcess isql;
    QElapsedTimer timer;
    timer.start();
    // Quiet mode, WIN1252 connection character set and SYSDBA with no password; the database is
    // passed as a plain path.
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1252"),
                                            QStringLiteral("-u"), QStringLiteral("SYSDBA"), database,
                                            QStringLiteral("-i"), script});
    // Waits with no timeout. A failed wait or a non-zero exit prints both streams and returns -1.
    if (!isql.waitForFinished(-1) || isql.exitCode() != 0) {
        out() << "isql-fb failed: " << isql.readAllStandardError() << isql.readAllStandardOutput() << Qt::endl;
        return -1;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const QByteArray output = isql.readAllStandardOutput() + isql.readAllStandardError();
    // Any non-blank output is printed, so messages from a run that exited with 0 still show.
    if (!output.trimmed().isEmpty())
        out() << "isql-fb said: " << output << Qt::endl;
    return ms;
}

// Writes Latin-1 text, replacing any earlier content; a file that cannot be opened is silently
// left unwritten.
void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toLatin1());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int persons = 200000;
    int duplicates = 10;
    QString master;
    QString work;
    const QStringList args = app.arguments();
    // Arguments are read in flag/value pairs. An unknown flag skips its value, a trailing flag
    // without a value is ignored, and a value that is not a number gives 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--persons"))
            persons = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--duplicates"))
            duplicates = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--master"))
            master = args[i + 1];
        else if (args[i] == QLatin1String("--work"))
            work = args[i + 1];
    }
    // Removed when main returns; giving --work keeps the files.
    QTemporaryDir temporary;
    if (work.isEmpty())
        work = temporary.path();
    QDir().mkpath(work);
    const QString dir = QDir(work).absolutePath() + u'/';

    try {
        // With no master given, one is created with the optional tables, filled with the requested
        // persons and granted to tov, the user that unificacao.ini names below.
        if (master.isEmpty()) {
            master = dir + QStringLiteral("master.gdb");
            QFile::remove(master);
            hostdb::CreateOptions create;
            create.optionalTables = true;
            auto db = hostdb::Database::create(master, create);
            hostdb::GenerateOptions generate;
            generate.persons = persons;
            const hostdb::GenerateReport report = hostdb::generate(*db, generate);
            db->grantAccess(QStringLiteral("tov"));
            out() << "generated " << report.totalRows << " rows in " << report.seconds << " s" << Qt::endl;
        }

        // Two identical copies: one for the program, one for isql-fb.
        const QString programDir = dir + QStringLiteral("program/");
        const QString isqlDb = dir + QStringLiteral("isql.gdb");
        QDir().mkpath(programDir);
        // Both copies come from one master, so the PESSOA counts compared at the end start out
        // equal.
        if (!copyFile(master, programDir + QStringLiteral("tov.gdb")) || !copyFile(master, isqlDb)) {
            out() << "cannot copy " << master << Qt::endl;
            return 1;
        }

        // A principal and its duplicates among the persons that have references.
        QList<int> codes;
        {
            // Takes the lowest-coded persons of type '1' that have rows in both RESERVA and
            // LANCCON; the first becomes the principal. The block ends this attachment before
            // isql-fb opens the same file.
            auto db = hostdb::Database::attach(isqlDb, QStringLiteral("SYSDBA"), QString());
            for (const QVariantList &r : db->rows(QStringLiteral(
                     "SELECT FIRST %1 P.PES_CODIGO FROM PESSOA P WHERE P.PES_TIPO = '1' "
                     "AND EXISTS (SELECT 1 FROM RESERVA R WHERE R.PES_CODIGO = P.PES_CODIGO) "
                     "AND EXISTS (SELECT 1 FROM LANCCON L WHERE L.PES_CODIGO = P.PES_CODIGO) ORDER BY P.PES_CODIGO")
                                                     .arg(duplicates + 1)))
                codes << r[0].toInt();
        }
        // Fewer matches than duplicates + 1 stops the bench: 10 duplicates need 11 persons.
        if (codes.size() < duplicates + 1) {
            out() << "not enough persons with references" << Qt::endl;
            return 1;
        }

        // Settings files are written into programDir before the directory overrides point the
        // program there and LoadSettings() reads them; their lines end in CR LF.
        writeText(programDir + QStringLiteral("kepo.ini"),
                  QStringLiteral("[BD]\r\nNOMSER=\r\nCAMBD=%1\r\n").arg(programDir));
        writeText(programDir + QStringLiteral("unificacao.ini"), QStringLiteral("[BD]\r\nUSUARIO=tov\r\nSENHA=x\r\n"));
        SetWindowsDirectoryOverride(programDir);
        SetLogDirectoryOverride(programDir + QStringLiteral("Log"));
        LoadSettings();

        BenchWorkspace workspace;
        SetCurrentWorkspace(&workspace);
        // The session's operator is set before the data module connects.
        OperatorCode = QStringLiteral("0");
        OperatorName = QStringLiteral("SUPERVISOR");

        QElapsedTimer connect;
        connect.start();
        // The connect time covers creating the data module and its DataModuleCreate().
        DM = new TDM;
        DM->DataModuleCreate();
        const double connectMs = double(connect.nsecsElapsed()) / 1e6;

        const QString principalKey = RecordKey(codes.first(), QStringLiteral("PRINCIPAL"));
        QStringList duplicateKeys;
        QString script;
        // For each duplicate, adds its key for the program and its merge statements into the
        // principal for isql-fb, one per line. A single COMMIT closes the script, so isql-fb runs
        // them all in one transaction.
        for (int code : codes.mid(1)) {
            duplicateKeys << RecordKey(code, QStringLiteral("DUPLICADO"));
            for (const QString &s : BuildPersonMergeStatements(codes.first(), code))
                script += s + u'\n';
        }
        script += QStringLiteral("COMMIT;\n");
        const QString scriptPath = dir + QStringLiteral("statements.sql");
        const QString emptyPath = dir + QStringLiteral("empty.sql");
        writeText(scriptPath, script);
        // The same start, connect and commit with no statements, to weigh against the isql-fb
        // figure.
        writeText(emptyPath, QStringLiteral("COMMIT;\n"));

        QElapsedTimer clock;
        // The gauge reads the same clock as runMs, so its first and last steps split the run into
        // the three phases printed below.
        TimingGauge gauge(clock);
        clock.start();
        const bool ok = UnifyRecords(principalKey, duplicateKeys, gauge);
        const double runMs = double(clock.nsecsElapsed()) / 1e6;
        // What reopening the person list alone costs (the run does it after its commit).
        DM->QPessoa.close();
        QElapsedTimer reopen;
        reopen.start();
        DM->QPessoa.open();
        const double reopenMs = double(reopen.nsecsElapsed()) / 1e6;
        // The data module and workspace are released before isql-fb starts, ending the program's
        // use of its copy.
        delete DM;
        SetCurrentWorkspace(nullptr);

        const double isqlEmptyMs = runIsql(isqlDb, emptyPath);
        const double isqlMs = runIsql(isqlDb, scriptPath);

        qint64 left = -1;
        {
            auto a = hostdb::Database::attach(programDir + QStringLiteral("tov.gdb"), QStringLiteral("SYSDBA"), QString());
            auto b = hostdb::Database::attach(isqlDb, QStringLiteral("SYSDBA"), QString());
            const QString count = QStringLiteral("SELECT COUNT(*) FROM PESSOA");
            // Difference of the PESSOA counts between the copies; it is 0 when both runs removed
            // the same number of persons.
            left = a->scalar(count).toLongLong() - b->scalar(count).toLongLong();
        }

        out() << "persons " << persons << ", duplicates " << duplicates << ", statements "
              << script.count(u'\n') - 1 << Qt::endl;
        out() << "program: connect " << connectMs << " ms; UnifyRecords " << runMs << " ms (result "
              << (ok ? "true" : "false") << "), of which up to the gauge's first step " << gauge.firstMs()
              << " ms, closing the list + ending the browsing transaction + statements "
              << gauge.lastMs() - gauge.firstMs() << " ms, history row + report file + commit + reopening "
              << runMs - gauge.lastMs() << " ms (reopening the person list alone: " << reopenMs << " ms)" << Qt::endl;
        out() << "isql-fb: same statements + commit " << isqlMs << " ms; start, connect and an empty commit "
              << isqlEmptyMs << " ms" << Qt::endl;
        out() << "PESSOA rows differ between the two copies by " << left << Qt::endl;
        // Success only when UnifyRecords returned true and the counts match.
        return ok && left == 0 ? 0 : 1;
    } catch (const std::exception &e) {
        out() << "error: " << e.what() << Qt::endl;
        return 1;
    }
}
