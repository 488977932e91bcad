#include "engine/text/SupportCode.h"

#include "engine/text/Formats.h"
#include "Settings.h"

#include <stdexcept>

namespace {

/// The error text names the file only: the secrets it holds never appear in a message.
[[noreturn]] void unusableSettings()
{
    throw SettingsError(QStringLiteral("As configurações de suporte de %1 não podem ser usadas.")
                            .arg(OwnSettingsFilePath()));
}

/// One value of the code through its own scaling, as two upper-case hexadecimal digits.
QString scaledGroup(int value, int multiplier, int addend)
{
    const long long scaled = static_cast<long long>(value) * multiplier + addend;
    // Two hex digits hold 0..255 only; a larger or negative value would make a code of another
    // length that no one could type.
    if (scaled < 0 || scaled > 255)
        unusableSettings();
    return QStringLiteral("%1").arg(static_cast<int>(scaled), 2, 16, QLatin1Char('0')).toUpper();
}

/// The integer value of two characters of a formatted date or time (taken by position, so the
/// separators of the format do not matter).
int valueAt(const QString &text, qsizetype position)
{
    return text.mid(position, 2).toInt();
}

/// Whether candidate holds each character of letters exactly once and nothing else.
bool isPermutationOf(const QString &candidate, const QString &letters)
{
    if (candidate.size() != letters.size())
        return false;
    for (const QChar c : letters)
        if (candidate.count(c) != 1)
            return false;
    return true;
}

} // namespace

QString BuildSupportCode()
{
    ShortDateFormat = QStringLiteral("dd/mm/yy");
    LongTimeFormat = QStringLiteral("hh:mm");

    const OwnSettings settings = LoadOwnSettings();
    if (!isPermutationOf(settings.joinOrder, QStringLiteral("HDM")))
        unusableSettings();

    // Each value reads the clock again, by character position of its formatted text. A call that
    // straddles a full hour may mix two hours; the code is then refused like any wrong one.
    const int hour = valueAt(FormatDateTime(LongTimeFormat, Now()), 0);
    const int day = valueAt(FormatDateTime(ShortDateFormat, Now()), 0);
    const int month = valueAt(FormatDateTime(ShortDateFormat, Now()), 3);

    const QString hourGroup = scaledGroup(hour, settings.hourMultiplier, settings.hourAddend);
    const QString dayGroup = scaledGroup(day, settings.dayMultiplier, settings.dayAddend);
    const QString monthGroup = scaledGroup(month, settings.monthMultiplier, settings.monthAddend);

    QString code;
    for (const QChar part : settings.joinOrder) {
        if (part == QLatin1Char('H'))
            code += hourGroup;
        else if (part == QLatin1Char('D'))
            code += dayGroup;
        else
            code += monthGroup;
    }
    return code;
}

QString ApplyStartupPermutation(const QString &code)
{
    const OwnSettings settings = LoadOwnSettings();
    if (!isPermutationOf(settings.startupPermutation, QStringLiteral("012345")))
        unusableSettings();
    if (code.size() != 6)
        throw std::invalid_argument("a support code has six characters");

    QString permuted;
    for (const QChar position : settings.startupPermutation)
        permuted += code.at(position.digitValue());
    return permuted;
}
