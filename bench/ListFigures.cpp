// The persons list: opening, fetching, memory and the search keystroke.

#include "Figures.h"

#include "Dados.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

#include <malloc.h>

// Writes the two settings files into the database's settings directory, truncating any earlier
// content, then redirects the settings and log locations there. If a file cannot be opened, the
// write is skipped without any report.
void useDatabase(const BenchDatabase &db)
{
    // The directory must exist before the files in it can be opened for writing.
    QDir().mkpath(db.settingsDir());
    QFile kepo(db.settingsDir() + QStringLiteral("/kepo.ini"));
    if (kepo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        kepo.write(QStringLiteral("[BD]\r\nNOMSER=\r\nCAMBD=%1\r\n").arg(db.dir).toLocal8Bit());
    // The embedded engine takes any user; SYSDBA owns the generated tables.
    QFile own(db.settingsDir() + QStringLiteral("/unificacao.ini"));
    if (own.open(QIODevice::WriteOnly | QIODevice::Truncate))
        own.write("[BD]\r\nUSUARIO=SYSDBA\r\nSENHA=masterkey\r\n");
    // Sends the settings lookup to the directory that holds the two files just written.
    SetWindowsDirectoryOverride(db.settingsDir());
    SetLogDirectoryOverride(db.logDir());
}

// Loads the settings and creates the global DM. With holdPersons, the person query is given a
// condition that can never be true while DataModuleCreate runs, and afterwards its text is
// restored so that a later open reads every row. The replacement only takes effect if the query
// text contains that exact condition.
ConnectedDataModule::ConnectedDataModule(bool holdPersons)
{
    LoadSettings();
    DM = new TDM;
    // The original text is kept both for restoring it and for personSql().
    m_personSql = DM->QPessoa.sql();
    if (holdPersons) {
        // The same columns, no rows: the connection handler's open reads nothing.
        QStringList empty = m_personSql;
        empty.replaceInStrings(QStringLiteral("WHERE PES_TIPO = '1'"), QStringLiteral("WHERE PES_TIPO = '1' AND 1 = 0"));
        DM->QPessoa.setSql(empty);
    }
    DM->DataModuleCreate();
    if (holdPersons)
        DM->QPessoa.setSql(m_personSql);
}

// Every instance replaces and frees the one global DM; it is set to null so that nothing can reach
// the freed module through it.
ConnectedDataModule::~ConnectedDataModule()
{
    delete DM;
    DM = nullptr;
}

// Each repeat builds a fresh data module, so every open starts from a new connection. The time to
// the first row is the open alone, and the time for the whole list is that same reading plus the
// fetch to the last row.
void measurePersonList(const BenchDatabase &db, int repeat, FigureTable &table)
{
    QList<double> firstRow;
    QList<double> whole;
    QString sql;
    for (int i = 0; i < repeat; ++i) {
        ConnectedDataModule connected(true);
        // The query text is taken from the last repeat; it is the same in every repeat.
        sql = connected.personSql().join(u'\n');
        firstRow << timeMs([] { DM->QPessoa.open(); });
        whole << firstRow.last() + timeMs([] { DM->QPessoa.last(); });
    }

    // isql-fb's first row: the same query asked for one row, which still sorts every person.
    QStringList firstOnly = sql.split(u'\n');
    // The whole first line of the query is replaced, so this only works if the select list starts
    // on the second line.
    firstOnly[0] = QStringLiteral("SELECT FIRST 1");
    QList<double> isqlFirst;
    QList<double> isqlWhole;
    for (int i = 0; i < repeat; ++i) {
        const IsqlRun first = runIsql(db.path(), firstOnly.join(u'\n') + u'\n');
        const IsqlRun all = runIsql(db.path(), sql + u'\n');
        // A failure in either run drops both isql-fb figures, and the skip reason carries both
        // runs' errors.
        if (!first.ok || !all.ok) {
            table.skip(QStringLiteral("Persons list"), db.persons,
                       QStringLiteral("isql-fb failed: ") + first.error + all.error);
            return;
        }
        // The server-side time is used, not totalMs, so that process start, connection and
        // shutdown stay out of the baseline.
        isqlFirst << first.innerMs;
        isqlWhole << all.innerMs;
    }
    table.add({QStringLiteral("Persons list: open to the first row"), db.persons, median(firstRow), median(isqlFirst),
               QStringLiteral("ms"), QStringLiteral("isql-fb, the same SELECT with FIRST 1"), QString()});
    table.add({QStringLiteral("Persons list: open and fetch every row"), db.persons, median(whole), median(isqlWhole),
               QStringLiteral("ms"), QStringLiteral("isql-fb, the same SELECT, output thrown away"), QString()});
}

void measureListMemory(const BenchDatabase &db, FigureTable &table)
{
    ConnectedDataModule connected(true);
    db::Query &list = DM->QPessoa;
    // Freed heap is returned to the system before the baseline is read, so that the resident
    // growth reflects the fetch rather than earlier leftovers.
    malloc_trim(0);
    resetPeakResident();
    const qint64 residentBefore = residentBytes();
    list.open();
    list.last();
    // Read while the list is still open. Subtracting the value read after it is closed and trimmed
    // gives the heap that the fetched rows hold.
    const qint64 heapFetched = heapInUse();
    const qint64 peakGrowth = peakResidentBytes() - residentBefore;
    const qint64 stored = list.storageBytes();

    // The data: each value at its declared width (what the server sends for it), a NULL
    // nothing; and, stricter, the text without its padding.
    qint64 declared = 0;
    qint64 trimmed = 0;
    // Null values count nothing. A text value counts its declared width in "declared" and its
    // trimmed length in characters in "trimmed", and every non-text value counts 4 in both. For
    // example, "ANA" in a 60-wide text column plus an integer gives 64 declared and 7 trimmed.
    const int rows = list.fetchedCount();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < list.fieldCount(); ++column) {
            if (list.isNullAt(row, column))
                continue;
            if (list.fieldType(column) == db::FieldType::Text) {
                declared += list.fieldSize(column);
                trimmed += list.valueAt(row, column).toString().trimmed().size();
            } else {
                declared += 4;
                trimmed += 4;
            }
        }
    }
    // The list is closed and the heap trimmed before the second heap reading, so that reading
    // holds no rows.
    list.close();
    malloc_trim(0);
    const qint64 heapClosed = heapInUse();
    // Megabytes here are 2^20 bytes.
    const double mb = 1024.0 * 1024.0;
    const QString data = QStringLiteral("bytes of its data at declared widths");
    table.add({QStringLiteral("Fetched persons list: heap it holds"), db.persons,
               static_cast<double>(heapFetched - heapClosed) / mb, static_cast<double>(declared) / mb,
               QStringLiteral("MB"), data, QStringLiteral("%1 rows").arg(rows)});
    table.add({QStringLiteral("Fetched persons list: the layer's own count"), db.persons, static_cast<double>(stored) / mb,
               static_cast<double>(declared) / mb, QStringLiteral("MB"), data, QString()});
    table.add({QStringLiteral("Fetched persons list: peak resident growth"), db.persons,
               static_cast<double>(peakGrowth) / mb, static_cast<double>(declared) / mb, QStringLiteral("MB"), data,
               QStringLiteral("includes the engine's sort and page cache")});
    // The same heap value as the first figure, set against the stricter baseline.
    table.add({QStringLiteral("Fetched persons list: heap it holds"), db.persons,
               static_cast<double>(heapFetched - heapClosed) / mb, static_cast<double>(trimmed) / mb,
               QStringLiteral("MB"), QStringLiteral("bytes of its data without padding"), QString()});
}

void measureSearch(const BenchDatabase &db, int repeat, FigureTable &table)
{
    // A prefix that no name has, so that each search scans every row and never stops at a match.
    const QString absent = QStringLiteral("ZZZZ NINGUÉM");
    ConnectedDataModule connected(true);
    db::Query &list = DM->QPessoa;

    // Not yet fetched: the keystroke fetches the whole list as it scans.
    const double unfetched = medianMs(repeat, [&] {
        // Each repeat reopens the list so that the search starts with nothing fetched; only the
        // search itself is timed.
        list.close();
        list.open();
        return timeMs([&] { list.locatePrefix(QStringLiteral("PES_NOME"), absent); });
    });

    // Fetched in idle time: the list opened, then the event loop left to run until every row
    // is in. A pass of the loop that fetches a batch is as long as a key or a repaint waits.
    QList<double> longestPass;
    QList<double> untilFetched;
    QList<double> inOneGo;
    // Each repeat times two things: fetching everything in one go, and a fresh open left to fetch
    // during idle passes of the event loop.
    for (int i = 0; i < repeat; ++i) {
        list.close();
        inOneGo << timeMs([&] {
            list.open();
            list.last();
        });
        list.close();
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        list.open();
        double longest = 0;
        // The loop ends only once the idle fetching, driven by processEvents, has brought in every
        // row.
        while (!list.allFetched()) {
            QElapsedTimer pass;
            pass.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, static_cast<double>(pass.nsecsElapsed()) / 1e6);
        }
        untilFetched << static_cast<double>(sinceOpen.nsecsElapsed()) / 1e6;
        longestPass << longest;
    }

    // By now the last idle loop has fetched every row, so this search scans rows already in
    // memory.
    const double fetched = medianMs(repeat, [&] {
        return timeMs([&] { list.locatePrefix(QStringLiteral("PES_NOME"), absent); });
    });

    // The names are copied out of the fetched rows, so that the baseline scan does not touch the
    // dataset at all.
    QStringList names;
    const int column = list.fieldIndex(QStringLiteral("PES_NOME"));
    for (int row = 0; row < list.fetchedCount(); ++row)
        names << list.valueAt(row, column).toString();
    // The count gives the scan a result to produce, and Q_UNUSED marks it as otherwise ignored.
    int matches = 0;
    const double plain = medianMs(repeat, [&] {
        return timeMs([&] {
            for (const QString &name : names)
                if (name.startsWith(absent, Qt::CaseInsensitive))
                    ++matches;
        });
    });
    const QString baseline = QStringLiteral("plain scan of the same names in memory");
    table.add({QStringLiteral("Search keystroke, no match, list fetched"), db.persons, fetched, plain,
               QStringLiteral("ms"), baseline, QString()});
    table.add({QStringLiteral("Search keystroke, no match, list not yet fetched"), db.persons, unfetched, plain,
               QStringLiteral("ms"), baseline,
               QStringLiteral("typed before idle fetching has run: fetches the rest as it scans")});
    // The baseline 1000 / 60 is about 16.67 ms.
    table.add({QStringLiteral("Idle fetching: longest pass of the event loop"), db.persons, median(longestPass),
               1000.0 / 60.0, QStringLiteral("ms"), QStringLiteral("one frame at 60 Hz"),
               QStringLiteral("one batch: at most 1000 rows or 4 ms")});
    table.add({QStringLiteral("Idle fetching: open until every row is fetched"), db.persons, median(untilFetched),
               median(inOneGo), QStringLiteral("ms"), QStringLiteral("the same list opened and fetched in one go"),
               QString()});
    Q_UNUSED(matches);
}

namespace {

/// Runs the event loop pass by pass until done() holds; the longest pass, in ms.
double longestPassUntil(const std::function<bool()> &done)
{
    double longest = 0;
    // done is tested before each pass, so a condition that already holds returns 0 without running
    // the event loop.
    while (!done()) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, static_cast<double>(pass.nsecsElapsed()) / 1e6);
    }
    return longest;
}

/// Elapsed ms since the timer started.
double msSince(const QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

void measureResponsiveList(const BenchDatabase &db, int repeat, FigureTable &table)
{
    ConnectedDataModule connected(true);
    db::Query &list = DM->QPessoa;
    const QString field = QStringLiteral("PES_NOME");

    // The name typed: six letters of the name nine tenths down the list, and the first row they
    // locate.
    list.open();
    list.last();
    const int rows = list.fetchedCount();
    // With 50000 rows, the name is taken from row 45000 (the integer 50000 * 9 / 10) and cut to
    // its first six characters.
    const QString name = list.valueAt(rows * 9 / 10, list.fieldIndex(field)).toString().left(6);
    list.first();
    list.locatePrefix(field, name);
    // The target row is used later as the row to wait for: it has arrived once fetchedCount() is
    // greater than target.
    const int target = list.currentRow();

    QList<double> typingStall;
    QList<double> located;
    QList<double> arrived;
    QList<double> endStall;
    QList<double> endDone;
    QList<double> allArrived;
    for (int i = 0; i < repeat; ++i) {
        // The name typed letter by letter right after the list opens, a pass of the event loop
        // between two letters, as keys come; then the loop runs until the row is located.
        list.close();
        list.open();
        QElapsedTimer sinceKey;
        double stall = 0;
        // The timer starts just before the last letter, so the located figure runs from the last
        // key to the located row.
        for (qsizetype letters = 1; letters <= name.size(); ++letters) {
            if (letters == name.size())
                sinceKey.start();
            stall = std::max(stall, timeMs([&] {
                                 // The search runs inside a DeferredMoves scope. Afterwards the
                                 // event loop runs until movesPending() is false, which is taken
                                 // as the row being located.
                                 const db::Dataset::DeferredMoves deferred;
                                 list.locatePrefix(field, name.left(letters));
                             }));
            // The counter gives false on the first call and true on the second, so exactly one
            // pass of the event loop runs between letters.
            stall = std::max(stall, longestPassUntil([&, passes = 0]() mutable { return passes++ > 0; }));
        }
        stall = std::max(stall, longestPassUntil([&] { return !list.movesPending(); }));
        located << msSince(sinceKey);
        // The stall is the longest single piece of work: any one search call or any one event-loop
        // pass.
        typingStall << stall;

        // The same rows arriving with no search: from the open until the located row is in.
        list.close();
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        list.open();
        // With target 45000, this waits until 45001 rows are fetched.
        longestPassUntil([&] { return list.fetchedCount() > target; });
        arrived << msSince(sinceOpen);

        // End right after the list opens; and the whole list arriving with no key.
        list.close();
        list.open();
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        // The End key works like the search: last() is called under deferred moves, then the loop
        // runs until no move is pending.
        double end = timeMs([&] {
            const db::Dataset::DeferredMoves deferred;
            list.last();
        });
        end = std::max(end, longestPassUntil([&] { return !list.movesPending(); }));
        endDone << msSince(sinceEnd);
        endStall << end;
        list.close();
        // The same timer is restarted for the run in which every row arrives without any key.
        sinceOpen.start();
        list.open();
        longestPassUntil([&] { return list.allFetched(); });
        allArrived << msSince(sinceOpen);
    }
    const double frame = 1000.0 / 60.0;
    const QString oneFrame = QStringLiteral("one frame at 60 Hz");
    table.add({QStringLiteral("Typing a name as the list opens: longest stall"), db.persons, median(typingStall), frame,
               QStringLiteral("ms"), oneFrame, QStringLiteral("\"%1\", row %2 of %3").arg(name.trimmed()).arg(target).arg(rows)});
    table.add({QStringLiteral("Typing a name as the list opens: last key to located row"), db.persons, median(located),
               median(arrived), QStringLiteral("ms"), QStringLiteral("the rows up to it arriving, no key"), QString()});
    table.add({QStringLiteral("End as the list opens: longest stall"), db.persons, median(endStall), frame,
               QStringLiteral("ms"), oneFrame, QString()});
    table.add({QStringLiteral("End as the list opens: key to last row"), db.persons, median(endDone), median(allArrived),
               QStringLiteral("ms"), QStringLiteral("every row arriving, no key"), QString()});
}
