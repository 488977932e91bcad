#pragma once
// The benchmark's figures, each measured on one generated host database.

#include "Harness.h"

#include "engine/run/Request.h"

#include <QString>

/// The operator the benchmark's runs record.
inline const Operator BenchOperator{QStringLiteral("1"), QStringLiteral("ADMINISTRADOR")};

/// A generated host database of the benchmark: DIR/tov.gdb, with the settings files the
/// program needs beside it.
struct BenchDatabase {
    int persons = 0;
    QString dir;     ///< with a trailing "/"
    QString path() const { return dir + QStringLiteral("tov.gdb"); }
    QString settingsDir() const { return dir + QStringLiteral("windows"); }
    QString logDir() const { return dir + QStringLiteral("Log"); }
};

/// Writes kepo.ini and unificacao.ini for the database and points the program's places at them.
void useDatabase(const BenchDatabase &db);

/// The data module connected to the current database, deleted (committing) at scope exit.
class ConnectedDataModule {
public:
    /// With holdPersons the persons list is not read at connection, so that a later open of
    /// it is the attachment's first.
    explicit ConnectedDataModule(bool holdPersons = false);
    ~ConnectedDataModule();
    ConnectedDataModule(const ConnectedDataModule &) = delete;
    ConnectedDataModule &operator=(const ConnectedDataModule &) = delete;
    /// The persons query's text as the data module has it at load.
    QStringList personSql() const { return m_personSql; }

private:
    QStringList m_personSql;
};

/// (1) the persons list to its first row and fetched whole, against isql-fb.
void measurePersonList(const BenchDatabase &db, int repeat, FigureTable &table);
/// (2) the memory of the fetched persons list against the bytes of its data.
void measureListMemory(const BenchDatabase &db, FigureTable &table);
/// (3) a search keystroke that matches nothing, against a plain scan of the same names.
void measureSearch(const BenchDatabase &db, int repeat, FigureTable &table);
/// The persons list as the operator meets it right after it opens, its rows still arriving: the
/// longest stall of the event loop while a name is typed and while End is pressed, against one
/// frame; and the time to the located row against the rows up to it arriving with no key.
void measureResponsiveList(const BenchDatabase &db, int repeat, FigureTable &table);
/// (4) unifications of 1 and 10 duplicates of three kinds, against isql-fb running the same
/// statements in one transaction. Works on a copy of the database.
void measureUnification(const BenchDatabase &db, FigureTable &table);
/// (6) a unification of 10 person and of 10 product duplicates with its journal, against the
/// same statements without one; the journal's size against the run's report; the undo of that
/// run against the run. Works on a copy of the database.
void measureUndo(const BenchDatabase &db, FigureTable &table);
/// The impact of 10 person and of 10 product duplicates, the reference check with its counts,
/// and the catalogue read alone, each against the unification of the same marks. Works on a
/// copy of the database.
void measureImpact(const BenchDatabase &db, int repeat, FigureTable &table);
/// (5) start-up to the support-code dialog, against a bare Qt program showing one dialog.
void measureStartup(const BenchDatabase &db, const QString &program, const QString &dialogProgram, int repeat,
                    FigureTable &table);
/// (7) a batch of 1,000 person groups through unificacao-cli, against isql-fb running the same
/// statements in 1,000 transactions; and one run's steps, timed in this process, on an empty
/// history and after the batch. Works on a copy of the database.
void measureCliBatch(const BenchDatabase &db, const QString &program, FigureTable &table);
/// (8) possible duplicates of persons and companies: the search against the persons list
/// fetched once, its peak memory, and its recall and precision against the generator's record
/// of the duplicates it made (a copy with that record is generated once when the database has
/// none beside it).
void measureCandidates(const BenchDatabase &db, FigureTable &table);
/// Possible duplicates on data typed as front desks type it (made once under DATA/desk-typing):
/// pairwise precision and recall of persons and companies, per kind of variation and of hard
/// negative, and per band of scores. Measured once per run, whatever the sizes.
void measureDeskTyping(const QString &dataDir, FigureTable &table);
