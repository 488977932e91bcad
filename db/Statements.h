#pragma once
// The statement runner, the table-existence test and the history-table script.

#include "DataAccess.h"

/// An ordered list of complete SQL statements, each ending in ";".
using StatementList = QStringList;

/// Runs each statement in order through the query (set as its whole SQL text, opened, cleared).
/// Stops at the first failing statement, which stays in the query's SQL text; nothing is committed.
void ExecuteStatements(const StatementList &statements, db::Query &query);

/// Whether the database has a committed user table of that name (letter case ignored).
bool TableExists(db::Connection &connection, const QString &name);

/// The one statement that creates UNIFICACAO.
StatementList BuildHistoryTableScript();
