// Bad input met end to end by a unification run (build/unify-run): broken settings files, a
// server that cannot be reached or refuses the password, and host rows with NULLs, codes at the
// limits of 32 bits and names full of accents and control characters. Each gives a clear
// message or the documented default, and never a crash.
//
// The reading rules of the settings files, a missing host table, codes beyond 32 bits and a
// report directory that is a file are covered next to the code that handles them; here they
// are met by the whole program path.

#include "Footprint.h"
#include "HostDb.h"
#include "KillDriver.h"
#include "PrivateServer.h"
#include "TestDatabase.h"

#include <QtTest>

#include <QStringDecoder>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// A loopback port nothing listens on.
int closedPort()
{
    // Gets a port the kernel considers free, then closes the socket so nothing listens on it.
    // serverUnreachable expects a connection to that port to be refused quickly.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// On a failed check, QVERIFY2 and QCOMPARE return from this helper only. The test is marked as
// failed, but the caller carries on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The fixed seed 7 gives the same bytes on every run, so a failure repeats.
QByteArray garbage(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator random(7);
    for (char &c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

// Duplicates are joined by commas, for example {2, 5} becomes "2,5".
QStringList runArguments(const TestDatabase &db, const QString &kind, qint64 principal, const QList<qint64> &duplicates)
{
    QStringList codes;
    for (qint64 code : duplicates)
        codes << QString::number(code);
    return {QStringLiteral("--kind"), kind, QStringLiteral("--windows-dir"), db.settingsDir(),
            QStringLiteral("--log-dir"), db.logDir(), QStringLiteral("--principal"), QString::number(principal),
            QStringLiteral("--duplicates"), codes.join(u',')};
}

// Exit code, stdout lines and stderr, shown when a check fails.
QString describe(const RunnerResult &run)
{
    return QStringLiteral("exit %1\n%2\n%3").arg(run.exitCode).arg(run.output.join(u'\n'), run.errors);
}

/// The report file a run wrote, decoded, or an empty text.
QString onlyReport(const TestDatabase &db)
{
    // A text is returned only when exactly one file exists. No file, or several, gives an empty
    // text.
    const QStringList files = ReportFolderFiles(db.logDir(), QDir::Files);
    if (files.size() != 1)
        return QString();
    QFile file(QDir(db.logDir()).filePath(files.first()));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Decoded as windows-1252, so accented letters compare with the name the test wrote.
    QStringDecoder decoder("windows-1252");
    return decoder(file.readAll());
}

/// Leaves out of the text what TrimToPrintable cuts from its ends: white space and control
/// characters; accented letters stay.
QString trimmedToPrintable(const QString &text)
{
    // For the name built in oddRowsUnify, the leading "\x01\t" and the trailing "\x7F\x03" are
    // cut. 0x7F falls in Other_Control, and the control characters inside the name stay.
    auto printable = [](QChar c) { return !c.isSpace() && c.category() != QChar::Other_Control; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !printable(text[begin]))
        ++begin;
    while (end > begin && !printable(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

class BadInputTest : public QObject {
    Q_OBJECT

private slots:
    void settingsFiles_data();
    void settingsFiles();
    void serverUnreachable();
    void wrongPassword();
    void oddRowsUnify_data();
    void oddRowsUnify();
};

void BadInputTest::settingsFiles_data()
{
    QTest::addColumn<QByteArray>("kepoIni");     // {dir} stands for the database directory
    QTest::addColumn<QByteArray>("ownSettings"); // empty: the fixture's own file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("location");       // empty: not checked
    QTest::addColumn<QStringList>("errorTexts");

    // A minimal kepo.ini with an empty NOMSER. {dir} is replaced with the database directory
    // before it is written.
    const QByteArray good = "[BD]\r\nNOMSER=\r\nCAMBD={dir}\r\n";
    const QString defaultLocation = QStringLiteral("LOCALHOST:C:\\KEPO\\tov.gdb");
    // '[' is replaced so the garbage holds no section header. The run falls back to the default
    // location and fails to connect.
    QTest::newRow("kepo.ini binary garbage: the defaults")
        << garbage(256 * 1024).replace('[', '(') << QByteArray() << 1 << defaultLocation << QStringList{QStringLiteral("error: ")};
    QTest::newRow("kepo.ini with a 1 MB line before the section")
        << QByteArray(1024 * 1024, 'x') + "\r\n" + good << QByteArray() << 0 << QString() << QStringList();
    // The 1 MB server name is cut to 2047 characters, which the connection then refuses.
    QTest::newRow("kepo.ini with a 1 MB server name: cut, then refused")
        << "[BD]\r\nNOMSER=" + QByteArray(1024 * 1024, 'v') + "\r\nCAMBD={dir}\r\n" << QByteArray() << 1
        << QString(2047, u'v') + QStringLiteral(":{dir}tov.gdb") << QStringList{QStringLiteral("error: ")};
    QTest::newRow("kepo.ini without the section: the defaults")
        << QByteArray("[GERAL]\r\nNOMSER=\r\nCAMBD={dir}\r\n") << QByteArray() << 1 << defaultLocation
        << QStringList{QStringLiteral("error: ")};
    // Garbage in the own settings file gives no setting, and the run still succeeds.
    QTest::newRow("own settings: binary garbage is no setting")
        << good << garbage(4096).replace('[', '(') << 0 << QString() << QStringList();
    // A MULT_HORA that is not a number must fail with a message naming both the file and the key.
    QTest::newRow("own settings: a secret that is not a number")
        << good << QByteArray("[BD]\r\nUSUARIO=tov\r\n[SUPORTE]\r\nMULT_HORA=abc\r\n") << 1 << QString()
        << QStringList{QStringLiteral("unificacao.ini"), QStringLiteral("MULT_HORA")};
}

void BadInputTest::settingsFiles()
{
    QFETCH(QByteArray, kepoIni);
    QFETCH(QByteArray, ownSettings);
    QFETCH(int, exitCode);
    QFETCH(QString, location);
    QFETCH(QStringList, errorTexts);

    TestDatabaseOptions options;
    options.persons = 20;
    TestDatabase db(options);
    // replace changes kepoIni itself, turning {dir} into the database directory before the bytes
    // are written.
    writeBytes(db.settingsDir() + QStringLiteral("/kepo.ini"), kepoIni.replace("{dir}", db.dir().toLocal8Bit()));
    if (!ownSettings.isEmpty())
        writeBytes(db.settingsDir() + QStringLiteral("/unificacao.ini"), ownSettings);

    // No kill plan, so this is a plain run bounded only by the 30 s timeout.
    const RunnerResult run = runUnifyRun(runArguments(db, QStringLiteral("nationalities"), 1, {2}), std::nullopt, 30000);
    QVERIFY2(!run.crashed && !run.timedOut, qPrintable(describe(run)));
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    if (!location.isEmpty())
        QVERIFY2(run.output.contains(QStringLiteral("database: ") + location.replace(QStringLiteral("{dir}"), db.dir())),
                 qPrintable(describe(run)));
    for (const QString &text : errorTexts)
        QVERIFY2(run.errors.contains(text), qPrintable(describe(run)));
    // After the first "error: ", more than 10 trimmed characters must follow, so a bare prefix
    // does not pass as a clear message.
    if (exitCode != 0)
        QVERIFY2(run.errors.section(QStringLiteral("error: "), 1).trimmed().size() > 10,
                 qPrintable(QStringLiteral("no clear message:\n") + describe(run)));
}

void BadInputTest::serverUnreachable()
{
    TestDatabase db;
    // NOMSER names a loopback port that nothing listens on.
    const int port = closedPort();
    db.writeKepoIni(QStringLiteral("[BD]\r\nNOMSER=localhost/%1\r\nCAMBD=%2\r\n").arg(port).arg(db.dir()));
    QElapsedTimer clock;
    clock.start();
    const RunnerResult run = runUnifyRun(runArguments(db, QStringLiteral("media"), 1, {2}), std::nullopt, 60000);
    QVERIFY2(!run.crashed && !run.timedOut, qPrintable(describe(run)));
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(run.errors.contains(QStringLiteral("Unable to complete network request")), qPrintable(describe(run)));
    // The refusal must come within 20 s, well inside the 60 s timeout of the run.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
}

void BadInputTest::wrongPassword()
{
    // The embedded engine takes any password: this needs a server. The shared one will do when
    // it runs; otherwise a private one.
    std::unique_ptr<PrivateServer> privateServer;
    std::unique_ptr<TestDatabase> db;
    // The shared server is used when it is available. Otherwise a private server is started and
    // the database is created in its data directory.
    if (serverAvailable()) {
        db = std::make_unique<ServerTestDatabase>();
    } else {
        const QString unavailable = PrivateServer::unavailableReason();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no server: ") + unavailable));
        privateServer = std::make_unique<PrivateServer>();
        QString error;
        QVERIFY2(privateServer->start(error), qPrintable(error));
        TestDatabaseOptions options;
        options.writeSettings = false;
        db = std::make_unique<TestDatabase>(options);
        hostdb::CreateOptions create;
        create.password = privateServer->adminPassword();
        // The database is created with the real admin password, so only the password the run uses
        // is wrong.
        hostdb::Database::create(privateServer->location(privateServer->dataDir() + QStringLiteral("/tov.gdb")), create);
        db->writeKepoIni(QStringLiteral("[BD]\r\nNOMSER=%1\r\nCAMBD=%2/\r\n")
                             .arg(privateServer->serverName(), privateServer->dataDir()));
    }
    const QString wrong = QStringLiteral("Wr0ngPassw0rd");
    db->writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=SYSDBA\r\nSENHA=%1\r\n").arg(wrong));
    const RunnerResult run = runUnifyRun(runArguments(*db, QStringLiteral("media"), 1, {2}), std::nullopt, 60000);
    QVERIFY2(!run.crashed && !run.timedOut, qPrintable(describe(run)));
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(run.errors.contains(QStringLiteral("Your user name and password are not defined")), qPrintable(describe(run)));
    // The wrong password must appear neither on stderr nor on stdout.
    QVERIFY2(!run.errors.contains(wrong) && !run.output.join(u'\n').contains(wrong), "the password was shown");
}

void BadInputTest::oddRowsUnify_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("prepare");  // statements run before; {name} is the odd name
    QTest::addColumn<qint64>("principal");
    QTest::addColumn<QList<qint64>>("duplicates");
    QTest::addColumn<QString>("expectedKey");   // a report line holds it; {name} as above; empty: any
    QTest::addColumn<QString>("stillThere");    // a query that must give one row afterwards

    // The LL suffix makes the lowest 32-bit value a 64-bit literal.
    constexpr qint64 max = 2147483647;
    constexpr qint64 min = -2147483648LL;
    // %1 is the code and %2 the SQL text for the name: NULL, a quoted literal, or ? for the
    // parameter bound in oddRowsUnify.
    const QString person = QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (%1, %2, '1')");
    const QString posting = QStringLiteral("INSERT INTO LANCCON (LCC_CODIGO, PES_CODIGO) VALUES (%1, %2)");

    // Dropping NOT NULL lets a person without a name be inserted. The report key then ends right
    // after "9001 - ".
    QTest::newRow("person without a name, as a duplicate")
        << QStringLiteral("persons")
        << QStringList{QStringLiteral("ALTER TABLE PESSOA ALTER PES_NOME DROP NOT NULL"),
                       person.arg(9001).arg(QStringLiteral("NULL")), posting.arg(900001).arg(9001)}
        << qint64(1) << QList<qint64>{9001} << QStringLiteral("9001 - ") << QString();
    QTest::newRow("person without a name, as the principal")
        << QStringLiteral("persons")
        << QStringList{QStringLiteral("ALTER TABLE PESSOA ALTER PES_NOME DROP NOT NULL"),
                       person.arg(9001).arg(QStringLiteral("NULL"))}
        << qint64(9001) << QList<qint64>{2} << QStringLiteral("9001 - ")
        << QStringLiteral("SELECT 1 FROM PESSOA WHERE PES_CODIGO = 9001 AND PES_NOME IS NULL");
    // The constraints are dropped in this order so that a row with a NULL code can be inserted. No
    // key is checked, and the row must still be there afterwards.
    QTest::newRow("nationality without a code in the list")
        << QStringLiteral("nationalities")
        << QStringList{QStringLiteral("ALTER TABLE PESSOA DROP CONSTRAINT FK_PESSOA_NACIONAL"),
                       QStringLiteral("ALTER TABLE CFG DROP CONSTRAINT FK_CFG_NACIONAL"),
                       QStringLiteral("ALTER TABLE NACIONAL DROP CONSTRAINT PK_NACIONAL"),
                       QStringLiteral("ALTER TABLE NACIONAL ALTER NAC_CODIGO DROP NOT NULL"),
                       QStringLiteral("INSERT INTO NACIONAL (NAC_CODIGO, NAC_DESCRI) VALUES (NULL, 'AAA SEM CODIGO')")}
        << qint64(1) << QList<qint64>{2} << QString()
        << QStringLiteral("SELECT 1 FROM NACIONAL WHERE NAC_CODIGO IS NULL");
    // The principal is the highest code and the duplicate the lowest. The posting of the lowest
    // must end up under the highest.
    QTest::newRow("persons at the 32-bit limits")
        << QStringLiteral("persons")
        << QStringList{person.arg(max).arg(QStringLiteral("'MAXIMO'")), person.arg(min).arg(QStringLiteral("'MINIMO'")),
                       posting.arg(900001).arg(min), posting.arg(900002).arg(max)}
        << max << QList<qint64>{min} << QStringLiteral("-2147483648 - MINIMO")
        << QStringLiteral("SELECT 1 FROM LANCCON WHERE LCC_CODIGO = 900001 AND PES_CODIGO = 2147483647");
    // The other way round: person 3, pointed at the highest nationality, must end up with the
    // lowest.
    QTest::newRow("nationalities at the 32-bit limits")
        << QStringLiteral("nationalities")
        << QStringList{QStringLiteral("INSERT INTO NACIONAL VALUES (%1, 'MAXIMA')").arg(max),
                       QStringLiteral("INSERT INTO NACIONAL VALUES (%1, 'MINIMA')").arg(min),
                       QStringLiteral("UPDATE PESSOA SET NAC_CODIGO = %1 WHERE PES_CODIGO = 3").arg(max)}
        << min << QList<qint64>{max} << QStringLiteral("2147483647 - MAXIMA")
        << QStringLiteral("SELECT 1 FROM PESSOA WHERE PES_CODIGO = 3 AND NAC_CODIGO = %1").arg(min);
    QTest::newRow("person named with accents and control characters")
        << QStringLiteral("persons") << QStringList{person.arg(9002).arg(QStringLiteral("?")), posting.arg(900003).arg(9002)}
        << qint64(1) << QList<qint64>{9002} << QStringLiteral("9002 - {name}") << QString();
    QTest::newRow("nationality named with accents and control characters")
        << QStringLiteral("nationalities") << QStringList{QStringLiteral("INSERT INTO NACIONAL VALUES (9003, ?)"),
                                                           QStringLiteral("UPDATE PESSOA SET NAC_CODIGO = 9003 WHERE PES_CODIGO = 4")}
        << qint64(1) << QList<qint64>{9003} << QStringLiteral("9003 - {name}")
        << QStringLiteral("SELECT 1 FROM PESSOA WHERE PES_CODIGO = 4 AND NAC_CODIGO = 1");
}

void BadInputTest::oddRowsUnify()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, prepare);
    QFETCH(qint64, principal);
    QFETCH(QList<qint64>, duplicates);
    QFETCH(QString, expectedKey);
    QFETCH(QString, stillThere);

    TestDatabaseOptions options;
    options.persons = 20;
    TestDatabase db(options);

    // Control characters and accents at both ends and inside; the column takes 30 or 50.
    const int width = kind == QLatin1String("persons") ? 50 : 30;
    QString name = QStringLiteral("\x01\tÁÉ ÇÃO\x1B JOSÉ\x7F MÜLLER ÑANDÚ \x02 ÕÊ ÀÀÂ");
    while (name.size() < width - 2)
        name += QStringLiteral("ÔÎ");
    name = name.left(width - 2) + QStringLiteral("\x7F\x03");
    {
        // The block ends the attachment before the runner starts, so the runner can open the
        // database file.
        auto attachment = hostdb::Database::attach(db.location(), QStringLiteral("SYSDBA"), QString());
        for (const QString &sql : prepare) {
            // Statements without '?' run directly. Those with one are prepared in a transaction
            // and bound to the odd name.
            if (!sql.contains(u'?')) {
                attachment->execute(sql);
                continue;
            }
            attachment->begin();
            attachment->run(attachment->prepare(sql), {hostdb::Value(name)});
            attachment->commit();
        }
    }
    // The report is expected to show the name as TrimToPrintable leaves it.
    expectedKey.replace(QStringLiteral("{name}"), trimmedToPrintable(name));

    Footprint before;
    // A footprint is read only for persons. classifyRun later compares it with the state after the
    // run.
    if (kind == QLatin1String("persons"))
        before = readFootprint([&](const QString &sql) { return db.rows(sql); }, db.logDir(),
                               static_cast<int>(principal), {static_cast<int>(duplicates.first())});
    const RunnerResult run = runUnifyRun(runArguments(db, kind, principal, duplicates), std::nullopt, 30000);
    QVERIFY2(!run.crashed && !run.timedOut, qPrintable(describe(run)));
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));

    const QString report = onlyReport(db);
    const QStringList lines = report.split(QStringLiteral("\r\n"));
    QVERIFY2(!report.isEmpty(), "no report file");
    if (!expectedKey.isEmpty())
        QVERIFY2(lines.contains(QStringLiteral("       ") + expectedKey) || lines.contains(QStringLiteral("      ") + expectedKey),
                 qPrintable(QStringLiteral("no line with \"%1\" in:\n%2").arg(expectedKey, report)));
    // The run must leave exactly one history row, whose UNI_LOG equals the report file's text.
    const QList<QVariantList> history = db.rows(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO"));
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().value(0).toString(), report);
    if (kind == QLatin1String("persons")) {
        QString why;
        const RunOutcome outcome =
            classifyRun(before,
                        readFootprint([&](const QString &sql) { return db.rows(sql); }, db.logDir(),
                                      static_cast<int>(principal), {static_cast<int>(duplicates.first())}),
                        db.logDir(), why);
        QVERIFY2(outcome == RunOutcome::Everything, qPrintable(outcomeName(outcome) + QStringLiteral(": ") + why));
    }
    // The query must give exactly one row.
    if (!stillThere.isEmpty())
        QCOMPARE(db.rows(stillThere).size(), 1);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(BadInputTest)
#include "tst_badinput.moc"
