// The configuration file reader, the program's own settings, and the database location built
// from the configuration.

#include "Dados.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// A failed QVERIFY or QCOMPARE here records the failure and returns from this helper only; the
// calling test goes on and usually fails on the next check.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray cp1252(const QString &text)
{
    // The test files are written as Windows-1252 bytes, so the row with accented characters checks
    // that the reader decodes that encoding rather than UTF-8.
    QStringEncoder encoder("windows-1252");
    return encoder.encode(text);
}

/// A complete [SUPORTE] section of a test installation, one key per line.
const QStringList SupportLines = {
    QStringLiteral("MULT_HORA=3"), QStringLiteral("SOMA_HORA=5"),  QStringLiteral("MULT_DIA=2"),
    QStringLiteral("SOMA_DIA=40"), QStringLiteral("MULT_MES=9"),   QStringLiteral("SOMA_MES=100"),
    QStringLiteral("ORDEM=DMH"),   QStringLiteral("PERMUTACAO=543210"),
};

/// That section with changes: "KEY=VALUE" replaces the key's line, "-KEY" drops it, "+LINE"
/// adds a line at the end.
QString supportSection(const QStringList &changes)
{
    // Works on a copy, so SupportLines stays the complete section for every other row.
    QStringList lines = SupportLines;
    for (const QString &change : changes) {
        if (change.startsWith(u'+')) {
            lines.append(change.mid(1));
            continue;
        }
        const bool drop = change.startsWith(u'-');
        // A plain change is matched by the text before its first equals sign, so "SOMA_DIA="
        // replaces the SOMA_DIA line with an empty value.
        const QString key = drop ? change.mid(1) : change.section(u'=', 0, 0);
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [&](const QString &line) { return line.section(u'=', 0, 0) == key; });
        // A change naming a key that is not in SupportLines aborts the whole run, so a typo in a
        // test row cannot pass as a real case.
        if (at == lines.end())
            qFatal("no key %s in the test section", qPrintable(key));
        if (drop)
            lines.erase(at);
        else
            *at = change;
    }
    // The header is written in upper case and the text ends with a newline; rows that need the
    // lower-case header replace it afterwards.
    return QStringLiteral("[SUPORTE]\n") + lines.join(u'\n') + u'\n';
}

} // namespace

// Qt Test runs each private slot as a test, calls init before and cleanup after each one, and
// feeds every slot that has a matching _data slot once per row added there.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void profileRules_data();
    void profileRules();
    void longValueIsCut();
    void unusableFilesGiveTheDefault_data();
    void unusableFilesGiveTheDefault();

    void loadSettings_data();
    void loadSettings();
    void databaseLocation_data();
    void databaseLocation();
    void withTrailingBackslash_data();
    void withTrailingBackslash();
    void directories();

    void ownSettingsDefaults();
    void ownSettingsRead();
    void ownSettingsErrors_data();
    void ownSettingsErrors();
    void builtInSecretsOnlyWithoutTheSection_data();
    void builtInSecretsOnlyWithoutTheSection();
    void ownSettingsUnreadable_data();
    void ownSettingsUnreadable();
    void demoSettingsAreTheOperatorsOnly();

private:
    QString iniPath() const { return m_dir->path() + QStringLiteral("/kepo.ini"); }
    QString ownPath() const { return m_dir->path() + QStringLiteral("/unificacao.ini"); }
    // Held by pointer so each test gets a fresh directory; reset removes it with everything
    // written into it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettings::init()
{
    // Each test function gets its own empty temporary directory and points the program's Windows
    // directory at it, so kepo.ini and unificacao.ini are looked up only where iniPath and ownPath
    // write them. ServerName and DatabasePath are globals that LoadSettings fills, so they are
    // cleared here to keep one test's values from passing into the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SetWindowsDirectoryOverride(m_dir->path());
    ServerName.clear();
    DatabasePath.clear();
}

void TestSettings::cleanup()
{
    // The overrides are reset before the directory is destroyed, so no later code is left pointing
    // at a deleted path.
    SetWindowsDirectoryOverride(QString());
    SetLogDirectoryOverride(QString());
    m_dir.reset();
}

void TestSettings::profileRules_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // A default that no row expects as a value, so a missing key can be told apart from an empty
    // value.
    const QString d = QStringLiteral("<default>");
    QTest::newRow("plain") << "[BD]\nNOMSER=srv01\n" << "BD" << "NOMSER" << "srv01";
    QTest::newRow("section in lower case") << "[bd]\nNOMSER=srv01\n" << "BD" << "NOMSER" << "srv01";
    QTest::newRow("key in lower case") << "[BD]\nnomser=srv01\n" << "BD" << "NOMSER" << "srv01";
    QTest::newRow("mixed case asked") << "[Bd]\nNomSer=srv01\n" << "bD" << "nOMSER" << "srv01";
    QTest::newRow("blanks trimmed") << "[BD]\n  NOMSER  =   srv01  \n" << "BD" << "NOMSER" << "srv01";
    QTest::newRow("tabs trimmed") << "[BD]\n\tNOMSER\t=\tsrv01\t\n" << "BD" << "NOMSER" << "srv01";
    QTest::newRow("inner blanks kept") << "[BD]\nCAMBD=C:\\Program Files\\KEPO\\\n" << "BD" << "CAMBD"
                                       << "C:\\Program Files\\KEPO\\";
    QTest::newRow("double quotes removed") << "[BD]\nCAMBD=\"C:\\KEPO\\\"\n" << "BD" << "CAMBD" << "C:\\KEPO\\";
    QTest::newRow("single quotes removed") << "[BD]\nCAMBD='D:\\Dados'\n" << "BD" << "CAMBD" << "D:\\Dados";
    QTest::newRow("quotes inside blanks") << "[BD]\nCAMBD=  \" x \"  \n" << "BD" << "CAMBD" << " x ";
    // Only the outer pair is removed: the text ""x"" comes back as "x" with its quotes.
    QTest::newRow("one pair only") << "[BD]\nCAMBD=\"\"x\"\"\n" << "BD" << "CAMBD" << "\"x\"";
    // Quotes are removed only when the first and last characters match, so a double quote paired
    // with a single one stays.
    QTest::newRow("unmatched quotes kept") << "[BD]\nCAMBD=\"x'\n" << "BD" << "CAMBD" << "\"x'";
    QTest::newRow("lone quote kept") << "[BD]\nCAMBD=\"\n" << "BD" << "CAMBD" << "\"";
    // An empty value counts as present: the empty string comes back, not the default.
    QTest::newRow("empty value is not the default") << "[BD]\nNOMSER=\n" << "BD" << "NOMSER" << "";
    QTest::newRow("blank value is empty") << "[BD]\nNOMSER=   \n" << "BD" << "NOMSER" << "";
    QTest::newRow("empty quotes") << "[BD]\nNOMSER=\"\"\n" << "BD" << "NOMSER" << "";
    QTest::newRow("text after the first equals sign") << "[BD]\nNOMSER=a=b\n" << "BD" << "NOMSER" << "a=b";
    QTest::newRow("missing key") << "[BD]\nCAMBD=x\n" << "BD" << "NOMSER" << d;
    QTest::newRow("missing section") << "[OUTRA]\nNOMSER=x\n" << "BD" << "NOMSER" << d;
    QTest::newRow("key of another section") << "[OUTRA]\nNOMSER=x\n[BD]\nCAMBD=y\n" << "BD" << "NOMSER" << d;
    QTest::newRow("section after another") << "[OUTRA]\nNOMSER=x\n[BD]\nNOMSER=y\n" << "BD" << "NOMSER" << "y";
    QTest::newRow("comment line") << "[BD]\n;NOMSER=x\n" << "BD" << "NOMSER" << d;
    QTest::newRow("indented comment") << "[BD]\n   ; NOMSER=x\nNOMSER=y\n" << "BD" << "NOMSER" << "y";
    QTest::newRow("Windows line ends") << "[BD]\r\nNOMSER=srv01\r\nCAMBD=C:\\KEPO\\\r\n" << "BD" << "NOMSER"
                                       << "srv01";
    QTest::newRow("no line end at the end") << "[BD]\nNOMSER=srv01" << "BD" << "NOMSER" << "srv01";
    // The first occurrence of a key in the section wins over a later one.
    QTest::newRow("first of two keys") << "[BD]\nNOMSER=a\nNOMSER=b\n" << "BD" << "NOMSER" << "a";
    QTest::newRow("line without equals ignored") << "[BD]\nNOMSER\nNOMSER=b\n" << "BD" << "NOMSER" << "b";
    QTest::newRow("Windows-1252 text") << QStringLiteral("[BD]\nCAMBD=C:\\Usuários\\José\n") << "BD" << "CAMBD"
                                       << QStringLiteral("C:\\Usuários\\José");
}

void TestSettings::profileRules()
{
    QFETCH(QString, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeFile(iniPath(), cp1252(content));
    QCOMPARE(ReadProfileString(iniPath(), section, key, QStringLiteral("<default>")), expected);
}

void TestSettings::longValueIsCut()
{
    // A quoted value of 3000 characters comes back as its first 2047 characters with no quote left
    // on either end. The second file shows that a value of exactly 2047 characters is kept whole.
    const QString value = QString(3000, QLatin1Char('x'));
    writeFile(iniPath(), cp1252(QStringLiteral("[BD]\nCAMBD=\"") + value + QStringLiteral("\"\n")));
    QCOMPARE(ReadProfileString(iniPath(), QStringLiteral("BD"), QStringLiteral("CAMBD"), QString()),
             value.left(2047));
    const QString exact = QString(2047, QLatin1Char('y'));
    writeFile(iniPath(), cp1252(QStringLiteral("[BD]\nCAMBD=") + exact + QStringLiteral("\n")));
    QCOMPARE(ReadProfileString(iniPath(), QStringLiteral("BD"), QStringLiteral("CAMBD"), QString()), exact);
}

void TestSettings::unusableFilesGiveTheDefault_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // 64 KiB of bytes from a fixed seed, so each run tests the same content.
    QByteArray garbage(64 * 1024, '\0');
    QRandomGenerator rng(42);
    for (char &c : garbage)
        c = static_cast<char>(rng.bounded(256));
    // Brackets are replaced so that no section header can turn up in the random bytes by chance.
    garbage.replace('[', '(');
    QTest::newRow("binary garbage") << garbage << "LOCALHOST";
    QTest::newRow("garbage then the section") << garbage + "\n[BD]\nNOMSER=srv\n" << "srv";
    // The length is given explicitly because the text holds a NUL byte. Counting "[BD]\n" (5),
    // "NOMSER=" (7), "a", NUL, "b" and "\n" gives 16, and the value keeps the NUL between a and b.
    QTest::newRow("NUL bytes in the line") << QByteArray("[BD]\nNOMSER=a\0b\n", 16) << QStringLiteral("a") + QChar(0) + "b";
    // A line of 1 MiB before the section does not stop the reader from finding it.
    QTest::newRow("1 MB line") << QByteArray(1024 * 1024, 'x') + "\n[BD]\nNOMSER=srv\n" << "srv";
    QTest::newRow("1 MB value") << "[BD]\nNOMSER=" + QByteArray(1024 * 1024, 'v') + "\n"
                                << QString(2047, QLatin1Char('v'));
    // The section name is 1 MiB of B's, not BD, so the key under it is not found.
    QTest::newRow("1 MB section name") << "[" + QByteArray(1024 * 1024, 'B') + "]\nNOMSER=x\n" << "LOCALHOST";
    QTest::newRow("empty file") << QByteArray() << "LOCALHOST";
    // A header with no keys and no line end gives the default.
    QTest::newRow("only a section") << QByteArray("[BD]") << "LOCALHOST";
    // The section is valid and comes first, yet 65 MiB of newlines after it make the whole file
    // give the default.
    QTest::newRow("too big to be a settings file") << "[BD]\nNOMSER=srv\n" + QByteArray(65 * 1024 * 1024, '\n')
                                                   << "LOCALHOST";
}

void TestSettings::unusableFilesGiveTheDefault()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    writeFile(iniPath(), bytes);
    QCOMPARE(ReadProfileString(iniPath(), QStringLiteral("BD"), QStringLiteral("NOMSER"), QStringLiteral("LOCALHOST")),
             expected);
}

void TestSettings::loadSettings_data()
{
    // The content column is null only in the first row; loadSettings tests for null, not empty,
    // when deciding whether to write a file.
    QTest::addColumn<QString>("content"); // empty: no kepo.ini at all
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("databasePath");
    QTest::addColumn<QString>("location");

    // With no file the program uses LOCALHOST and C:\KEPO\, and the location joins them with a
    // colon before the file name tov.gdb.
    QTest::newRow("no kepo.ini") << QString() << "LOCALHOST" << "C:\\KEPO\\" << "LOCALHOST:C:\\KEPO\\tov.gdb";
    QTest::newRow("defaults written out") << "[BD]\r\nNOMSER=LOCALHOST\r\nCAMBD=C:\\KEPO\\\r\n" << "LOCALHOST"
                                          << "C:\\KEPO\\" << "LOCALHOST:C:\\KEPO\\tov.gdb";
    // An empty NOMSER is kept as empty, and the location then has no server part and no colon.
    QTest::newRow("NOMSER empty: local") << "[BD]\nNOMSER=\nCAMBD=C:\\KEPO\\\n" << "" << "C:\\KEPO\\"
                                         << "C:\\KEPO\\tov.gdb";
    // A path with no final separator gets a backslash before tov.gdb.
    QTest::newRow("CAMBD without separator") << "[BD]\nNOMSER=srv01\nCAMBD=D:\\Dados\n" << "srv01" << "D:\\Dados"
                                             << "srv01:D:\\Dados\\tov.gdb";
    QTest::newRow("CAMBD ending in slash") << "[BD]\nNOMSER=srv01\nCAMBD=/opt/db/\n" << "srv01" << "/opt/db/"
                                           << "srv01:/opt/db/tov.gdb";
    QTest::newRow("lower-case keys and section") << "[bd]\nnomser=srv01\ncambd=/opt/db/\n" << "srv01"
                                                 << "/opt/db/" << "srv01:/opt/db/tov.gdb";
    QTest::newRow("quoted values") << "[BD]\nNOMSER=\"srv01\"\nCAMBD='C:\\KEPO\\'\n" << "srv01" << "C:\\KEPO\\"
                                   << "srv01:C:\\KEPO\\tov.gdb";
    // CAMBD falls back to its default by itself when only NOMSER is given.
    QTest::newRow("only NOMSER") << "[BD]\nNOMSER=srv02\n" << "srv02" << "C:\\KEPO\\" << "srv02:C:\\KEPO\\tov.gdb";
    // The NOMSER under [GERAL] is ignored, so the server stays LOCALHOST while CAMBD comes from
    // [BD].
    QTest::newRow("other sections ignored") << "[GERAL]\nNOMSER=x\n[BD]\nCAMBD=/srv/\n" << "LOCALHOST" << "/srv/"
                                            << "LOCALHOST:/srv/tov.gdb";
}

void TestSettings::loadSettings()
{
    QFETCH(QString, content);
    QFETCH(QString, serverName);
    QFETCH(QString, databasePath);
    QFETCH(QString, location);
    if (!content.isNull())
        writeFile(iniPath(), cp1252(content));
    LoadSettings();
    QCOMPARE(ServerName, serverName);
    QCOMPARE(DatabasePath, databasePath);
    QCOMPARE(BuildDatabaseLocation(ServerName, DatabasePath), location);
    // Read only: the file is left as it was.
    if (!content.isNull()) {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), cp1252(content));
    } else {
        QVERIFY(!QFile::exists(iniPath()));
    }
}

void TestSettings::databaseLocation_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("databasePath");
    QTest::addColumn<QString>("location");
    QTest::newRow("LOCALHOST") << "LOCALHOST" << "C:\\KEPO\\" << "LOCALHOST:C:\\KEPO\\tov.gdb";
    QTest::newRow("srv01 D:\\Dados") << "srv01" << "D:\\Dados" << "srv01:D:\\Dados\\tov.gdb";
    QTest::newRow("empty server") << "" << "C:\\KEPO\\" << "C:\\KEPO\\tov.gdb";
    QTest::newRow("srv01 /opt/db/") << "srv01" << "/opt/db/" << "srv01:/opt/db/tov.gdb";
    // Only an empty server drops the prefix: a single blank still gives " :" before the path.
    QTest::newRow("blank server is not empty") << " " << "/opt/db/" << " :/opt/db/tov.gdb";
}

void TestSettings::databaseLocation()
{
    QFETCH(QString, serverName);
    QFETCH(QString, databasePath);
    QFETCH(QString, location);
    QCOMPARE(BuildDatabaseLocation(serverName, databasePath), location);
}

void TestSettings::withTrailingBackslash_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no separator") << "C:\\KEPO" << "C:\\KEPO\\";
    QTest::newRow("backslash") << "C:\\KEPO\\" << "C:\\KEPO\\";
    QTest::newRow("slash") << "/opt/db/" << "/opt/db/";
    QTest::newRow("mixed, slash last") << "C:\\KEPO/" << "C:\\KEPO/";
    // A trailing blank is not a separator and is not trimmed, so the backslash goes after it.
    QTest::newRow("trailing blank not trimmed") << "C:\\KEPO " << "C:\\KEPO \\";
    // Only a backslash or a slash counts as a final separator; a colon at the end still gets a
    // backslash.
    QTest::newRow("other characters are not separators") << "C:\\KEPO:" << "C:\\KEPO:\\";
    // An empty path becomes a lone backslash.
    QTest::newRow("empty") << "" << "\\";
    QTest::newRow("root slash") << "/" << "/";
}

void TestSettings::withTrailingBackslash()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(WithTrailingBackslash(text), expected);
}

void TestSettings::directories()
{
    // With no override the directory is /etc/kepo.
    SetWindowsDirectoryOverride(QString());
    QCOMPARE(GetWindowsDirectoryPath(), QStringLiteral("/etc/kepo"));
    // A trailing slash on the override is dropped, except that the root "/" stays as it is.
    SetWindowsDirectoryOverride(m_dir->path() + QStringLiteral("/win/"));
    QCOMPARE(GetWindowsDirectoryPath(), m_dir->path() + QStringLiteral("/win"));
    SetWindowsDirectoryOverride(QStringLiteral("/"));
    QCOMPARE(GetWindowsDirectoryPath(), QStringLiteral("/"));
    // A relative directory is taken from the working directory at start, once.
    SetWindowsDirectoryOverride(QStringLiteral("relative/dir"));
    QCOMPARE(GetWindowsDirectoryPath(), QDir::currentPath() + QStringLiteral("/relative/dir"));
    // The settings file of the program itself is unificacao.ini in the Windows directory, relative
    // override included.
    QCOMPARE(OwnSettingsFilePath(), QDir::currentPath() + QStringLiteral("/relative/dir/unificacao.ini"));

    SetLogDirectoryOverride(QString());
    // With no override the log directory is kepo/Log under the home directory; an override loses
    // its trailing slash in the same way.
    QCOMPARE(LogDirectoryPath(), QDir::homePath() + QStringLiteral("/kepo/Log"));
    SetLogDirectoryOverride(m_dir->path() + QStringLiteral("/Log/"));
    QCOMPARE(LogDirectoryPath(), m_dir->path() + QStringLiteral("/Log"));
}

void TestSettings::ownSettingsDefaults()
{
    // The temporary directory has no unificacao.ini here, so every field is a built-in default and
    // builtInSupportSecrets is set.
    const OwnSettings s = LoadOwnSettings();
    QCOMPARE(s.databaseUser, QStringLiteral("tov"));
    QCOMPARE(s.databasePassword, QString());
    QVERIFY(s.builtInSupportSecrets);
    // The defaults keep every hour, day and month below 256, distinct from each other.
    for (int h = 0; h <= 23; ++h)
        QVERIFY(h * s.hourMultiplier + s.hourAddend < 256);
    for (int d = 1; d <= 31; ++d)
        QVERIFY(d * s.dayMultiplier + s.dayAddend < 256);
    for (int m = 1; m <= 12; ++m)
        QVERIFY(m * s.monthMultiplier + s.monthAddend < 256);
    // Each multiplier must be positive, which the loops above do not check.
    QVERIFY(s.hourMultiplier > 0 && s.dayMultiplier > 0 && s.monthMultiplier > 0);
    // Sorting the order and the permutation checks that each holds every letter D, H, M, or every
    // digit 0 to 5, exactly once, whatever sequence the defaults use.
    QString order = s.joinOrder;
    std::sort(order.begin(), order.end());
    QCOMPARE(order, QStringLiteral("DHM"));
    QString permutation = s.startupPermutation;
    std::sort(permutation.begin(), permutation.end());
    QCOMPARE(permutation, QStringLiteral("012345"));
}

void TestSettings::ownSettingsRead()
{
    // Lower-case section and key names, blanks around the equals sign, a quoted password, CRLF
    // line ends and a lower-case order are all accepted.
    writeFile(ownPath(), cp1252(QStringLiteral("[bd]\r\nusuario = KEPO\r\nsenha=\"segredo\"\r\n"
                                               "[suporte]\r\nmult_hora=10\r\nsoma_hora=25\r\nMULT_DIA=1\r\n"
                                               "SOMA_DIA=0\r\nMULT_MES=21\r\nSOMA_MES=3\r\nORDEM=dmh\r\n"
                                               "PERMUTACAO=543210\r\n")));
    const OwnSettings s = LoadOwnSettings();
    QCOMPARE(s.databaseUser, QStringLiteral("KEPO"));
    QCOMPARE(s.databasePassword, QStringLiteral("segredo"));
    QCOMPARE(s.hourMultiplier, 10);
    QCOMPARE(s.hourAddend, 25); // 23 * 10 + 25 = 255, the largest allowed
    // Day 31 × 1 + 0 = 31 and month 12 × 21 + 3 = 255, so both sit within the 255 limit.
    QCOMPARE(s.dayMultiplier, 1);
    QCOMPARE(s.dayAddend, 0);
    QCOMPARE(s.monthMultiplier, 21);
    QCOMPARE(s.monthAddend, 3);
    // The order is stored in upper case although the file gave "dmh".
    QCOMPARE(s.joinOrder, QStringLiteral("DMH"));
    QCOMPARE(s.startupPermutation, QStringLiteral("543210"));
    // A complete [SUPORTE] section turns off the built-in secrets.
    QVERIFY(!s.builtInSupportSecrets);
}

void TestSettings::ownSettingsErrors_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("key");
    // Each row builds a full [SUPORTE] section from SupportLines with a few changes, so exactly
    // one fault is tested at a time.
    auto support = [](const QStringList &changes) { return supportSection(changes); };
    QTest::newRow("not a number") << support({"MULT_HORA=sete"}) << "[SUPORTE] MULT_HORA";
    QTest::newRow("empty number") << support({"SOMA_DIA="}) << "[SUPORTE] SOMA_DIA";
    QTest::newRow("decimal") << support({"MULT_MES=1.5"}) << "[SUPORTE] MULT_MES";
    QTest::newRow("negative addend") << support({"SOMA_HORA=-1"}) << "[SUPORTE] SOMA_HORA";
    QTest::newRow("zero multiplier") << support({"MULT_DIA=0"}) << "[SUPORTE] MULT_DIA";
    // Hour 23 × 10 + 26 = 256 is one past the limit, and the error names the multiplier, not the
    // addend. The day and month rows work the same way: 31 × 9 + 0 = 279 and 12 × 21 + 4 = 256.
    QTest::newRow("hour 23 past 255") << support({"MULT_HORA=10", "SOMA_HORA=26"}) << "[SUPORTE] MULT_HORA";
    QTest::newRow("day 31 past 255") << support({"MULT_DIA=9", "SOMA_DIA=0"}) << "[SUPORTE] MULT_DIA";
    QTest::newRow("month 12 past 255") << support({"MULT_MES=21", "SOMA_MES=4"}) << "[SUPORTE] MULT_MES";
    QTest::newRow("order with a repeat") << support({"ORDEM=HHM"}) << "[SUPORTE] ORDEM";
    QTest::newRow("order too long") << support({"ORDEM=HDMH"}) << "[SUPORTE] ORDEM";
    QTest::newRow("order empty") << support({"ORDEM="}) << "[SUPORTE] ORDEM";
    QTest::newRow("permutation with a repeat") << support({"PERMUTACAO=012344"}) << "[SUPORTE] PERMUTACAO";
    QTest::newRow("permutation too long") << support({"PERMUTACAO=0123456"}) << "[SUPORTE] PERMUTACAO";
    QTest::newRow("permutation of letters") << support({"PERMUTACAO=ABCDEF"}) << "[SUPORTE] PERMUTACAO";
    // This row has no section header of its own, so the line falls under the [BD] section that
    // ownSettingsErrors writes first.
    QTest::newRow("empty user") << "USUARIO=" << "[BD] USUARIO";

    // A section that is present must hold every key: one left out would silently take the
    // program's built-in secret, which anyone can read in its source.
    for (const QString &line : SupportLines) {
        const QString key = line.section(u'=', 0, 0);
        // One row per key, each dropping only that key's line, with the key expected in the
        // message.
        QTest::addRow("%s missing", qPrintable(key)) << support({u'-' + key}) << "[SUPORTE] " + key;
    }
    // A header with no keys is reported at the first key, MULT_HORA.
    QTest::newRow("empty section") << "[SUPORTE]" << "[SUPORTE] MULT_HORA";
    QTest::newRow("section in lower case, key missing") << support({"-SOMA_MES"}).replace("[SUPORTE]", "[suporte]")
                                                        << "[SUPORTE] SOMA_MES";
    // A key the program does not know is named, even when every key it needs is there.
    QTest::newRow("unknown key") << support({"+MULT_MINUTO=4"}) << "[SUPORTE] MULT_MINUTO";
    QTest::newRow("misspelled key") << support({"-MULT_DIA", "+MULT_DAI=2"}) << "[SUPORTE] MULT_DAI";
    // When every name is wrong, the first unknown key in the file is the one named.
    QTest::newRow("every key misspelled")
        << "[SUPORTE]\nMULTHORA=3\nSOMAHORA=5\nMULTDIA=2\nSOMADIA=40\nMULTMES=9\nSOMAMES=100\n"
           "ORDER=DMH\nPERMUTATION=543210"
        << "[SUPORTE] MULTHORA";
}

void TestSettings::ownSettingsErrors()
{
    QFETCH(QString, lines);
    QFETCH(QString, key);
    // The password line comes first so the test can check that segredo never appears in the
    // message.
    writeFile(ownPath(), cp1252(QStringLiteral("[BD]\nSENHA=segredo\n") + lines + QStringLiteral("\n")));
    try {
        LoadOwnSettings();
        QFAIL("no SettingsError");
    } catch (const SettingsError &e) {
        QVERIFY2(e.message().contains(ownPath()), qPrintable(e.message()));
        QVERIFY2(e.message().contains(key), qPrintable(e.message()));
        // The password is never shown, nor the value at fault: the file holds the
        // support-code secrets.
        QVERIFY(!e.message().contains(QStringLiteral("segredo")));
        // This is the text after the last equals sign. For a one-line row such as MULT_HORA=sete
        // it is the bad value; for a whole section it is the last line's value with the newline
        // that supportSection adds.
        const QString badValue = lines.section(u'=', -1);
        if (!badValue.isEmpty())
            QVERIFY2(!e.message().contains(u'=' + badValue), qPrintable(e.message()));
        // The message must not contain U+00D7, the multiplication sign.
        QVERIFY2(!e.message().contains(u'\u00D7'), qPrintable(e.message()));
        // Nor the secrets around it.
        for (const char *secret : {"543210", "DMH", "=3", "=40", "=100"})
            QVERIFY2(!e.message().contains(QLatin1String(secret)), qPrintable(e.message()));
    }
}

void TestSettings::builtInSecretsOnlyWithoutTheSection_data()
{
    QTest::addColumn<QString>("content"); // null: no unificacao.ini at all
    QTest::addColumn<bool>("builtIn");
    QTest::newRow("no file") << QString() << true;
    QTest::newRow("empty file") << "" << true;
    QTest::newRow("only [BD]") << "[BD]\nUSUARIO=tov\nSENHA=segredo\n" << true;
    // A header that appears only in a comment line does not count as the section.
    QTest::newRow("[SUPORTE] only in a comment") << "[BD]\nSENHA=segredo\n;[SUPORTE]\n" << true;
    QTest::newRow("complete [SUPORTE]") << "[BD]\nSENHA=segredo\n" + supportSection({}) << false;
    // The section is found in lower case and before [BD], so neither its case nor its place
    // decides whether it is there.
    QTest::newRow("complete [suporte] before [BD]") << supportSection({}).replace("[SUPORTE]", "[suporte]") +
                                                           "[BD]\nSENHA=segredo\n"
                                                    << false;
}

void TestSettings::builtInSecretsOnlyWithoutTheSection()
{
    QFETCH(QString, content);
    QFETCH(bool, builtIn);
    if (!content.isNull())
        writeFile(ownPath(), cp1252(content));
    const OwnSettings s = LoadOwnSettings();
    QCOMPARE(s.builtInSupportSecrets, builtIn);
    if (!builtIn) {
        // These match SupportLines, showing that the file's values are used and not the built-in
        // ones.
        QCOMPARE(s.hourMultiplier, 3);
        QCOMPARE(s.monthAddend, 100);
        QCOMPARE(s.startupPermutation, QStringLiteral("543210"));
    }
}

void TestSettings::ownSettingsUnreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a directory") << "directory";
    QTest::newRow("a dangling symbolic link") << "dangling";
    QTest::newRow("a symbolic link to itself") << "loop";
}

void TestSettings::ownSettingsUnreadable()
{
    // Each is there but cannot be read as a file: it must not count as missing, which would
    // replace the installation's password and secrets with the built-in ones.
    QFETCH(QString, kind);
    // Each kind makes a path that exists in the directory but cannot be opened as a file: a
    // directory, a link to a nowhere.ini that is never created, or a link pointing to itself.
    auto makeUnreadable = [&](const QString &path) {
        if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(m_dir->path() + QStringLiteral("/nowhere.ini"), path));
        else
            QVERIFY(QFile::link(path, path));
    };
    makeUnreadable(ownPath());
    try {
        LoadOwnSettings();
        QFAIL("no SettingsError");
    } catch (const SettingsError &e) {
        QVERIFY2(e.message().contains(ownPath()), qPrintable(e.message()));
    }
    // kepo.ini in the same state only gives the defaults.
    makeUnreadable(iniPath());
    LoadSettings();
    QCOMPARE(ServerName, QStringLiteral("LOCALHOST"));
}

void TestSettings::demoSettingsAreTheOperatorsOnly()
{
    // The demo's settings file holds the database password: however the shell's umask is set,
    // and even over a file that an earlier run left readable by everyone, only its owner may
    // read it. The program must accept what it writes. Sourced, the script only defines its
    // functions; the option it is given stops it at once should it ever go on to build and run.
    const QString demoDir = m_dir->path() + QStringLiteral("/demo");
    const QString windowsDir = demoDir + QStringLiteral("/windows");
    QVERIFY(QDir().mkpath(windowsDir));
    const QString settings = windowsDir + QStringLiteral("/unificacao.ini");
    // The second pass starts from a file with mode 0644, so the script has to tighten an existing
    // file and not only create a new one.
    for (const bool earlierFile : {false, true}) {
        QFile::remove(settings);
        if (earlierFile) {
            writeFile(settings, "[BD]\r\nUSUARIO=tov\r\nSENHA=demonst\r\n");
            QVERIFY(QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                        QFile::ReadOther));
        }
        QProcess shell;
        // umask 022 alone would leave new files readable by others. The three paths arrive as $1
        // to $3, with "bash" as $0. set -- then replaces the positional parameters, so the sourced
        // script sees only --only-define.
        const QString script = QStringLiteral("umask 022 && demo=$1 windows=$2 dir=$3 && set -- --only-define && "
                                              ". \"$demo\" && demo_write_settings \"$windows\" \"$dir\"");
        // UNIF_SOURCE_DIR has to be a string literal defined at build time, because it is joined
        // to the script path by literal concatenation.
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("bash"),
                                             QStringLiteral(UNIF_SOURCE_DIR "/scripts/demo"), windowsDir, demoDir});
        // A run that takes longer than 30 seconds fails the test; the script's standard error is
        // shown when it exits abnormally or with a non-zero code.
        QVERIFY(shell.waitForFinished(30000));
        QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
                 shell.readAllStandardError().constData());
        // Qt also reports the current user's own rights in the User bits, so those are masked out
        // before the rest is compared with owner read and write only.
        QCOMPARE(QFile::permissions(settings) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFileInfo(windowsDir + QStringLiteral("/kepo.ini")).isFile(), true);
        // The program's loaders are pointed at the demo directory so they read the files the
        // script wrote.
        SetWindowsDirectoryOverride(windowsDir);
        QCOMPARE(LoadOwnSettings().databaseUser, QStringLiteral("tov"));
        LoadSettings();
        // The demo's kepo.ini gives an empty server, so the database is local, with its path in
        // the demo directory.
        QCOMPARE(ServerName, QString());
        QCOMPARE(DatabasePath, demoDir + u'/');
        // Restored so the next pass, and cleanup, start from the test's own temporary directory.
        SetWindowsDirectoryOverride(m_dir->path());
    }
}

// Builds a main function that runs the tests under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
