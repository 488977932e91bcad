// The configuration file reader, the program's own settings, and the database location built
// from the configuration.

#include "Dados.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY and QCOMPARE here return from this helper only, not from the calling test, but the
    // failure is still recorded for the running test. Truncate matters because one test rewrites
    // the same file with shorter content, and without it the old tail would remain.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray cp1252(const QString &text)
{
    // The reader is fed Windows-1252 bytes, so accented text such as "á" reaches it as single
    // bytes rather than UTF-8. The rows with accents therefore check its decoding, not only its
    // parsing.
    QStringEncoder encoder("windows-1252");
    return encoder.encode(text);
}

} // namespace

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
    void ownSettingsUnreadable();

private:
    // Both files live in the per-test temporary directory, which init makes the program's settings
    // directory.
    QString iniPath() const { return m_dir->path() + QStringLiteral("/kepo.ini"); }
    QString ownPath() const { return m_dir->path() + QStringLiteral("/unificacao.ini"); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettings::init()
{
    // A fresh directory for each test, so no settings file is present unless the test writes one;
    // ownSettingsDefaults relies on that.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Points the settings lookup at the temporary directory, so the files this test writes are the
    // ones the code under test reads.
    SetWindowsDirectoryOverride(m_dir->path());
    // ServerName and DatabasePath are the globals LoadSettings fills; clearing them keeps a
    // previous row's values from passing for this row's result.
    ServerName.clear();
    DatabasePath.clear();
}

void TestSettings::cleanup()
{
    // Both overrides are reset, since directories() sets the log directory as well and the next
    // test must see the built-in default.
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

    // A marker that no row stores in a file, so a missing key (marker returned) is told apart from
    // an empty value (empty string returned).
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
    // Only the outermost matching pair is removed: the value ""x"" comes back as "x" with its
    // inner quotes.
    QTest::newRow("one pair only") << "[BD]\nCAMBD=\"\"x\"\"\n" << "BD" << "CAMBD" << "\"x\"";
    QTest::newRow("unmatched quotes kept") << "[BD]\nCAMBD=\"x'\n" << "BD" << "CAMBD" << "\"x'";
    QTest::newRow("lone quote kept") << "[BD]\nCAMBD=\"\n" << "BD" << "CAMBD" << "\"";
    // An empty value counts as present, so the caller's default is not used.
    QTest::newRow("empty value is not the default") << "[BD]\nNOMSER=\n" << "BD" << "NOMSER" << "";
    QTest::newRow("blank value is empty") << "[BD]\nNOMSER=   \n" << "BD" << "NOMSER" << "";
    QTest::newRow("empty quotes") << "[BD]\nNOMSER=\"\"\n" << "BD" << "NOMSER" << "";
    QTest::newRow("text after the first equals sign") << "[BD]\nNOMSER=a=b\n" << "BD" << "NOMSER" << "a=b";
    QTest::newRow("missing key") << "[BD]\nCAMBD=x\n" << "BD" << "NOMSER" << d;
    QTest::newRow("missing section") << "[OUTRA]\nNOMSER=x\n" << "BD" << "NOMSER" << d;
    QTest::newRow("key of another section") << "[OUTRA]\nNOMSER=x\n[BD]\nCAMBD=y\n" << "BD" << "NOMSER" << d;
    QTest::newRow("section after another") << "[OUTRA]\nNOMSER=x\n[BD]\nNOMSER=y\n" << "BD" << "NOMSER" << "y";
    QTest::newRow("comment line") << "[BD]\n;NOMSER=x\n" << "BD" << "NOMSER" << d;
    // A line whose first non-blank character is ';' is skipped, so the real key on the next line
    // is found.
    QTest::newRow("indented comment") << "[BD]\n   ; NOMSER=x\nNOMSER=y\n" << "BD" << "NOMSER" << "y";
    QTest::newRow("Windows line ends") << "[BD]\r\nNOMSER=srv01\r\nCAMBD=C:\\KEPO\\\r\n" << "BD" << "NOMSER"
                                       << "srv01";
    QTest::newRow("no line end at the end") << "[BD]\nNOMSER=srv01" << "BD" << "NOMSER" << "srv01";
    // With a duplicated key the first occurrence wins; the second is never read.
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
    // Every row asks with the same marker default, so the expected column says directly whether
    // the key was found.
    QCOMPARE(ReadProfileString(iniPath(), section, key, QStringLiteral("<default>")), expected);
}

void TestSettings::longValueIsCut()
{
    const QString value = QString(3000, QLatin1Char('x'));
    // 3000 characters inside quotes: the result is the first 2047 characters of the value with no
    // quote left over. That shows the quotes are gone and the value is cut to 2047.
    writeFile(iniPath(), cp1252(QStringLiteral("[BD]\nCAMBD=\"") + value + QStringLiteral("\"\n")));
    QCOMPARE(ReadProfileString(iniPath(), QStringLiteral("BD"), QStringLiteral("CAMBD"), QString()),
             value.left(2047));
    // Exactly 2047 characters come back whole, so 2047 itself is kept and only longer values are
    // cut.
    const QString exact = QString(2047, QLatin1Char('y'));
    writeFile(iniPath(), cp1252(QStringLiteral("[BD]\nCAMBD=") + exact + QStringLiteral("\n")));
    QCOMPARE(ReadProfileString(iniPath(), QStringLiteral("BD"), QStringLiteral("CAMBD"), QString()), exact);
}

void TestSettings::unusableFilesGiveTheDefault_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // 64 KiB of random bytes from a fixed seed, so every run feeds the same data.
    QByteArray garbage(64 * 1024, '\0');
    QRandomGenerator rng(42);
    for (char &c : garbage)
        c = static_cast<char>(rng.bounded(256));
    // Every '[' is turned into '(' so no random line can open a section and the garbage alone must
    // give the default.
    garbage.replace('[', '(');
    QTest::newRow("binary garbage") << garbage << "LOCALHOST";
    // Garbage before the section does not stop the reader: NOMSER is still found after it.
    QTest::newRow("garbage then the section") << garbage + "\n[BD]\nNOMSER=srv\n" << "srv";
    // The explicit length of 16 keeps the embedded NUL and the bytes after it, which a plain C
    // string would drop. The NUL stays inside the returned value.
    QTest::newRow("NUL bytes in the line") << QByteArray("[BD]\nNOMSER=a\0b\n", 16) << QStringLiteral("a") + QChar(0) + "b";
    // A 1 MiB line is passed over, and the section after it is still read.
    QTest::newRow("1 MB line") << QByteArray(1024 * 1024, 'x') + "\n[BD]\nNOMSER=srv\n" << "srv";
    // A 1 MiB value is cut to the same 2047 characters as in longValueIsCut.
    QTest::newRow("1 MB value") << "[BD]\nNOMSER=" + QByteArray(1024 * 1024, 'v') + "\n"
                                << QString(2047, QLatin1Char('v'));
    // A section name 1 MiB long does not match "BD", so the default comes back.
    QTest::newRow("1 MB section name") << "[" + QByteArray(1024 * 1024, 'B') + "]\nNOMSER=x\n" << "LOCALHOST";
    QTest::newRow("empty file") << QByteArray() << "LOCALHOST";
    QTest::newRow("only a section") << QByteArray("[BD]") << "LOCALHOST";
    // The key sits on the second line, yet a file of more than 65 MiB as a whole gives only the
    // default.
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
    QTest::addColumn<QString>("content"); // empty: no kepo.ini at all
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("databasePath");
    QTest::addColumn<QString>("location");

    // A null QString, not an empty one, marks the row where no kepo.ini is written; the defaults
    // are then LOCALHOST and C:\KEPO\.
    QTest::newRow("no kepo.ini") << QString() << "LOCALHOST" << "C:\\KEPO\\" << "LOCALHOST:C:\\KEPO\\tov.gdb";
    QTest::newRow("defaults written out") << "[BD]\r\nNOMSER=LOCALHOST\r\nCAMBD=C:\\KEPO\\\r\n" << "LOCALHOST"
                                          << "C:\\KEPO\\" << "LOCALHOST:C:\\KEPO\\tov.gdb";
    // An empty NOMSER drops the "server:" prefix from the location entirely.
    QTest::newRow("NOMSER empty: local") << "[BD]\nNOMSER=\nCAMBD=C:\\KEPO\\\n" << "" << "C:\\KEPO\\"
                                         << "C:\\KEPO\\tov.gdb";
    // The path keeps its text as read, and only the built location gains the separator.
    QTest::newRow("CAMBD without separator") << "[BD]\nNOMSER=srv01\nCAMBD=D:\\Dados\n" << "srv01" << "D:\\Dados"
                                             << "srv01:D:\\Dados\\tov.gdb";
    QTest::newRow("CAMBD ending in slash") << "[BD]\nNOMSER=srv01\nCAMBD=/opt/db/\n" << "srv01" << "/opt/db/"
                                           << "srv01:/opt/db/tov.gdb";
    QTest::newRow("lower-case keys and section") << "[bd]\nnomser=srv01\ncambd=/opt/db/\n" << "srv01"
                                                 << "/opt/db/" << "srv01:/opt/db/tov.gdb";
    QTest::newRow("quoted values") << "[BD]\nNOMSER=\"srv01\"\nCAMBD='C:\\KEPO\\'\n" << "srv01" << "C:\\KEPO\\"
                                   << "srv01:C:\\KEPO\\tov.gdb";
    QTest::newRow("only NOMSER") << "[BD]\nNOMSER=srv02\n" << "srv02" << "C:\\KEPO\\" << "srv02:C:\\KEPO\\tov.gdb";
    // NOMSER under [GERAL] is ignored, so the server stays at its default while CAMBD is taken
    // from [BD].
    QTest::newRow("other sections ignored") << "[GERAL]\nNOMSER=x\n[BD]\nCAMBD=/srv/\n" << "LOCALHOST" << "/srv/"
                                            << "LOCALHOST:/srv/tov.gdb";
}

void TestSettings::loadSettings()
{
    QFETCH(QString, content);
    QFETCH(QString, serverName);
    QFETCH(QString, databasePath);
    QFETCH(QString, location);
    // isNull rather than isEmpty, so only the row built with QString() skips writing the file.
    if (!content.isNull())
        writeFile(iniPath(), cp1252(content));
    LoadSettings();
    QCOMPARE(ServerName, serverName);
    QCOMPARE(DatabasePath, databasePath);
    // Location is the server and ':' (only when the server is non-empty), then the path with a
    // trailing separator, then tov.gdb. For example, srv01 and D:\Dados give
    // srv01:D:\Dados\tov.gdb.
    QCOMPARE(BuildDatabaseLocation(ServerName, DatabasePath), location);
    // Read only: the file is left as it was.
    if (!content.isNull()) {
        // The bytes on disk must match what was written, so LoadSettings is shown not to rewrite
        // or normalise kepo.ini.
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), cp1252(content));
    } else {
        // When no kepo.ini existed, LoadSettings must not create one with the defaults.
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
    // The server is not trimmed: a single blank is non-empty and still gets the ':' prefix.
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
    // Only '\\' and '/' count as separators. A trailing blank or ':' gets a backslash appended,
    // and an empty text becomes a lone backslash.
    QTest::newRow("trailing blank not trimmed") << "C:\\KEPO " << "C:\\KEPO \\";
    QTest::newRow("other characters are not separators") << "C:\\KEPO:" << "C:\\KEPO:\\";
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
    SetWindowsDirectoryOverride(QString());
    // With no override the settings directory is /etc/kepo.
    QCOMPARE(GetWindowsDirectoryPath(), QStringLiteral("/etc/kepo"));
    SetWindowsDirectoryOverride(m_dir->path() + QStringLiteral("/win/"));
    // A trailing slash on the override is dropped, while a bare "/" is kept as the root.
    QCOMPARE(GetWindowsDirectoryPath(), m_dir->path() + QStringLiteral("/win"));
    SetWindowsDirectoryOverride(QStringLiteral("/"));
    QCOMPARE(GetWindowsDirectoryPath(), QStringLiteral("/"));
    // A relative directory is taken from the working directory at start, once.
    SetWindowsDirectoryOverride(QStringLiteral("relative/dir"));
    QCOMPARE(GetWindowsDirectoryPath(), QDir::currentPath() + QStringLiteral("/relative/dir"));
    // The program's own settings file is unificacao.ini inside that resolved directory.
    QCOMPARE(OwnSettingsFilePath(), QDir::currentPath() + QStringLiteral("/relative/dir/unificacao.ini"));

    SetLogDirectoryOverride(QString());
    // With no override, logs go to kepo/Log under the home directory; an override loses its
    // trailing slash as above.
    QCOMPARE(LogDirectoryPath(), QDir::homePath() + QStringLiteral("/kepo/Log"));
    SetLogDirectoryOverride(m_dir->path() + QStringLiteral("/Log/"));
    QCOMPARE(LogDirectoryPath(), m_dir->path() + QStringLiteral("/Log"));
}

void TestSettings::ownSettingsDefaults()
{
    // No unificacao.ini exists in the fresh directory, so every field here is a built-in default.
    const OwnSettings s = LoadOwnSettings();
    QCOMPARE(s.databaseUser, QStringLiteral("tov"));
    QCOMPARE(s.databasePassword, QString());
    // The defaults keep every hour, day and month below 256, distinct from each other.
    for (int h = 0; h <= 23; ++h)
        QVERIFY(h * s.hourMultiplier + s.hourAddend < 256);
    for (int d = 1; d <= 31; ++d)
        QVERIFY(d * s.dayMultiplier + s.dayAddend < 256);
    for (int m = 1; m <= 12; ++m)
        QVERIFY(m * s.monthMultiplier + s.monthAddend < 256);
    QVERIFY(s.hourMultiplier > 0 && s.dayMultiplier > 0 && s.monthMultiplier > 0);
    // Sorting compares the value as a set: ORDEM must hold D, H and M once each, in any order.
    QString order = s.joinOrder;
    std::sort(order.begin(), order.end());
    QCOMPARE(order, QStringLiteral("DHM"));
    // Likewise PERMUTACAO must use each digit 0 to 5 exactly once.
    QString permutation = s.startupPermutation;
    std::sort(permutation.begin(), permutation.end());
    QCOMPARE(permutation, QStringLiteral("012345"));
}

void TestSettings::ownSettingsRead()
{
    // Lower-case sections and keys, blanks around '=' and quoted values are all accepted. ORDEM
    // written as dmh comes back as DMH.
    writeFile(ownPath(), cp1252(QStringLiteral("[bd]\r\nusuario = KEPO\r\nsenha=\"segredo\"\r\n"
                                               "[suporte]\r\nmult_hora=10\r\nsoma_hora=25\r\nMULT_DIA=1\r\n"
                                               "SOMA_DIA=0\r\nMULT_MES=21\r\nSOMA_MES=3\r\nORDEM=dmh\r\n"
                                               "PERMUTACAO=543210\r\n")));
    const OwnSettings s = LoadOwnSettings();
    QCOMPARE(s.databaseUser, QStringLiteral("KEPO"));
    QCOMPARE(s.databasePassword, QStringLiteral("segredo"));
    QCOMPARE(s.hourMultiplier, 10);
    QCOMPARE(s.hourAddend, 25); // 23 * 10 + 25 = 255, the largest allowed
    QCOMPARE(s.dayMultiplier, 1);
    QCOMPARE(s.dayAddend, 0);
    // 12 * 21 + 3 = 255, the largest month value allowed.
    QCOMPARE(s.monthMultiplier, 21);
    QCOMPARE(s.monthAddend, 3);
    QCOMPARE(s.joinOrder, QStringLiteral("DMH"));
    QCOMPARE(s.startupPermutation, QStringLiteral("543210"));
}

void TestSettings::ownSettingsErrors_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("key");
    QTest::newRow("not a number") << "[SUPORTE]\nMULT_HORA=sete" << "[SUPORTE] MULT_HORA";
    QTest::newRow("empty number") << "[SUPORTE]\nSOMA_DIA=" << "[SUPORTE] SOMA_DIA";
    QTest::newRow("decimal") << "[SUPORTE]\nMULT_MES=1.5" << "[SUPORTE] MULT_MES";
    QTest::newRow("negative addend") << "[SUPORTE]\nSOMA_HORA=-1" << "[SUPORTE] SOMA_HORA";
    QTest::newRow("zero multiplier") << "[SUPORTE]\nMULT_DIA=0" << "[SUPORTE] MULT_DIA";
    // 23 * 10 + 26 = 256 goes past 255. The message names the multiplier key, although the addend
    // pushed it over.
    QTest::newRow("hour 23 past 255") << "[SUPORTE]\nMULT_HORA=10\nSOMA_HORA=26" << "[SUPORTE] MULT_HORA";
    // 31 * 9 + 0 = 279.
    QTest::newRow("day 31 past 255") << "[SUPORTE]\nMULT_DIA=9\nSOMA_DIA=0" << "[SUPORTE] MULT_DIA";
    // 12 * 21 + 4 = 256, one past the limit that ownSettingsRead reaches with 3.
    QTest::newRow("month 12 past 255") << "[SUPORTE]\nMULT_MES=21\nSOMA_MES=4" << "[SUPORTE] MULT_MES";
    QTest::newRow("order with a repeat") << "[SUPORTE]\nORDEM=HHM" << "[SUPORTE] ORDEM";
    QTest::newRow("order too long") << "[SUPORTE]\nORDEM=HDMH" << "[SUPORTE] ORDEM";
    QTest::newRow("order empty") << "[SUPORTE]\nORDEM=" << "[SUPORTE] ORDEM";
    QTest::newRow("permutation with a repeat") << "[SUPORTE]\nPERMUTACAO=012344" << "[SUPORTE] PERMUTACAO";
    QTest::newRow("permutation too long") << "[SUPORTE]\nPERMUTACAO=0123456" << "[SUPORTE] PERMUTACAO";
    QTest::newRow("permutation of letters") << "[SUPORTE]\nPERMUTACAO=ABCDEF" << "[SUPORTE] PERMUTACAO";
    // No section header here, so the line falls under the [BD] section that every file starts
    // with.
    QTest::newRow("empty user") << "USUARIO=" << "[BD] USUARIO";
}

void TestSettings::ownSettingsErrors()
{
    QFETCH(QString, lines);
    QFETCH(QString, key);
    // Each row's lines follow a [BD] section holding the password, so every message can be checked
    // for leaking it.
    writeFile(ownPath(), cp1252(QStringLiteral("[BD]\nSENHA=segredo\n") + lines + QStringLiteral("\n")));
    try {
        LoadOwnSettings();
        // Reached only when no exception was thrown; a row that loads cleanly fails here.
        QFAIL("no SettingsError");
    } catch (const SettingsError &e) {
        QVERIFY2(e.message().contains(ownPath()), qPrintable(e.message()));
        QVERIFY2(e.message().contains(key), qPrintable(e.message()));
        // The password is never shown, nor the value at fault: the file holds the
        // support-code secrets.
        QVERIFY(!e.message().contains(QStringLiteral("segredo")));
        // The text after the last '=' is the value at fault, for example "26" in the hour row.
        // Empty values such as "SOMA_DIA=" are skipped because "=" alone proves nothing.
        const QString badValue = lines.section(u'=', -1);
        if (!badValue.isEmpty())
            QVERIFY2(!e.message().contains(u'=' + badValue), qPrintable(e.message()));
        // The multiplication sign must not appear either, so the message shows no arithmetic built
        // from the values.
        QVERIFY2(!e.message().contains(u'\u00D7'), qPrintable(e.message()));
    }
}

void TestSettings::ownSettingsUnreadable()
{
    // A directory where the file should be: present but not readable as a file.
    QVERIFY(QDir().mkpath(ownPath()));
    // For the program's own settings a directory in the file's place is an error, not a fallback
    // to defaults.
    QVERIFY_THROWS_EXCEPTION(SettingsError, LoadOwnSettings());
    // kepo.ini in the same state only gives the defaults.
    QVERIFY(QDir().mkpath(iniPath()));
    // LoadSettings does not throw here, and the server comes back as the default LOCALHOST.
    LoadSettings();
    QCOMPARE(ServerName, QStringLiteral("LOCALHOST"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
