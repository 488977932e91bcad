// Prints, for the people who support an installation, the two codes the program accepts right
// now: the start-up code (first line) and the supervisor password (second line). It reads the
// same settings file as the program, found the same way (--windows-dir DIR overrides the place),
// and warns on standard error when that file leaves the built-in secrets in force.

#include "Settings.h"
#include "engine/text/SupportCode.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

void printLine(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

void printError(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--windows-dir") && i + 1 < args.size()) {
            SetWindowsDirectoryOverride(args.at(++i));
        } else if (arg.startsWith(QLatin1String("--windows-dir="))) {
            SetWindowsDirectoryOverride(arg.mid(qsizetype(sizeof("--windows-dir=") - 1)));
        } else {
            printError(QStringLiteral("uso: support-code [--windows-dir DIR]"));
            return 2;
        }
    }

    try {
        // The built-in secrets can be read in the program's source: the codes still come out,
        // so that support can help, but whoever runs this learns the installation has none.
        if (LoadOwnSettings().builtInSupportSecrets)
            printError(QStringLiteral("Aviso: sem a seção [SUPORTE] em %1, valem os segredos de fábrica do "
                                      "programa, que qualquer um pode ler no código-fonte; defina os segredos "
                                      "desta instalação.")
                           .arg(QDir::toNativeSeparators(OwnSettingsFilePath())));
        // One build serves both lines, so the two always belong to the same hour.
        const QString code = BuildSupportCode();
        printLine(ApplyStartupPermutation(code));
        printLine(code);
    } catch (const SettingsError &e) {
        printError(e.message());
        return 1;
    }
    return 0;
}
