// The support code: its groups, its joining order and start-up permutation from the settings
// file, its dependence on the clock, the date and time formats it leaves, and the support tool.

#include "Funcoes.h"
#include "Settings.h"
#include "SupportCode.h"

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
    void toolRefusesUnusableSettingsWithoutPrintingACode();

private:
    void setClock(const QDateTime &when)
    {
        SetClockForTesting([when] { return when; });
    }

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

void TestSupportCode::toolRefusesUnusableSettingsWithoutPrintingACode()
{
    QFile file(m_dir->filePath(QStringLiteral("unificacao.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[SUPORTE]\r\nORDEM=HHM\r\n");
    file.close();

    QProcess tool;
    tool.start(QStringLiteral(SUPPORT_CODE_TOOL), {QStringLiteral("--windows-dir"), m_dir->path()});
    QVERIFY(tool.waitForFinished(10000));
    QVERIFY(tool.exitCode() != 0);
    QVERIFY(tool.readAllStandardOutput().isEmpty());
    QVERIFY(!tool.readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(TestSupportCode)
#include "tst_supportcode.moc"
