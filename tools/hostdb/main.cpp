// hostdb: creates host databases and fills them with generated data.
//
//   hostdb create LOCATION [--optional-tables] [--charset WIN1252|NONE] [--grant USER]
//                          [--persons N [generate options]]   (created already filled: fastest)
//   hostdb generate LOCATION --persons N [--companies M] [--seed S] [--lanc-per-person K]
//                            [--duplicates PERCENT] [--desk-typing] [--truth FILE]
//   --truth FILE writes which generated records respell which: "tabela;duplicata;original",
//   then one line per deliberate duplicate, e.g. "PESSOA;1234;567".
//   --desk-typing types persons and companies as hotel front desks do, with labelled
//   duplicates and hard negatives; --truth then writes "tabela;registro;outro;relacao;tipo",
//   e.g. "PESSOA;1234;567;duplicata;nono-digito" and "PESSOA;88;301;distinto;pai-e-filho".
//   hostdb schema [--optional-tables]
//   common: [--user NAME] [--password WORD]  (defaults: ISC_USER or SYSDBA, ISC_PASSWORD)
//
// LOCATION is a bare path (embedded engine) or host:/path (through a server).

#include "Generator.h"
#include "HostDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// One stdout stream is shared by every print and built on first use; QTextStream flushes what it
// holds when it is destroyed at exit.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Every argument error ends here: the synopsis goes to stderr, flushed at once, and main returns
// the 2 directly as its exit code.
int usage()
{
    err() << "usage:\n"
             "  hostdb create LOCATION [--optional-tables] [--charset WIN1252|NONE] [--grant DBUSER]\n"
             "                [--persons N [--companies M] [--seed S] [--lanc-per-person K] [--duplicates PERCENT]\n"
             "                 [--desk-typing] [--truth FILE]]\n"
             "                [--user U] [--password P]\n"
             "  hostdb generate LOCATION --persons N [--companies M] [--seed S] [--lanc-per-person K]\n"
             "                  [--duplicates PERCENT] [--desk-typing] [--truth FILE] [--user U] [--password P]\n"
             "  hostdb schema [--optional-tables]\n";
    err().flush();
    return 2;
}

void printReport(const hostdb::GenerateReport &report)
{
    // One line per table: the name is left-aligned in 10 columns, then the width is reset to 0 so
    // the count is not padded.
    for (auto it = report.rowsPerTable.cbegin(); it != report.rowsPerTable.cend(); ++it)
        out() << qSetFieldWidth(10) << Qt::left << it.key() << qSetFieldWidth(0) << it.value() << "\n";
    // The rate counts the key phase too: 500000 rows loaded in 8 s plus 2 s of keys gives 10.00 s
    // and 50000 rows/s.
    const double seconds = report.seconds + report.constraintSeconds;
    // With no measured time the rate is 0 instead of a division by zero.
    const double rate = seconds > 0 ? double(report.totalRows) / seconds : 0;
    out() << report.totalRows << " rows in " << QString::number(seconds, 'f', 2) << " s";
    if (report.constraintSeconds > 0)
        out() << " (keys: " << QString::number(report.constraintSeconds, 'f', 2) << " s)";
    out() << ", " << QString::number(rate, 'f', 0) << " rows/s\n";
}

/// Writes the deliberate duplicates of a generation where --truth asked; false when it cannot.
bool writeTruth(const QString &fileName, const hostdb::GenerateReport &report)
{
    // Without --truth there is nothing to write, and that still counts as success.
    if (fileName.isEmpty())
        return true;
    QFile file(fileName);
    // When the generation produced labelled pairs (desk typing) they take the five-column format;
    // otherwise the three-column list of duplicates is written.
    const QString text = report.labelled.isEmpty() ? hostdb::duplicatesText(report.duplicates)
                                                   : hostdb::labelledText(report.labelled);
    // Truncate keeps a longer old file from leaving a tail; a failure to open, write or flush
    // names the file and makes the command exit 1.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 || !file.flush()) {
        err() << "hostdb: cannot write " << fileName << "\n";
        return false;
    }
    return true;
}

// On bad text value becomes 0 and false is returned; callers test the result before using value.
bool toInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();

    QString location;
    // Every command but schema needs the location first, so an option in that place means the
    // location was left out.
    if (command != QLatin1String("schema")) {
        if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
            return usage();
        location = args.takeFirst();
    }

    hostdb::CreateOptions create;
    hostdb::GenerateOptions generate;
    QString grantee;
    QString truthFile;
    // -1 marks "--persons not given", since 0 persons is a valid request: create then builds only
    // the schema and generate refuses to run.
    generate.persons = -1;
    // Environment defaults, replaced by --user or --password wherever those appear in the loop.
    create.user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    create.password = qEnvironmentVariable("ISC_PASSWORD");
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option that needs a value only matches when one follows, so a trailing "--charset"
        // falls to the unknown-option branch.
        const bool hasValue = i + 1 < args.size();
        int n = 0;
        if (a == QLatin1String("--optional-tables")) {
            create.optionalTables = true;
        } else if (a == QLatin1String("--charset") && hasValue) {
            // Upper-cased so "win1252" is accepted; any other set ends with the usage text.
            create.charset = args[++i].toUpper();
            if (create.charset != QLatin1String("WIN1252") && create.charset != QLatin1String("NONE"))
                return usage();
        } else if (a == QLatin1String("--grant") && hasValue) {
            grantee = args[++i];
        } else if (a == QLatin1String("--desk-typing")) {
            generate.deskTyping = true;
        } else if (a == QLatin1String("--truth") && hasValue) {
            truthFile = args[++i];
        } else if (a == QLatin1String("--user") && hasValue) {
            create.user = args[++i];
        } else if (a == QLatin1String("--password") && hasValue) {
            create.password = args[++i];
        } else if (a == QLatin1String("--persons") && hasValue && toInt(args[++i], n) && n >= 0) {
            generate.persons = n;
        } else if (a == QLatin1String("--companies") && hasValue && toInt(args[++i], n) && n >= 0) {
            generate.companies = n;
        } else if (a == QLatin1String("--seed") && hasValue && toInt(args[++i], n)) {
            // Negative seeds are accepted and wrap into the unsigned range: -1 becomes 4294967295.
            generate.seed = quint32(n);
        } else if (a == QLatin1String("--lanc-per-person") && hasValue && toInt(args[++i], n) && n >= 0) {
            generate.lancPerPerson = n;
        } else if (a == QLatin1String("--duplicates") && hasValue && toInt(args[++i], n) && n >= 0 && n <= 90) {
            generate.duplicatePercent = n;
        } else {
            err() << "hostdb: unknown or malformed option " << a << "\n";
            return usage();
        }
    }

    try {
        // Prints each statement with ";" and a blank line; no database is touched.
        if (command == QLatin1String("schema")) {
            for (const QString &s : hostdb::schemaStatements(create.optionalTables))
                out() << s << ";\n\n";
            return 0;
        }
        if (command == QLatin1String("create")) {
            std::unique_ptr<hostdb::Database> db;
            hostdb::GenerateReport report;
            // With --persons the database is created and filled in one step; otherwise only the
            // schema is built.
            if (generate.persons >= 0)
                db = hostdb::createGenerated(location, create, generate, &report);
            else
                db = hostdb::Database::create(location, create);
            // The grant comes after the tables exist, since it covers the user tables present at
            // that moment.
            if (!grantee.isEmpty())
                db->grantAccess(grantee);
            out() << "created " << location << " (" << create.charset
                  << (create.optionalTables ? ", with CTRCTP, CTRCTP2 and BOLETO" : "") << ")\n";
            if (generate.persons >= 0)
                printReport(report);
            // The exit code depends only on writing the truth file; without --truth it is 0.
            return writeTruth(truthFile, report) ? 0 : 1;
        }
        if (command == QLatin1String("generate")) {
            // generate fills an existing database, so a person count is required here.
            if (generate.persons < 0) {
                err() << "hostdb: generate needs --persons N\n";
                return usage();
            }
            auto db = hostdb::Database::attach(location, create.user, create.password);
            const hostdb::GenerateReport report = hostdb::generate(*db, generate);
            printReport(report);
            return writeTruth(truthFile, report) ? 0 : 1;
        }
    } catch (const hostdb::HostDbError &e) {
        err() << "hostdb: " << e.message() << "\n";
        return 1;
    }
    // An unrecognised command reaches here only after its options were parsed.
    return usage();
}
