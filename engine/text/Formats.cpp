// The process-wide date and time formats, the small formatter that reads them, and the clock.
//
// The patterns follow the host product's conventions: "m" is the month, except right after an
// hour ("hh:mm"), where it is the minutes; "n" is always the minutes. Separators such as '/'
// and ':' are written as they stand, so the texts do not depend on the system's locale.

#include "engine/text/Formats.h"

#include <utility>

QString ShortDateFormat = QStringLiteral("dd/mm/yy");
QString LongTimeFormat = QStringLiteral("hh:mm");

namespace {

std::function<QDateTime()> &clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QString number(int value, bool padded)
{
    return padded ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')) : QString::number(value);
}

/// Length of the run of the same letter (either case) starting at i.
qsizetype runLength(const QString &format, qsizetype i)
{
    const QChar letter = format.at(i).toLower();
    qsizetype n = 1;
    while (i + n < format.size() && format.at(i + n).toLower() == letter)
        ++n;
    return n;
}

} // namespace

QString FormatDateTime(const QString &format, const QDateTime &when)
{
    const QDate date = when.date();
    const QTime time = when.time();
    QString out;
    // The letter of the last pattern written: an 'm' that follows an hour means minutes,
    // whatever separators stand between them.
    QChar lastLetter;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i).toLower();
        if (c != u'd' && c != u'm' && c != u'y' && c != u'h' && c != u'n' && c != u's') {
            out += format.at(i);
            ++i;
            continue;
        }
        const qsizetype run = runLength(format, i);
        if (c == u'y') {
            // "yy" is the two-digit year; three or more letters give the full year.
            out += run <= 2 ? number(date.year() % 100, true) : QString::number(date.year());
            i += run;
            lastLetter = c;
            continue;
        }
        const bool padded = run >= 2;
        const qsizetype used = padded ? 2 : 1;
        QChar meaning = c;
        if (c == u'm' && lastLetter == u'h')
            meaning = u'n';
        switch (meaning.unicode()) {
        case u'd': out += number(date.day(), padded); break;
        case u'm': out += number(date.month(), padded); break;
        case u'h': out += number(time.hour(), padded); break;
        case u'n': out += number(time.minute(), padded); break;
        case u's': out += number(time.second(), padded); break;
        default: break;
        }
        i += used;
        lastLetter = meaning;
    }
    return out;
}

QString FormatDate(const QDate &d)
{
    return FormatDateTime(ShortDateFormat, QDateTime(d, QTime(0, 0)));
}

QString FormatTime(const QTime &t)
{
    return FormatDateTime(LongTimeFormat, QDateTime(QDate(2000, 1, 1), t));
}

QString RunTimeText(const QTime &t)
{
    return FormatDateTime(QStringLiteral("hh:mm:ss"), QDateTime(QDate(2000, 1, 1), t));
}

QDateTime Now()
{
    const auto &clock = clockFunction();
    return clock ? clock() : QDateTime::currentDateTime();
}

void SetClockForTesting(std::function<QDateTime()> clock)
{
    clockFunction() = std::move(clock);
}
