/*
 * Maps command-line kind names to record kinds by position, and turns the unify-run arguments into
 * RunOptions. Options may come in any order; only after the loop are they checked for fitting
 * together: --settle-only needs nothing else, and otherwise a kind and exactly one way of naming
 * the records are required. On any mistake nothing is returned and error holds the reason.
 */
#include "RunOptions.h"

namespace {

/// The command-line names in the chooser's order.
const QStringList &runKindNames()
{
    // The position in this list is the chooser's choice number: findRecordKind passes the index to
    // KindOfChoice, and runKindName reads it back from kind.choice.
    static const QStringList names = {QStringLiteral("persons"),       QStringLiteral("companies"),
                                      QStringLiteral("media"),         QStringLiteral("nationalities"),
                                      QStringLiteral("products"),      QStringLiteral("professions")};
    return names;
}

} // namespace

const KindOfRecord *findRecordKind(const QString &name)
{
    // An unknown name gives index -1, which is passed on to KindOfChoice as it is.
    return KindOfChoice(static_cast<int>(runKindNames().indexOf(name)));
}

QString runKindName(const KindOfRecord &kind)
{
    // A choice outside the six positions gives an empty name.
    return runKindNames().value(kind.choice);
}

QString runUsage()
{
    // The exit codes listed here are the ones unify-run's main returns: 0, 1, 2 and 4.
    return QStringLiteral(
        "usage: unify-run --kind KIND [--windows-dir DIR] [--log-dir DIR]\n"
        "                 (--principal-key KEY --duplicate-key KEY [--duplicate-key KEY ...]\n"
        "                  | --principal CODE (--duplicates CODE[,CODE...] | --any-duplicates N))\n"
        "                 [--operator-code CODE] [--operator-name NAME] [--progress]\n"
        "                 [--pause-at before-commit|after-commit]\n"
        "       unify-run --settle-only [--windows-dir DIR] [--log-dir DIR]\n"
        "KIND: persons, companies, media, nationalities, products, professions\n"
        "Exit code: 0 unified, 1 failed (nothing unified), 2 bad arguments, 4 unknown: the\n"
        "commit failed on its way and the history could not be read to tell whether it landed;\n"
        "the report stays pending until the next start (or --settle-only) settles it.\n");
}

namespace {

bool parseCode(const QString &text, qint64 &value)
{
    bool ok = false;
    // value becomes 0 when the text is not a 64-bit integer; callers check the result first.
    value = text.toLongLong(&ok);
    return ok;
}

} // namespace

std::optional<RunOptions> parseRunOptions(const QStringList &arguments, QString &error)
{
    RunOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // These two flags take no value and are handled before the value check.
        if (a == QLatin1String("--progress")) {
            options.progress = true;
            continue;
        }
        if (a == QLatin1String("--settle-only")) {
            options.settleOnly = true;
            continue;
        }
        // Every other argument needs a value, even an unknown one, so a trailing unknown option is
        // reported as "unknown option or missing value".
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("unknown option or missing value: %1").arg(a);
            return std::nullopt;
        }
        // The next argument is taken whatever it is, so "--kind --progress" reads "--progress" as
        // a kind name and fails there.
        const QString value = arguments[++i];
        if (a == QLatin1String("--windows-dir")) {
            options.windowsDir = value;
        } else if (a == QLatin1String("--log-dir")) {
            options.logDir = value;
        } else if (a == QLatin1String("--kind")) {
            options.kind = findRecordKind(value);
            if (!options.kind) {
                error = QStringLiteral("unknown kind: %1").arg(value);
                return std::nullopt;
            }
        } else if (a == QLatin1String("--principal-key")) {
            options.principalKey = value;
        } else if (a == QLatin1String("--duplicate-key")) {
            // Repeated --duplicate-key options accumulate; a repeated single-valued option keeps
            // its last value.
            options.duplicateKeys << value;
        } else if (a == QLatin1String("--principal")) {
            qint64 code = 0;
            if (!parseCode(value, code)) {
                error = QStringLiteral("not a code: %1").arg(value);
                return std::nullopt;
            }
            options.principalCode = code;
        } else if (a == QLatin1String("--duplicates")) {
            // Empty pieces are skipped, so "7,,9," gives 7 and 9; one piece that is not a code
            // rejects the whole command line.
            for (const QString &piece : value.split(u',', Qt::SkipEmptyParts)) {
                qint64 code = 0;
                if (!parseCode(piece, code)) {
                    error = QStringLiteral("not a code: %1").arg(piece);
                    return std::nullopt;
                }
                options.duplicateCodes << code;
            }
        } else if (a == QLatin1String("--any-duplicates")) {
            bool ok = false;
            // 0 means "not given", so only positive counts are accepted.
            options.anyDuplicates = value.toInt(&ok);
            if (!ok || options.anyDuplicates < 1) {
                error = QStringLiteral("not a positive number: %1").arg(value);
                return std::nullopt;
            }
        } else if (a == QLatin1String("--pause-at")) {
            if (value != QLatin1String("before-commit") && value != QLatin1String("after-commit")) {
                error = QStringLiteral("not a place to pause at: %1").arg(value);
                return std::nullopt;
            }
            options.pauseAt = value;
        } else if (a == QLatin1String("--operator-code")) {
            options.operatorCode = value;
        } else if (a == QLatin1String("--operator-name")) {
            options.operatorName = value;
        } else {
            error = QStringLiteral("unknown option: %1").arg(a);
            return std::nullopt;
        }
    }
    // --settle-only skips every later check, even the one for --kind.
    if (options.settleOnly)
        return options;
    if (!options.kind) {
        error = QStringLiteral("--kind is required");
        return std::nullopt;
    }
    // Keys and codes are two ways of naming the records; both at once (say --principal 3 with
    // --duplicate-key K) or neither is an error.
    const bool byKey = !options.principalKey.isEmpty() || !options.duplicateKeys.isEmpty();
    const bool byCode = options.principalCode.has_value();
    if (byKey == byCode) {
        error = QStringLiteral("give either --principal-key with --duplicate-key, or --principal with --duplicates or --any-duplicates");
        return std::nullopt;
    }
    // With codes, an empty list together with a count of 0 is rejected, and so are a list and a
    // count together.
    if (byCode && options.duplicateCodes.isEmpty() == (options.anyDuplicates == 0)) {
        error = QStringLiteral("--principal needs exactly one of --duplicates and --any-duplicates");
        return std::nullopt;
    }
    return options;
}
