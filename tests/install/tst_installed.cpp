// The program installed from this build tree into a temporary prefix: exactly the expected
// files, programs that run from there without the source or build tree, the desktop entry and
// its icons, and the font mapping where the program looks for it.

#include "Layout.h"
#include "TestDatabase.h"
#include "XTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// programShowsTheSupportCodeDialog waits for a viewable window with GateTitle and fails if a
// window with ErrorTitle is viewable.
const QString GateTitle = QStringLiteral("Confirmação do usuário");
const QString ErrorTitle = QStringLiteral(".:: Unificação de Registros ::.");

/// Secrets of a test installation, so that the support codes differ from the built-in ones.
const char *const TestSecrets = "[SUPORTE]\r\n"
                                "MULT_HORA=3\r\nSOMA_HORA=5\r\n"
                                "MULT_DIA=2\r\nSOMA_DIA=40\r\n"
                                "MULT_MES=9\r\nSOMA_MES=100\r\n"
                                "ORDEM=DMH\r\nPERMUTACAO=543210\r\n";

/// The keys of the [Desktop Entry] group of a desktop file (UTF-8).
QMap<QString, QString> readDesktopEntry(const QString &path)
{
    // An unreadable file gives an empty map, so each later key check fails on its own with the
    // key's name.
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    // Lines before the first group header or inside any other group are ignored; a later duplicate
    // key overwrites the earlier one in the map.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
        } else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#'))) {
            // Only the first '=' splits, so a value that contains '=' is kept whole; spaces around
            // the key and the value are trimmed.
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1).trimmed());
        }
    }
    return keys;
}

/// Which of the logo's three colours a pixel is nearest to (transparent pixels are none).
QString logoColourAt(const QImage &image, QPointF designPoint)
{
    // The logo is designed on a 32 × 33 grid; a square icon holds it at full height, centred.
    const double scale = image.height() / 33.0;
    // For a 48-pixel icon the scale is 48/33 ≈ 1.455, the logo is about 46.5 pixels wide and left
    // ≈ 0.73, so design point (24, 16.5) lands on pixel (35, 24).
    const double left = (image.width() - 32 * scale) / 2;
    // int() truncates, picking the pixel that contains the scaled point.
    const QColor c = image.pixelColor(int(left + designPoint.x() * scale), int(designPoint.y() * scale));
    // Anything at most half opaque counts as background, so faint antialiased edges get no colour.
    if (c.alpha() < 128)
        return QStringLiteral("transparent");
    const QList<std::pair<QString, QColor>> palette = {{QStringLiteral("orange"), QColor(255, 129, 0)},
                                                       {QStringLiteral("white"), QColor(255, 255, 255)},
                                                       {QStringLiteral("navy"), QColor(0, 0, 128)}};
    QString nearest;
    int best = INT_MAX;
    // Nearest by squared RGB distance; the comparison is strict, so on a tie the earlier palette
    // entry wins.
    for (const auto &[name, colour] : palette) {
        const int dr = c.red() - colour.red(), dg = c.green() - colour.green(), db = c.blue() - colour.blue();
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

} // namespace

// Installs the build once into a temporary prefix in initTestCase, and every test then inspects or
// runs that same installation; both temporary directories live as long as the test object.
class TestInstalled : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void holdsExactlyTheLayout();
    void programsRunWithoutTheBuildTree_data();
    void programsRunWithoutTheBuildTree();
    void programsCarryNoPathIntoTheTrees_data();
    void programsCarryNoPathIntoTheTrees();
    void supportToolPrintsTheInstallationsCodes();
    void programShowsTheSupportCodeDialog();
    void fontMappingIsWhereTheProgramLooks();
    void desktopEntryKeys_data();
    void desktopEntryKeys();
    void desktopEntryStartsTheInstalledProgramWithItsIcon();
    void desktopEntryPassesTheValidator();
    void iconsShowTheLogo_data();
    void iconsShowTheLogo();

private:
    // Absolute path of a prefix-relative path such as bin/unificacao.
    QString installed(const QString &relative) const { return m_prefix->filePath(relative); }

    std::unique_ptr<QTemporaryDir> m_prefix;
    std::unique_ptr<QTemporaryDir> m_work; ///< the programs' working directory, far from the trees
};

void TestInstalled::initTestCase()
{
    m_prefix = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_prefix->isValid() && m_work->isValid());
    // cmake --install copies the already built tree into the prefix; the session environment
    // leaves no DESTDIR that could move the files away from it.
    const Finished install = RunToEnd(QStringLiteral(CMAKE_COMMAND),
                                      {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                       QStringLiteral("--prefix"), m_prefix->path()},
                                      m_work->path(), SessionEnvironment());
    // A failed install stops the whole test case, with the install output as the message.
    QVERIFY2(install.ended && install.exitCode == 0, (install.out + install.err).constData());
}

void TestInstalled::holdsExactlyTheLayout()
{
    // Exact equality of the sorted lists: one extra or one missing file fails the test.
    QCOMPARE(FilesUnder(m_prefix->path()), ExpectedLayout());
}

void TestInstalled::programsRunWithoutTheBuildTree_data()
{
    // Each row gives the program, its arguments, the exit code expected and a piece of text that
    // standard error must contain.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    // Without a display the program refuses its command line on standard error only.
    QTest::newRow("program") << "bin/unificacao" << QStringList{"--bogus"} << 2
                             << "Argumento desconhecido: --bogus";
    // For the support tool only the substring --windows-dir has to appear in standard error.
    QTest::newRow("support tool") << "bin/unificacao-support-code" << QStringList{"--bogus"} << 2
                                  << "--windows-dir";
    QTest::newRow("command-line tool") << "bin/unificacao-cli" << QStringList{"--bogus"} << 2
                                       << "opção desconhecida: --bogus";
}

void TestInstalled::programsRunWithoutTheBuildTree()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // Checks the executable bit first, so a file installed without it fails here rather than as a
    // program that did not start.
    QVERIFY(QFileInfo(installed(program)).isExecutable());
    QProcessEnvironment env = SessionEnvironment();
    // QT_QPA_PLATFORM goes too, so nothing the caller's session chose can hand the program a
    // display.
    for (const char *name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    const Finished run = RunToEnd(installed(program), arguments, m_work->path(), env);
    QVERIFY2(run.ended, qPrintable(program));
    QCOMPARE(run.exitCode, exitCode);
    // fromLocal8Bit decodes the accented texts as the program wrote them; the raw bytes become the
    // failure message.
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(error), run.err.constData());
}

void TestInstalled::programsCarryNoPathIntoTheTrees_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("program") << "bin/unificacao";
    QTest::newRow("support tool") << "bin/unificacao-support-code";
    QTest::newRow("command-line tool") << "bin/unificacao-cli";
}

void TestInstalled::programsCarryNoPathIntoTheTrees()
{
    // A library search path into the build tree would work here and break on every other
    // machine.
    QFETCH(QString, program);
    // A missing readelf fails the test instead of skipping it.
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    QVERIFY2(!readelf.isEmpty(), "readelf (package binutils) is not installed");
    const Finished run = RunToEnd(readelf, {QStringLiteral("-d"), installed(program)}, m_work->path());
    QVERIFY2(run.ended && run.exitCode == 0, run.err.constData());
    // Matches readelf -d lines such as '(RUNPATH) Library runpath: [$ORIGIN/../lib]' and captures
    // the bracketed list; entries tagged RPATH or RUNPATH are both checked.
    static const QRegularExpression searchPath(QStringLiteral(R"(\((?:RPATH|RUNPATH)\)[^\[]*\[([^\]]*)\])"));
    auto matches = searchPath.globalMatch(QString::fromLocal8Bit(run.out));
    while (matches.hasNext()) {
        const QString paths = matches.next().captured(1);
        // Every colon-separated entry is compared with both trees; a relative entry such as
        // $ORIGIN/../lib passes, since it starts with neither.
        for (const QString &path : paths.split(QLatin1Char(':'))) {
            for (const QString &tree : {QStringLiteral(BUILD_DIR), QStringLiteral(SOURCE_DIR)})
                QVERIFY2(!path.startsWith(tree), qPrintable(program + QStringLiteral(": ") + path));
        }
    }
}

void TestInstalled::supportToolPrintsTheInstallationsCodes()
{
    QTemporaryDir windows;
    QFile secrets(windows.filePath(QStringLiteral("unificacao.ini")));
    QVERIFY(secrets.open(QIODevice::WriteOnly));
    // The same secrets file serves both runs through --windows-dir.
    secrets.write(TestSecrets);
    secrets.close();
    const QStringList arguments = {QStringLiteral("--windows-dir"), windows.path()};
    // The codes change at the full hour: a second try settles a pair taken across it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The built tool runs with the caller's environment and the installed one with the
        // session's; for the same secrets both must print the same codes.
        const Finished fromBuild = RunToEnd(QStringLiteral(SUPPORT_CODE_TOOL), arguments, m_work->path());
        const Finished fromPrefix = RunToEnd(installed(QStringLiteral("bin/unificacao-support-code")), arguments,
                                             m_work->path(), SessionEnvironment());
        QVERIFY2(fromPrefix.ended && fromPrefix.exitCode == 0, fromPrefix.err.constData());
        // The installed tool must print exactly two newline-terminated lines.
        QCOMPARE(fromPrefix.out.count('\n'), 2);
        // Equal output ends the test; otherwise the loop tries once more, and two mismatches reach
        // QFAIL.
        if (fromPrefix.out == fromBuild.out)
            return;
    }
    QFAIL("the installed support tool prints other codes than the built one");
}

void TestInstalled::programShowsTheSupportCodeDialog()
{
    // Without a virtual display the test is skipped, not failed.
    VirtualDisplay display;
    if (!display.ok())
        QSKIP("Xvfb is not available");
    XClient x(display.name());
    QVERIFY(x.ok());
    TestDatabaseOptions options;
    // A fixture database with 20 persons; its settings directory and log directory are passed to
    // the program.
    options.persons = 20;
    TestDatabase db(options);
    // The session's environment: no font mapping handed over from the source tree.
    qunsetenv("FONTCONFIG_FILE");
    DisplayProcess program(display.name(), m_work->path());
    program.start(installed(QStringLiteral("bin/unificacao")),
                  {QStringLiteral("--windows-dir"), db.settingsDir(), QStringLiteral("--log-dir"), db.logDir()});
    // Waits up to 30 s for the window to become viewable, reporting the program's standard error
    // on timeout.
    QVERIFY2(waitFor([&] { return !x.viewableWithTitle(GateTitle).empty(); }, 30000),
             program.standardError().constData());
    // Checked only once the first window is up, so an error window shown alongside it still fails
    // the test.
    QVERIFY2(x.viewableWithTitle(ErrorTitle).empty(), program.standardError().constData());
}

void TestInstalled::fontMappingIsWhereTheProgramLooks()
{
    // The program looks beside itself, then in ../share/unificacao from its own directory.
    const QString beside = QDir(installed(QStringLiteral("bin"))).filePath(QStringLiteral("../share/unificacao/fonts.conf"));
    QFile installedFile(beside);
    QVERIFY2(installedFile.open(QIODevice::ReadOnly), qPrintable(beside));
    QFile source(QStringLiteral(SOURCE_DIR "/ui/fonts/fonts.conf"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The installed mapping must match the source's byte for byte.
    QCOMPARE(installedFile.readAll(), source.readAll());
}

void TestInstalled::desktopEntryKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Values are compared whole after trimming, so Categories has to keep its trailing semicolon.
    QTest::newRow("type") << "Type" << "Application";
    QTest::newRow("name") << "Name" << "Unificação de Registros";
    QTest::newRow("command") << "Exec" << "unificacao";
    QTest::newRow("icon") << "Icon" << "unificacao";
    QTest::newRow("categories") << "Categories" << "Office;Database;";
    QTest::newRow("no terminal") << "Terminal" << "false";
}

void TestInstalled::desktopEntryKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const auto keys = readDesktopEntry(installed(QStringLiteral("share/applications/unificacao.desktop")));
    // Presence is checked first, so a missing key is reported by name instead of as a mismatch
    // with an empty string.
    QVERIFY2(keys.contains(key), qPrintable(key));
    QCOMPARE(keys.value(key), value);
}

void TestInstalled::desktopEntryStartsTheInstalledProgramWithItsIcon()
{
    // A menu runs Exec through PATH and finds Icon by name in the icon theme: both names have
    // to be files of this installation.
    const auto keys = readDesktopEntry(installed(QStringLiteral("share/applications/unificacao.desktop")));
    // Only the first word of Exec names the command; any field code after a space is dropped.
    const QString command = keys.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + command)).isExecutable());
    for (int size : IconSizes) {
        // With Icon=unificacao and size 48 this is share/icons/hicolor/48x48/apps/unificacao.png,
        // the same file that IconFile names.
        const QString icon = QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(keys.value(QStringLiteral("Icon")));
        QVERIFY2(QFileInfo::exists(installed(icon)), qPrintable(icon));
    }
}

void TestInstalled::desktopEntryPassesTheValidator()
{
    // A missing validator fails the test instead of skipping it.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate (package desktop-file-utils) is not installed");
    const Finished run = RunToEnd(validator, {installed(QStringLiteral("share/applications/unificacao.desktop"))},
                                  m_work->path());
    QVERIFY(run.ended);
    // Hints count too: the entry is small enough to be spotless.
    QVERIFY2(run.exitCode == 0 && run.out.isEmpty() && run.err.isEmpty(), (run.out + run.err).constData());
}

void TestInstalled::iconsShowTheLogo_data()
{
    QTest::addColumn<int>("size");
    // One row per installed size, named like 48x48.
    for (int size : IconSizes)
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstalled::iconsShowTheLogo()
{
    QFETCH(int, size);
    const QImage icon(installed(IconFile(size)));
    QVERIFY2(!icon.isNull(), qPrintable(IconFile(size)));
    // The image must be exactly size by size, the square icon that logoColourAt's centring
    // assumes.
    QCOMPARE(icon.size(), QSize(size, size));
    // Design point (0, 0) lies outside the logo; the other three sample the middle row at x 5, 10
    // and 24 and expect the three colours from left to right.
    QCOMPARE(logoColourAt(icon, {0, 0}), QStringLiteral("transparent"));
    QCOMPARE(logoColourAt(icon, {5, 16.5}), QStringLiteral("orange"));
    QCOMPARE(logoColourAt(icon, {10, 16.5}), QStringLiteral("white"));
    QCOMPARE(logoColourAt(icon, {24, 16.5}), QStringLiteral("navy"));
}

// QTEST_GUILESS_MAIN makes a QCoreApplication: the test opens no windows itself, only the programs
// it starts do.
QTEST_GUILESS_MAIN(TestInstalled)
#include "tst_installed.moc"
