/*
 * Collects measured figures into a text table and supplies the helpers the figures are measured
 * with: wall-clock timing, medians, heap and resident-memory readings, and isql-fb runs. Each
 * figure is added with its own time and a baseline, or skipped with a reason; text() then prints
 * the figures as table rows, followed by the skipped lines. An isql-fb script is bracketed by two
 * server clock readings, so that its inner time leaves out the program's start and its attachment.
 */
#include "Harness.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <cmath>

void FigureTable::add(const Figure &figure)
{
    m_figures << figure;
}

void FigureTable::skip(const QString &name, int size, const QString &why)
{
    // A size of zero leaves out the persons part, e.g. "- X: not measured (why)".
    m_skipped << QStringLiteral("- %1%2: not measured (%3)")
                     .arg(name, size ? QStringLiteral(", %1 persons").arg(size) : QString(), why);
}

namespace {

QString number(double value, const QString &unit)
{
    // Megabytes always get one decimal; other units get fewer decimals as values grow: 123.4 gives
    // "123 ms", 12.34 gives "12.3 ms", 1.234 gives "1.23 ms".
    if (unit == QLatin1String("MB"))
        return QStringLiteral("%1 MB").arg(value, 0, 'f', 1);
    if (value >= 100)
        return QStringLiteral("%1 %2").arg(value, 0, 'f', 0).arg(unit);
    return QStringLiteral("%1 %2").arg(value, 0, 'f', value >= 10 ? 1 : 2).arg(unit);
}

QString withThousands(int n)
{
    QString digits = QString::number(n);
    // Commas are inserted from the right, every three digits: 1234567 becomes "1234,567" and then
    // "1,234,567".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits;
}

} // namespace

QString FigureTable::text() const
{
    QStringList lines;
    lines << QStringLiteral("| Figure | Persons | Ours | Baseline | Ratio | Baseline is |")
          << QStringLiteral("|---|---:|---:|---:|---:|---|");
    for (const Figure &f : m_figures) {
        // A baseline of zero or less has no ratio and shows "-".
        const QString ratio = f.baseline > 0 ? QStringLiteral("%1").arg(f.ours / f.baseline, 0, 'f', 2) : QStringLiteral("-");
        QString name = f.name;
        if (!f.note.isEmpty())
            name += QStringLiteral(" (") + f.note + u')';
        lines << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                     .arg(name, f.size ? withThousands(f.size) : QStringLiteral("-"), number(f.ours, f.unit),
                          number(f.baseline, f.unit), ratio, f.baselineName);
    }
    // Skipped figures follow the table after one empty line.
    if (!m_skipped.isEmpty())
        lines << QString() << m_skipped;
    return lines.join(u'\n');
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    // An even count averages the two middle values: 1, 2, 3, 4 gives 2.5. An empty list gives 0.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double medianMs(int repeat, const std::function<double()> &measure)
{
    QList<double> values;
    // A repeat below one still measures once.
    for (int i = 0; i < std::max(1, repeat); ++i)
        values << measure();
    return median(values);
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // Bytes in allocated heap chunks plus bytes in blocks mapped separately by malloc.
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

namespace {

qint64 statusKilobytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

qint64 residentBytes()
{
    return statusKilobytes("VmRSS") * 1024;
}

qint64 peakResidentBytes()
{
    return statusKilobytes("VmHWM") * 1024;
}

void resetPeakResident()
{
    // Writing 5 resets the process's peak resident size to its current one.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

namespace {
QString &isqlProgramName()
{
    // The program name is a function-local static, so setIsqlProgram changes it for every later
    // run.
    static QString name = QStringLiteral("isql-fb");
    return name;
}
} // namespace

void setIsqlProgram(const QString &program)
{
    isqlProgramName() = program;
}

QString isqlProgram()
{
    return isqlProgramName();
}

namespace {

/// A row holding the server's clock at the moment the statement runs (to the millisecond).
const QString ClockReading = QStringLiteral("SELECT CAST('NOW' AS TIMESTAMP) AS RELOGIO FROM RDB$DATABASE;\n");

/// The timestamps isql-fb printed for the clock readings, in order.
QList<QDateTime> clockReadings(const QByteArray &text)
{
    // The pattern needs a fourth fractional digit after the milliseconds but captures only up to
    // the milliseconds, because QDateTime parses to the millisecond.
    static const QRegularExpression stamp(QStringLiteral("(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3})\\d"));
    QList<QDateTime> readings;
    auto it = stamp.globalMatch(QString::fromLatin1(text));
    while (it.hasNext())
        readings << QDateTime::fromString(it.next().captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return readings;
}

} // namespace

IsqlRun runIsql(const QString &database, const QString &statements)
{
    IsqlRun run;
    QTemporaryFile file;
    if (!file.open()) {
        run.error = QStringLiteral("cannot write the script");
        return run;
    }
    // The clock reading is written before and after the statements, so innerMs spans only their
    // execution on the server.
    file.write((ClockReading + statements + ClockReading).toLocal8Bit());
    file.flush();

    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(isqlProgram(), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1252"),
                                  QStringLiteral("-u"), QStringLiteral("SYSDBA"), QStringLiteral("-i"),
                                  file.fileName(), database});
    if (!process.waitForStarted(10000)) {
        run.error = QStringLiteral("cannot start %1").arg(isqlProgram());
        return run;
    }
    // The output can be large (a whole list): only its beginning and end are kept, where the
    // clock readings are.
    QByteArray head;
    QByteArray tail;
    QByteArray errors;
    constexpr qsizetype Keep = 4096;
    // The loop ends only once the process has stopped and a read returned nothing, so output
    // arriving at exit is still read.
    for (;;) {
        const bool running = process.state() != QProcess::NotRunning;
        if (running)
            process.waitForReadyRead(100);
        const QByteArray chunk = process.readAllStandardOutput();
        // head keeps the first Keep bytes and tail the last Keep bytes. The clock readings sit at
        // the two ends, and the bulk in between is dropped.
        if (head.size() < Keep)
            head += chunk.left(Keep - head.size());
        tail = (tail + chunk).right(Keep);
        errors += process.readAllStandardError();
        if (!running && chunk.isEmpty())
            break;
    }
    process.waitForFinished(-1);
    run.totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    errors += process.readAllStandardError();
    // Any text on standard error counts as a failure, even with exit code 0, since isql-fb may
    // report statement errors there.
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && errors.trimmed().isEmpty();
    if (!run.ok) {
        run.error = QString::fromLocal8Bit(errors).trimmed();
        return run;
    }
    const QList<QDateTime> first = clockReadings(head);
    const QList<QDateTime> last = clockReadings(tail);
    if (first.isEmpty() || last.isEmpty()) {
        run.ok = false;
        run.error = QStringLiteral("no clock readings in the output of %1").arg(isqlProgram());
        return run;
    }
    // With output shorter than Keep, head and tail overlap. Taking the first reading of head and
    // the last of tail still picks the two ends.
    run.innerMs = static_cast<double>(first.first().msecsTo(last.last()));
    return run;
}
