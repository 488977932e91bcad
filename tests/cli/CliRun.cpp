/*
 * Runs the real command-line program against a fixture database and captures what it leaves.
 * prepareCliDatabase writes the fixture's settings (database login plus the test secrets) and adds
 * an operator, and placeArguments points the program at that fixture. secretsInput builds standard
 * input from the current start-up code and an optional operator password. runCli writes that
 * input, closes it, and collects both outputs and the exit code. The code helpers first wait out a
 * full-hour boundary, so the code computed here matches the one the child computes moments later.
 */
#include "CliRun.h"

#include "engine/text/SupportCode.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

const QString CliTestSecrets = QStringLiteral("[SUPORTE]\r\n"
                                              "MULT_HORA=3\r\nSOMA_HORA=5\r\n"
                                              "MULT_DIA=2\r\nSOMA_DIA=40\r\n"
                                              "MULT_MES=9\r\nSOMA_MES=100\r\n"
                                              "ORDEM=DMH\r\nPERMUTACAO=543210\r\n");
const QString CliOperatorPassword = QStringLiteral("segredo");

QJsonObject CliResult::json() const
{
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

QString cliProgram()
{
    return QStringLiteral(UNIFICACAO_CLI);
}

QStringList placeArguments(const TestDatabase &db)
{
    return {QStringLiteral("--windows-dir"), db.settingsDir(), QStringLiteral("--log-dir"), db.logDir()};
}

void prepareCliDatabase(TestDatabase &db)
{
    db.writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n").arg(db.user(), db.password())
                        + CliTestSecrets);
    db.exec(QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (%1, 'CARLOS', '%2')")
                .arg(CliOperatorCode)
                .arg(CliOperatorPassword));
}

namespace {

void waitPastTheFullHour()
{
    const QTime now = QTime::currentTime();
    // From 59:50 onward it sleeps until half a second past the hour: at 59:53 that is (60 - 53) *
    // 1000 + 500 = 7500 ms.
    if (now.minute() == 59 && now.second() >= 50)
        QThread::msleep(static_cast<unsigned long>((60 - now.second()) * 1000 + 500));
}

} // namespace

QString currentStartupCode()
{
    waitPastTheFullHour();
    return ApplyStartupPermutation(BuildSupportCode());
}

QString currentSupervisorPassword()
{
    waitPastTheFullHour();
    return BuildSupportCode();
}

QByteArray secretsInput(const QString &password)
{
    QByteArray input = currentStartupCode().toUtf8() + '\n';
    // Only a null password is skipped; an empty one still adds an empty line.
    if (!password.isNull())
        input += password.toUtf8() + '\n';
    return input;
}

CliResult runCli(const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    CliResult result;
    QProcess process;
    process.start(cliProgram(), arguments);
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.err = QStringLiteral("timed out");
        return result;
    }
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
