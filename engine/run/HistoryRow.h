#pragma once
// The history table UNIFICACAO as the runs use it: the one writer of a history row, for a
// unification and for an undo alike; what ties a row to its journal; and the committed history
// read back to judge a pending report.

#include "engine/run/Request.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace db {
class Connection;
class Dataset;
class Transaction;
} // namespace db

/// What ties a history row to its journal: the row's date, time and letter, its UNI_LOG bytes
/// and its operator.
struct HistoryLink {
    QDate date;
    QTime time;
    QString letter;
    QByteArray log; ///< UNI_LOG as bytes
    int operatorCode = 0;
};

/// Creates UNIFICACAO when the database has none, in a short transaction of its own that it
/// commits, as the data module does at connection. Throws DbError.
void EnsureHistoryTable(db::Connection &connection);

/// The operator's code as the history's small-integer column takes it; RunError otherwise.
qint16 HistoryOperatorCode(const Operator &confirmedBy);

/// Appends a run's history row in the transaction: the date and time given, the operator, the
/// report and the kind's letter. The report goes in as its Windows-1252 bytes whatever the
/// column (a history table made elsewhere may keep it in a binary blob), so the row holds the
/// report file's bytes. Returns what ties the row to its journal. Throws DbError.
HistoryLink AppendHistoryRow(db::Transaction &transaction, const QDateTime &when, qint16 operatorCode,
                             const QString &report, const QString &letter);

/// What ties the current row of a history dataset (UNIFICACAO) to its journal.
HistoryLink HistoryLinkOf(const db::Dataset &history);

/// SHA-256, in hexadecimal, of a history row's UNI_LOG bytes.
QString LogDigest(const QByteArray &logBytes);

/// The UNI_LOG of the history row of that date, time and letter whose bytes have that digest,
/// if such a row is there. Read in the transaction.
std::optional<QByteArray> HistoryLogOf(db::Transaction &transaction, const QDate &date, const QTime &time,
                                       const QString &letter, const QString &digest);

/// Whether the committed history holds a row whose UNI_LOG is this report: read in a short
/// transaction of its own on the connection, compared as far as the column can hold it.
/// Throws DbError.
bool HistoryHoldsReport(db::Connection &connection, const QString &text);
