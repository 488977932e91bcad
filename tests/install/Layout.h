#pragma once
// What an installation of the program holds, and small helpers to look at one. The layout is a
// contract with the desktops (menu entry, icon theme) and with the program itself, which looks
// for its font mapping at <its own directory>/../share/unificacao/fonts.conf.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

/// The icon sizes installed into the hicolor theme, in pixels.
inline const QList<int> IconSizes = {16, 24, 32, 48, 64, 128, 256};

/// The installed file of the icon of one size, relative to the prefix.
QString IconFile(int size);

/// Every file an installation holds, relative to its prefix, sorted.
QStringList ExpectedLayout();

/// Every file below dir (symbolic links included), relative to it, sorted.
QStringList FilesUnder(const QString &dir);

/// A program run to its end.
struct Finished {
    bool ended = false; ///< false when it did not start or end in time
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

/// Runs a program in a working directory and waits for it.
Finished RunToEnd(const QString &program, const QStringList &arguments, const QString &workingDir,
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                  int timeoutMs = 120000);

/// The environment of a user's session: none of the variables by which a build or a test
/// points the programs at the source tree.
QProcessEnvironment SessionEnvironment();
