#pragma once
// Throwaway host databases for tests.
//
//   TestDatabase db;                          // empty host tables, embedded, WIN1252
//   db.exec("INSERT INTO NACIONAL VALUES (1, 'BRASILEIRA')");
//   LoadSettings(); DM = new TDM; DM->DataModuleCreate();   // connects to db.path()
//   QCOMPARE(db.scalar("SELECT COUNT(*) FROM UNIFICACAO").toInt(), 0);
//
// Each fixture is a fresh temporary directory holding tov.gdb (a copy of a database made from
// the host schema once per test program for each set of options), a settings directory with
// kepo.ini and unificacao.ini pointing at it, and a Log directory.
// The program's settings overrides point there while the fixture lives; everything is removed
// at scope exit. The exec/execEach/scalar/rows helpers use a short attachment of their own per
// call, as SYSDBA, with text in Windows-1252.

#include <QDir>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace hostdb {
class Database;
}

/// How a fixture database is made.
struct TestDatabaseOptions {
    bool optionalTables = false;              ///< also CTRCTP, CTRCTP2 and BOLETO
    QString charset = QStringLiteral("WIN1252"); ///< or "NONE"
    int persons = 0;                          ///< generated persons; 0 leaves every table empty
    int companies = -1;                       ///< generated companies; -1: a tenth of persons
    int lancPerPerson = 1;                    ///< generated LANCCON/LANCMES rows per person
    quint32 seed = 1;                         ///< generated data is the same for the same seed
    bool server = false;                      ///< through the server on loopback (see ServerTestDatabase)
    /// kepo.ini, unificacao.ini and the windows directory's override. The log folder's override
    /// is set whatever this says, so that reports and diagnostic entries stay in the fixture.
    bool writeSettings = true;
};

/// A fresh host database in a temporary directory, removed at scope exit.
class TestDatabase {
public:
    explicit TestDatabase(const TestDatabaseOptions &options = {});
    virtual ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    /// The temporary directory, with a trailing "/"; it holds tov.gdb.
    QString dir() const;
    /// The database file: dir() + "tov.gdb".
    QString path() const;
    /// What the program connects to: path() embedded, serverTestHost() + ":" + path() through the
    /// server.
    QString location() const;
    /// Where kepo.ini and unificacao.ini are (the --windows-dir the fixture sets).
    QString settingsDir() const;
    /// The report directory the fixture sets (--log-dir); not created in advance.
    QString logDir() const;
    /// The database user and password written to unificacao.ini.
    QString user() const;
    QString password() const;

    /// Runs one statement and commits it.
    void exec(const QString &sql);
    /// Runs the statements in order, each committed as exec() commits it, through one
    /// attachment: a file nothing else holds open is opened once, not once per statement.
    void execEach(const QStringList &statements);
    /// First column of the first row; a null QVariant when there is no row.
    QVariant scalar(const QString &sql);
    /// Every row; CHAR text keeps its padding; NULL is a null QVariant.
    QList<QVariantList> rows(const QString &sql);
    /// An attachment of the caller's own, as SYSDBA, for a series of reads or statements that
    /// need not open the file anew each (let it go before a program of a test opens the file).
    std::unique_ptr<hostdb::Database> attach() const;

    /// Replaces kepo.ini with the given text (written as Windows-1252).
    void writeKepoIni(const QString &content) const;
    /// Replaces unificacao.ini with the given text (written as Windows-1252).
    void writeOwnSettings(const QString &content) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

/// A fixture database used through the Firebird server on 127.0.0.1 (port serverTestPort()), owned
/// by SYSDBA, in a directory the server can use, with the test user (UNIF_TEST_DB_USER /
/// UNIF_TEST_DB_PASSWORD, default "tov") granted what the program needs. Check serverAvailable()
/// first.
class ServerTestDatabase : public TestDatabase {
public:
    explicit ServerTestDatabase(TestDatabaseOptions options = {});
};

/// True when tests may use the server: UNIF_TEST_SERVER=1, the SYSDBA password is known and
/// something listens on 127.0.0.1:serverTestPort().
bool serverAvailable();
/// The server's usual port.
constexpr unsigned short DefaultServerPort = 3050;
/// The port of the tests' server: UNIF_TEST_SERVER_PORT (the test command starts a server of its
/// own on a free port), else 3050.
unsigned short serverTestPort();
/// The host part of the server's database locations and of kepo.ini's NOMSER: "localhost", or
/// "localhost/PORT" on another port than 3050.
QString serverTestHost();
/// The SYSDBA password: ISC_PASSWORD, else the one in /etc/firebird/3.0/SYSDBA.password.
QString sysdbaPassword();
/// The test database user and password for the server (UNIF_TEST_DB_USER/_PASSWORD, "tov").
QString serverTestUser();
QString serverTestPassword();

/// The files of a log folder as QDir lists them, without the diagnostic log and its older copy,
/// which a run that fails, a settling or a swallowed error may write there beside the reports.
QStringList ReportFolderFiles(const QString &dir, QDir::Filters filters = QDir::Files | QDir::Hidden);
