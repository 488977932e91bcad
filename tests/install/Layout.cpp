/*
 * Describes what an installation should hold and gives the install tests small helpers: the
 * prefix-relative file list it should contain, the files actually found under a directory, a
 * program run to its end with a timeout, and an environment without the variables that point at
 * the trees. ExpectedLayout and FilesUnder both return sorted, prefix-relative lists, so a test
 * can compare them directly.
 */
#include "Layout.h"

#include <QDirIterator>

#include <algorithm>

QString IconFile(int size)
{
    // %1 appears twice and a single arg fills both places, so size 48 gives
    // share/icons/hicolor/48x48/apps/unificacao.png.
    return QStringLiteral("share/icons/hicolor/%1x%1/apps/unificacao.png").arg(size);
}

QStringList ExpectedLayout()
{
    QStringList files = {
        QStringLiteral("bin/unificacao"),
        QStringLiteral("bin/unificacao-cli"),
        QStringLiteral("bin/unificacao-support-code"),
        QStringLiteral("share/applications/unificacao.desktop"),
        QStringLiteral("share/unificacao/fonts.conf"),
    };
    for (int size : IconSizes)
        files.append(IconFile(size));
    files.sort();
    return files;
}

QStringList FilesUnder(const QString &dir)
{
    QStringList files;
    // Hidden keeps dot files and System keeps entries such as dangling symbolic links, so no stray
    // file escapes the comparison; directories themselves are never listed.
    QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(dir).relativeFilePath(it.next()));
    files.sort();
    return files;
}

Finished RunToEnd(const QString &program, const QStringList &arguments, const QString &workingDir,
                  const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess p;
    p.setWorkingDirectory(workingDir);
    p.setProcessEnvironment(environment);
    p.start(program, arguments);
    Finished result;
    if (!p.waitForStarted(10000))
        return result;
    // On timeout the process is killed and reaped, and the default result (ended false, exitCode
    // -1, no output) is returned.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return result;
    }
    result.ended = p.exitStatus() == QProcess::NormalExit;
    result.exitCode = p.exitCode();
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    return result;
}

QProcessEnvironment SessionEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // FONTCONFIG_FILE is how the tests and scripts hand the source tree's font mapping to the
    // program; an installed program has to find its own. DESTDIR would move an installation.
    for (const char *name : {"FONTCONFIG_FILE", "DESTDIR"})
        env.remove(QString::fromLatin1(name));
    return env;
}
