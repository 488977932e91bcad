/*
 * Turns the program's own arguments into a CommandLine, accepting only --windows-dir and
 * --log-dir, each followed by a separate argument or joined to its value with '='. The first bad
 * argument ends the parse: ok becomes false, error holds the reason, and later arguments are not
 * read.
 */
#include "CommandLine.h"

QString CommandLineUsage()
{
    return QStringLiteral("Uso: unificacao [--windows-dir DIRETÓRIO] [--log-dir DIRETÓRIO]");
}

CommandLine ParseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    // Returns a copy of result marked as refused, so each caller can stop the loop at once.
    auto refuse = [&result](const QString &why) {
        result.ok = false;
        result.error = why;
        return result;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        QString name = arg;
        QString value;
        bool hasValue = false;
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        // Example: "--log-dir=/tmp" splits into "--log-dir" and "/tmp". An argument without a
        // leading "--" keeps its '=' and is refused as unknown.
        if (arg.startsWith(QLatin1String("--")) && equals > 0) {
            name = arg.left(equals);
            value = arg.mid(equals + 1);
            hasValue = true;
        }
        QString *target = nullptr;
        if (name == QLatin1String("--windows-dir"))
            target = &result.windowsDir;
        else if (name == QLatin1String("--log-dir"))
            target = &result.logDir;
        else
            return refuse(QStringLiteral("Argumento desconhecido: %1").arg(arg));
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return refuse(QStringLiteral("Falta o diretório depois de %1").arg(name));
            // Takes the next argument whatever it is, so "--log-dir --windows-dir" uses
            // "--windows-dir" as the directory.
            value = arguments[++i];
        }
        if (value.isEmpty())
            return refuse(QStringLiteral("Diretório vazio em %1").arg(name));
        // Empty values are refused just above, so a non-empty target can only mean the option was
        // already given.
        if (!target->isEmpty())
            return refuse(QStringLiteral("%1 foi dado mais de uma vez").arg(name));
        *target = value;
    }
    return result;
}
