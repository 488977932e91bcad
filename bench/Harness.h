#pragma once
// The pieces every figure of the benchmark uses: clocks, memory readings, isql-fb runs and the
// table the figures are printed in.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// One line of the table: our figure beside its baseline, measured in the same run.
struct Figure {
    QString name;
    int size = 0;            ///< persons in the database (0: not tied to a database)
    double ours = 0;
    double baseline = 0;
    QString unit;            ///< "ms" or "MB"
    QString baselineName;
    QString note;
};

/// Collects the figures and prints them as a Markdown table.
class FigureTable {
public:
    void add(const Figure &figure);
    /// A figure that could not be measured, with the reason.
    void skip(const QString &name, int size, const QString &why);
    QString text() const;

private:
    QList<Figure> m_figures;
    QStringList m_skipped;
};

/// Milliseconds taken by one call.
double timeMs(const std::function<void()> &work);
/// The median of the values (the middle one of an odd count, the mean of the middle two).
double median(QList<double> values);
/// Runs the measurement `repeat` times and gives the median.
double medianMs(int repeat, const std::function<double()> &measure);

/// Bytes that malloc has handed out and not taken back (all arenas, large blocks included).
qint64 heapInUse();
/// Resident memory now, and the highest since the last resetPeakResident().
qint64 residentBytes();
qint64 peakResidentBytes();
void resetPeakResident();

/// One run of isql-fb over a script, embedded on a database file.
struct IsqlRun {
    bool ok = false;
    double totalMs = 0;        ///< start of the process to its end
    double innerMs = -1;       ///< the script's own statements, by the server's clock
    QString error;
};
/// The isql-fb program to use (set from the command line).
void setIsqlProgram(const QString &program);
QString isqlProgram();
/// Runs the statements (SQL text, each ending in ";") on the database between two readings of
/// the server's clock, so that its start, connection and end are left out; the output is read
/// and thrown away.
IsqlRun runIsql(const QString &database, const QString &statements);
