// The support code: its groups, its joining order and start-up permutation from the settings
// file, its dependence on the clock, the date and time formats it leaves, and the support tool.

#include "engine/text/Formats.h"
#include "Settings.h"
#include "engine/text/SupportCode.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

/// Secrets of a test installation: hour*3+5, day*2+40, month*9+100, joined day-month-hour,
/// and the start-up permutation that reverses the code.
const char *const TestSecrets = "[SUPORTE]\r\n"
                                "MULT_HORA=3\r\nSOMA_HORA=5\r\n"
                                "MULT_DIA=2\r\nSOMA_DIA=40\r\n"
                                "MULT_MES=9\r\nSOMA_MES=100\r\n"
                                "ORDEM=DMH\r\nPERMUTACAO=543210\r\n";

} // namespace

class TestSupportCode : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void codeFollowsTheClockAndTheSecrets_data();
    void codeFollowsTheClockAndTheSecrets();
    void codeChangesAtTheFullHourAndAtMidnight_data();
    void codeChangesAtTheFullHourAndAtMidnight();
    void buildingSetsTheDateAndTimeFormats();
    void missingSettingsFileGivesAWorkingCode();
    void toolPrintsStartupCodeThenSupervisorPassword();
    void toolWarnsWhenTheBuiltInSecretsAreUsed_data();
    void toolWarnsWhenTheBuiltInSecretsAreUsed();
    void toolRefusesUnusableSettingsWithoutPrintingACode_data();
    void toolRefusesUnusableSettingsWithoutPrintingACode();

private:
    void setClock(const QDateTime &when)
    {
        SetClockForTesting([when] { return when; });
    }
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("unificacao.ini")); }
    /// Runs the support tool on the test installation.
    struct ToolRun {
        int exitCode = -1;
        QString out;
        QString err;
    };
    ToolRun runTool();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSupportCode::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QFile file(m_dir->filePath(QStringLiteral("unificacao.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(TestSecrets);
    file.close();
    SetWindowsDirectoryOverride(m_dir->path());
}

void TestSupportCode::cleanup()
{
    SetClockForTesting({});
    SetWindowsDirectoryOverride(QString());
    m_dir.reset();
}

void TestSupportCode::codeFollowsTheClockAndTheSecrets_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("startupCode");

    // 07/03 09:15 -> day 7*2+40 = 0x36, month 3*9+100 = 0x7F, hour 9*3+5 = 0x20.
    QTest::newRow("morning") << QDateTime(QDate(2024, 3, 7), QTime(9, 15, 42)) << "367F20" << "02F763";
    // 31/12 23:59 -> 0x66, 0xD0, 0x4A: the largest values of each group.
    QTest::newRow("last minute of the year")
        << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)) << "66D04A" << "A40D66";
    // 01/01 00:00 -> 0x2A, 0x6D, 0x05: a leading zero digit is kept.
    QTest::newRow("first minute of the year")
        << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << "2A6D05" << "50D6A2";
    // Minutes and seconds play no part: 10:00:00 and 10:59:59 share their code.
    QTest::newRow("full hour") << QDateTime(QDate(2025, 10, 20), QTime(10, 0, 0)) << "50BE23" << "32EB05";
    QTest::newRow("end of that hour") << QDateTime(QDate(2025, 10, 20), QTime(10, 59, 59)) << "50BE23"
                                      << "32EB05";
}

void TestSupportCode::codeFollowsTheClockAndTheSecrets()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, code);
    QFETCH(QString, startupCode);

    setClock(when);
    const QString built = BuildSupportCode();
    QCOMPARE(built, code);
    QCOMPARE(ApplyStartupPermutation(built), startupCode);
}

void TestSupportCode::codeChangesAtTheFullHourAndAtMidnight_data()
{
    QTest::addColumn<QDateTime>("before");
    QTest::addColumn<QDateTime>("after");

    QTest::newRow("full hour") << QDateTime(QDate(2024, 5, 14), QTime(13, 59, 59))
                               << QDateTime(QDate(2024, 5, 14), QTime(14, 0, 0));
    QTest::newRow("midnight") << QDateTime(QDate(2024, 5, 14), QTime(23, 59, 59))
                              << QDateTime(QDate(2024, 5, 15), QTime(0, 0, 0));
    QTest::newRow("midnight at a month's end") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))
                                               << QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0));
}

void TestSupportCode::codeChangesAtTheFullHourAndAtMidnight()
{
    QFETCH(QDateTime, before);
    QFETCH(QDateTime, after);

    setClock(before);
    const QString codeBefore = BuildSupportCode();
    setClock(before.addSecs(-3599));
    QCOMPARE(BuildSupportCode(), codeBefore); // the same hour keeps the code
    setClock(after);
    const QString codeAfter = BuildSupportCode();
    QVERIFY(codeAfter != codeBefore);
    QVERIFY(ApplyStartupPermutation(codeAfter) != ApplyStartupPermutation(codeBefore));
}

void TestSupportCode::buildingSetsTheDateAndTimeFormats()
{
    // A unification leaves seconds in the time format; the support code takes them away again.
    ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    LongTimeFormat = QStringLiteral("hh:mm:ss");
    setClock(QDateTime(QDate(2024, 3, 7), QTime(9, 15, 42)));

    QCOMPARE(BuildSupportCode(), QStringLiteral("367F20"));
    QCOMPARE(ShortDateFormat, QStringLiteral("dd/mm/yy"));
    QCOMPARE(LongTimeFormat, QStringLiteral("hh:mm"));
    QCOMPARE(FormatTime(QTime(9, 15, 42)), QStringLiteral("09:15"));
}

void TestSupportCode::missingSettingsFileGivesAWorkingCode()
{
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("unificacao.ini"))));
    setClock(QDateTime(QDate(2024, 12, 31), QTime(23, 30, 0)));

    const QString code = BuildSupportCode();
    QCOMPARE(code.size(), 6);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{6}$")).match(code).hasMatch(), "six hex digits");
    QString sortedCode = code;
    QString sortedStartup = ApplyStartupPermutation(code);
    std::sort(sortedCode.begin(), sortedCode.end());
    std::sort(sortedStartup.begin(), sortedStartup.end());
    QCOMPARE(sortedStartup, sortedCode); // a rearrangement of the same six characters
}

void TestSupportCode::toolPrintsStartupCodeThenSupervisorPassword()
{
    // The tool reads the real clock: build the expected pair around its run, so that a run
    // across a full hour still matches one of them.
    SetClockForTesting({});
    const QString codeBefore = BuildSupportCode();

    QProcess tool;
    tool.start(QStringLiteral(SUPPORT_CODE_TOOL), {QStringLiteral("--windows-dir"), m_dir->path()});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    const QString codeAfter = BuildSupportCode();

    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    const QStringList expectedBefore{ApplyStartupPermutation(codeBefore), codeBefore, QString()};
    const QStringList expectedAfter{ApplyStartupPermutation(codeAfter), codeAfter, QString()};
    const QStringList lines = out.split(QLatin1Char('\n'));
    QVERIFY2(lines == expectedBefore || lines == expectedAfter, qPrintable(out));
    QVERIFY(tool.readAllStandardError().isEmpty());
}

TestSupportCode::ToolRun TestSupportCode::runTool()
{
    QProcess tool;
    tool.start(QStringLiteral(SUPPORT_CODE_TOOL), {QStringLiteral("--windows-dir"), m_dir->path()});
    ToolRun run;
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    run.out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(tool.readAllStandardError());
    return run;
}

void TestSupportCode::toolWarnsWhenTheBuiltInSecretsAreUsed_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no settings file
    QTest::newRow("no settings file") << QByteArray();
    QTest::newRow("no [SUPORTE] section") << QByteArray("[BD]\r\nUSUARIO=tov\r\nSENHA=Segredo9\r\n");
}

void TestSupportCode::toolWarnsWhenTheBuiltInSecretsAreUsed()
{
    // The built-in secrets can be read in the program's source by anyone: the codes still come
    // out, so that support can help, but the installation is told to set its own.
    QFETCH(QByteArray, content);
    QVERIFY(QFile::remove(settingsPath()));
    if (!content.isEmpty()) {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const ToolRun run = runTool();
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{6}\n[0-9A-F]{6}\n$")).match(run.out).hasMatch(),
             qPrintable(run.out));
    QVERIFY2(run.err.contains(QStringLiteral("[SUPORTE]")) && run.err.contains(settingsPath()), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("Segredo9")), qPrintable(run.err));
}

void TestSupportCode::toolRefusesUnusableSettingsWithoutPrintingACode_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a dangling symbolic link
    QTest::addColumn<QString>("named");
    const QByteArray secrets = TestSecrets;
    QTest::newRow("order with a repeat") << QByteArray(secrets).replace("ORDEM=DMH", "ORDEM=HHM") << "ORDEM";
    QTest::newRow("a key missing") << QByteArray(secrets).replace("SOMA_MES=100\r\n", "") << "SOMA_MES";
    QTest::newRow("a misspelled key") << QByteArray(secrets).replace("MULT_DIA", "MULT_DAY") << "MULT_DAY";
    QTest::newRow("only one key") << QByteArray("[SUPORTE]\r\nORDEM=MHD\r\n") << "MULT_HORA";
    QTest::newRow("a dangling symbolic link") << QByteArray() << "unificacao.ini";
}

void TestSupportCode::toolRefusesUnusableSettingsWithoutPrintingACode()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    QVERIFY(QFile::remove(settingsPath()));
    if (content.isEmpty()) {
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone.ini")), settingsPath()));
    } else {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const ToolRun run = runTool();
    QVERIFY(run.exitCode != 0 && run.exitCode != -1);
    QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    QVERIFY2(run.err.contains(settingsPath()) && run.err.contains(named), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestSupportCode)
#include "tst_supportcode.moc"
