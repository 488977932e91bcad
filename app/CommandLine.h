#pragma once
// The program's command line: only the places of its files on hosts without a Windows directory.

#include <QString>
#include <QStringList>

/// The parsed command line, or the reason it was refused.
struct CommandLine {
    bool ok = true;
    QString windowsDir; ///< --windows-dir DIR: where kepo.ini and unificacao.ini are read
    QString logDir;     ///< --log-dir DIR: where the report files go
    QString error;      ///< what was wrong, for the user
};

/// Parses the arguments after the program name: "--windows-dir DIR", "--log-dir DIR" (also in
/// the "--option=DIR" form), each at most once; anything else is refused.
CommandLine ParseCommandLine(const QStringList &arguments);

/// One line telling how the program is called.
QString CommandLineUsage();
