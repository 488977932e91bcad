#pragma once
// Running the real unificacao-cli on a fixture database: its arguments, what it reads on
// standard input (the secrets), and what it leaves on its outputs.

#include "TestDatabase.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

/// Secrets of the test installation, written with the database settings into unificacao.ini.
extern const QString CliTestSecrets;
/// Code and password of the operator the test data holds besides the seed's (code 5, "X").
constexpr int CliOperatorCode = 8;
extern const QString CliOperatorPassword;

/// What one run of the program left.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
    /// Standard output as a JSON object (empty when it is not one).
    QJsonObject json() const;
};

/// The program's path.
QString cliProgram();
/// --windows-dir and --log-dir of the fixture.
QStringList placeArguments(const TestDatabase &db);
/// Writes the settings with CliTestSecrets and adds the operator CliOperatorCode.
void prepareCliDatabase(TestDatabase &db);

/// The start-up code and the supervisor password of the current hour, from the fixture's
/// settings (the test's own overrides point at them). Waits out the last seconds before a full
/// hour, so that the program still gets the same codes.
QString currentStartupCode();
QString currentSupervisorPassword();

/// Runs the program to its end with the given standard input.
CliResult runCli(const QStringList &arguments, const QByteArray &input, int timeoutMs = 120000);
/// Standard input that opens the gate and, when a password is given, confirms the operator.
QByteArray secretsInput(const QString &password = QString());
