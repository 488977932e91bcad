#pragma once
// A server database whose commits can be caught on their way: a commit trigger waits at a gate
// row the test holds, so the test knows when a run's commit is under way; the relay between
// the program and the server then loses the server's answers while the test lets the commit
// land or fail, and cuts the connection. The program is left exactly where a connection that
// drops on the way back leaves it.

#include "LoopbackRelay.h"
#include "Footprint.h"
#include "HostDb.h"
#include "KillDriver.h"
#include "TestDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

/// A generated server database reached by the programs through an LoopbackRelay, with the gate.
/// Only the commits of transactions that wrote a history row stop at the gate.
class GatedDatabase {
public:
    /// Makes the database (30 persons), the settings pointing at the relay, the history table
    /// (through unify-run --settle-only) and the gate; QVERIFY failures are left to the caller.
    GatedDatabase();

    TestDatabase &db() { return *m_db; }
    LoopbackRelay &relay() { return m_relay; }
    /// Codes of the private persons, in order.
    const QList<int> &persons() const { return m_persons; }
    /// A direct attachment as SYSDBA (not through the relay).
    std::unique_ptr<hostdb::Database> attach() const;
    /// --windows-dir and --log-dir of the database's settings.
    QStringList placeArguments() const;

    /// Runs a program to its end, undisturbed, with the place arguments added and the input on
    /// its standard input.
    RunnerResult runTool(const QString &program, const QStringList &arguments,
                         const QByteArray &input = QByteArray()) const;
    /// Runs the program with the gate held; once its commit waits at the gate, loses the
    /// server's answers, lets the commit land (lands) or makes it fail on the server, and cuts
    /// the connection, the server reachable again at once (serverBack) or not. The relay is
    /// listening again when it returns; errors holds why the moment could not be made.
    RunnerResult runThroughLostAnswer(const QString &program, const QStringList &arguments, bool lands,
                                      bool serverBack, const QByteArray &input = QByteArray());

    /// Rows of a table, read directly.
    int count(const QString &table) const;
    /// The footprint of a unification of persons, read directly.
    Footprint footprint(int principal, const QList<int> &duplicates) const;
    /// Hidden pending reports and visible reports of the log directory.
    QStringList pendingReports() const;
    QStringList reports() const;

private:
    std::unique_ptr<TestDatabase> m_db;
    LoopbackRelay m_relay;
    QList<int> m_persons;
};
