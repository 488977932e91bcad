/*
 * Builds throwaway host databases for tests and the helpers that locate the loopback Firebird
 * server. Each TestDatabase copies a template file, made once per test program for each key of
 * options and user, into a fresh temporary directory. For server fixtures it hands the copy to the
 * server's user. It points the log and, optionally, the Windows directory overrides at that
 * directory and puts them back in its destructor. The query helpers open a short SYSDBA attachment
 * per call through Impl, which holds the paths, credentials and saved overrides.
 */
#include "TestDatabase.h"

#include "Generator.h"
#include "HostDb.h"
#include "DiagnosticLog.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace {

// Embedded fixtures use this fixed user, and it is also the user granted access on their template.
const QString EmbeddedUser = QStringLiteral("tov");
const QString EmbeddedPassword = QStringLiteral("fixture"); // the embedded engine ignores it

// Replaces the file with the text encoded as Windows-1252 and throws HostDbError when the file
// cannot be opened or a short write occurs.
void writeCp1252(const QString &filePath, const QString &content)
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw hostdb::HostDbError(QStringLiteral("Cannot write %1").arg(filePath));
    // Characters outside Windows-1252 cannot be encoded one byte each, so text meant for the
    // settings files should stay within that set.
    QStringEncoder encoder("windows-1252");
    const QByteArray bytes = encoder.encode(content);
    if (file.write(bytes) != bytes.size())
        throw hostdb::HostDbError(QStringLiteral("Cannot write %1").arg(filePath));
}

bool serverListening()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(serverTestPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

/// What makes two fixture database files equal when they are made.
QString templateKey(const TestDatabaseOptions &options, const QString &user)
{
    // For example, default options with user "tov" give "host|WIN1252|0|-1|1|1|tov". server and
    // writeSettings are not in the key, so they alone never cause a second template to be built.
    return QStringList{options.optionalTables ? QStringLiteral("optional") : QStringLiteral("host"), options.charset,
                       QString::number(options.persons), QString::number(options.companies),
                       QString::number(options.lancPerPerson), QString::number(options.seed), user}
        .join(u'|');
}

/// The database file a fixture starts from. Making the host schema (and generating data) takes
/// far longer than copying the closed file it leaves, and the tests of one program ask for the
/// same few kinds of fixture over and over: each kind is made once per test program, in the
/// embedded engine, and copied for every fixture of that kind. The file holds the same schema,
/// data, owner (SYSDBA), character set and grants as one made in place.
QString templateFile(const TestDatabaseOptions &options, const QString &user)
{
    // Each QTemporaryDir lives until the program exits, so the cached template files outlast every
    // fixture copied from them.
    static std::map<QString, std::unique_ptr<QTemporaryDir>> templates;
    const QString key = templateKey(options, user);
    const auto found = templates.find(key);
    if (found != templates.end())
        return found->second->filePath(QStringLiteral("tov.gdb"));

    // The directory is added to the cache only after the database is built. If creation throws,
    // the directory is removed and the next call tries again.
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        throw hostdb::HostDbError(QStringLiteral("Cannot make a temporary directory: %1").arg(dir->errorString()));
    const QString file = dir->filePath(QStringLiteral("tov.gdb"));
    hostdb::CreateOptions create;
    create.optionalTables = options.optionalTables;
    create.charset = options.charset;
    // The template is created as SYSDBA, and the fixture user only gets grants on it.
    create.user = QStringLiteral("SYSDBA");
    {
        std::unique_ptr<hostdb::Database> db;
        // With persons at 0 the schema is created empty; with more, the generator fills it from
        // the same create options.
        if (options.persons > 0) {
            hostdb::GenerateOptions generate;
            generate.persons = options.persons;
            generate.companies = options.companies;
            generate.lancPerPerson = options.lancPerPerson;
            generate.seed = options.seed;
            db = hostdb::createGenerated(file, create, generate);
        } else {
            db = hostdb::Database::create(file, create);
        }
        // The grant goes to the user passed in: the embedded fixed user, or serverTestUser() for
        // server fixtures.
        db->grantAccess(user);
        // Detached here: the engine closes the file, which can then be copied whole.
    }
    // The inner scope has already released the attachment, so the file stored here is closed and
    // can be copied with QFile::copy.
    templates.emplace(key, std::move(dir));
    return file;
}

/// Gives a copied fixture file to the server's user, as a file the server made would be.
void giveToServer(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    const passwd *user = ::getpwnam("firebird");
    // chown is tried only when running as root and a "firebird" account exists. Otherwise, or if
    // chown fails, the file is made readable and writable by everyone.
    if (::geteuid() == 0 && user && ::chown(path.constData(), user->pw_uid, user->pw_gid) == 0)
        return;
    // Not root: the server reaches the file as anybody else.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
}

} // namespace

QString sysdbaPassword()
{
    // The environment variable wins. Otherwise the password comes from the first line matching
    // ISC_PASSWORD= in the Firebird 3.0 password file, with optional quotes stripped; for example
    // ISC_PASSWORD="abc" gives abc. An unreadable file or no such line gives an empty string.
    const QString fromEnvironment = qEnvironmentVariable("ISC_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QFile file(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression line(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?\\s*$"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1) : QString();
}

unsigned short serverTestPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("UNIF_TEST_SERVER_PORT", &ok);
    // A missing, non-numeric or out-of-range value falls back to 3050; for example "0" or "70000"
    // both give DefaultServerPort.
    return ok && port > 0 && port < 65536 ? static_cast<unsigned short>(port) : DefaultServerPort;
}

QString serverTestHost()
{
    const unsigned short port = serverTestPort();
    // For example, port 3051 gives "localhost/3051", while 3050 gives plain "localhost".
    return port == DefaultServerPort ? QStringLiteral("localhost") : QStringLiteral("localhost/%1").arg(port);
}

QString serverTestUser()
{
    return qEnvironmentVariable("UNIF_TEST_DB_USER", QStringLiteral("tov"));
}

QString serverTestPassword()
{
    return qEnvironmentVariable("UNIF_TEST_DB_PASSWORD");
}

bool serverAvailable()
{
    // The checks run cheapest first, so the password file is read and the socket probed only when
    // UNIF_TEST_SERVER is "1".
    return qEnvironmentVariable("UNIF_TEST_SERVER") == QLatin1String("1") && !sysdbaPassword().isEmpty() &&
           serverListening();
}

// Per-fixture state. previousLogDir and previousWindowsDir hold the overrides as they were before
// the constructor changed them.
struct TestDatabase::Impl {
    TestDatabaseOptions options;
    QTemporaryDir temp;
    QString dir;
    QString user;
    QString password;
    QString previousWindowsDir;
    QString previousLogDir;
    // Set only when writeSettings changed the Windows directory override, so the destructor
    // restores it only in that case.
    bool overridesSet = false;

    // dir already ends in '/', so this yields ".../tov.gdb".
    QString path() const { return dir + QStringLiteral("tov.gdb"); }
    // Through the server this gives, for example, "localhost:/tmp/xyz/tov.gdb": serverTestHost(),
    // a colon, then the absolute path.
    QString location() const { return options.server ? serverTestHost() + u':' + path() : path(); }
    // Embedded attachments pass an empty password; server attachments need the real SYSDBA one.
    QString adminPassword() const { return options.server ? sysdbaPassword() : QString(); }
    std::unique_ptr<hostdb::Database> attach() const
    {
        // Each call opens a new attachment, which closes when the returned pointer is destroyed.
        return hostdb::Database::attach(location(), QStringLiteral("SYSDBA"), adminPassword());
    }
};

TestDatabase::TestDatabase(const TestDatabaseOptions &options) : m_impl(std::make_unique<Impl>())
{
    Impl &d = *m_impl;
    d.options = options;
    if (!d.temp.isValid())
        throw hostdb::HostDbError(QStringLiteral("Cannot make a temporary directory: %1").arg(d.temp.errorString()));
    // The trailing slash lets path(), settingsDir() and logDir() append names directly, and it is
    // written as CAMBD so the program finds tov.gdb there.
    d.dir = d.temp.path() + QLatin1Char('/');
    if (options.server) {
        // The server runs as its own user and must open the file here, and create its own.
        QFile::setPermissions(d.temp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                 QFileDevice::ExeOther);
        d.user = serverTestUser();
        d.password = serverTestPassword();
    } else {
        d.user = EmbeddedUser;
        d.password = EmbeddedPassword;
    }

    // The user decides which template is copied, because the template's grants are made for that
    // user.
    if (!QFile::copy(templateFile(options, d.user), d.path()))
        throw hostdb::HostDbError(QStringLiteral("Cannot copy the fixture database to %1").arg(d.path()));
    if (options.server)
        giveToServer(d.path());

    // The log override is saved and set whatever writeSettings says, so reports land in the
    // fixture.
    d.previousLogDir = LogDirectoryPath();
    SetLogDirectoryOverride(logDir());
    if (options.writeSettings) {
        QDir().mkpath(settingsDir());
        // CRLF line endings. NOMSER is empty for embedded fixtures, which is what makes
        // LoadSettings report no server name.
        writeKepoIni(QStringLiteral("[BD]\r\nNOMSER=%1\r\nCAMBD=%2\r\n")
                         .arg(options.server ? serverTestHost() : QString(), d.dir));
        writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n").arg(d.user, d.password));
        // The current Windows directory is read before the override replaces it, so the destructor
        // can restore it.
        d.previousWindowsDir = GetWindowsDirectoryPath();
        SetWindowsDirectoryOverride(settingsDir());
        d.overridesSet = true;
    }
}

TestDatabase::~TestDatabase()
{
    // Overrides are restored in the body. The temporary directory, and everything in it, goes when
    // m_impl is destroyed afterwards.
    SetLogDirectoryOverride(m_impl->previousLogDir);
    if (m_impl->overridesSet)
        SetWindowsDirectoryOverride(m_impl->previousWindowsDir);
    // QTemporaryDir removes the directory and everything in it.
}

QString TestDatabase::dir() const
{
    return m_impl->dir;
}

QString TestDatabase::path() const
{
    return m_impl->path();
}

QString TestDatabase::location() const
{
    return m_impl->location();
}

QString TestDatabase::settingsDir() const
{
    return m_impl->dir + QStringLiteral("windows");
}

QString TestDatabase::logDir() const
{
    return m_impl->dir + QStringLiteral("Log");
}

QString TestDatabase::user() const
{
    return m_impl->user;
}

QString TestDatabase::password() const
{
    return m_impl->password;
}

void TestDatabase::exec(const QString &sql)
{
    // The attachment is a temporary, so it closes at the end of this statement, before any other
    // code opens the file.
    m_impl->attach()->execute(sql);
}

void TestDatabase::execEach(const QStringList &statements)
{
    m_impl->attach()->executeEach(statements);
}

std::unique_ptr<hostdb::Database> TestDatabase::attach() const
{
    return m_impl->attach();
}

QVariant TestDatabase::scalar(const QString &sql)
{
    return m_impl->attach()->scalar(sql);
}

QList<QVariantList> TestDatabase::rows(const QString &sql)
{
    return m_impl->attach()->rows(sql);
}

void TestDatabase::writeKepoIni(const QString &content) const
{
    QDir().mkpath(settingsDir());
    // The directory is created here as well, so these writers also work on fixtures made with
    // writeSettings off.
    writeCp1252(settingsDir() + QStringLiteral("/kepo.ini"), content);
}

void TestDatabase::writeOwnSettings(const QString &content) const
{
    QDir().mkpath(settingsDir());
    writeCp1252(settingsDir() + QStringLiteral("/unificacao.ini"), content);
}

namespace {
// Takes the options by value so that the caller's copy keeps its own server flag.
TestDatabaseOptions throughServer(TestDatabaseOptions options)
{
    options.server = true;
    return options;
}
} // namespace

ServerTestDatabase::ServerTestDatabase(TestDatabaseOptions options) : TestDatabase(throughServer(std::move(options)))
{
}

QStringList ReportFolderFiles(const QString &dir, QDir::Filters filters)
{
    // Only the file names of the two diagnostic logs are compared, so any file in dir with the
    // same name is left out, sorted by name like the rest.
    const QString log = QFileInfo(DiagnosticLogPath()).fileName();
    const QString older = QFileInfo(OlderDiagnosticLogPath()).fileName();
    QStringList files = QDir(dir).entryList(filters, QDir::Name);
    files.removeAll(log);
    files.removeAll(older);
    return files;
}
