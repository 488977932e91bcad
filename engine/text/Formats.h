#pragma once
// The process-wide date and time formats, the formatter that reads them, and the clock every
// date and time of the program comes from. Pure text and time: no database.

#include <QDateTime>
#include <QString>

#include <functional>

/// Short date format ("dd/mm/yy") and long time format ("hh:mm" or "hh:mm:ss").
extern QString ShortDateFormat;
extern QString LongTimeFormat;
/// Formats a date/time with the patterns d, dd, m, mm (minutes right after h/hh), yy, yyyy,
/// h, hh, n, nn, s, ss; '/' and ':' are written as themselves.
QString FormatDateTime(const QString &format, const QDateTime &when);
QString FormatDate(const QDate &d);  ///< with ShortDateFormat
QString FormatTime(const QTime &t);  ///< with LongTimeFormat
/// The time of day of a unification or an undo, always "hh:mm:ss", whatever LongTimeFormat holds:
/// the history list, the reports and the command line show a run's time one way, and two runs
/// of the same minute stay apart.
QString RunTimeText(const QTime &t);

/// The clock every date and time of the program comes from; tests may replace it.
QDateTime Now();
void SetClockForTesting(std::function<QDateTime()> clock); ///< empty function restores the real clock
