#pragma once
// Internal to the dataset layer: the process-wide Firebird client objects, the conversion of
// client errors into DbError, parameter-block builders and the Windows-1252 text codec.

#include "DataAccess.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

namespace db::fb {

/// The client's master interface (loaded once per process).
Firebird::IMaster *master();
/// The client's utility interface.
Firebird::IUtil *util();
/// The dispatcher that routes attachments to the embedded engine or the remote server.
Firebird::IProvider *provider();

/// A status wrapper that throws FbException and releases its status at scope exit.
class Status {
public:
    Status();
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    Firebird::ThrowStatusWrapper *operator&() { return &m_wrapper; }

private:
    Firebird::ThrowStatusWrapper m_wrapper;
};

/// The client's own formatted text of an error, as one DbError.
DbError toDbError(const Firebird::FbException &e);

/// Windows-1252 bytes to text (every byte maps to exactly one character).
QString decodeText(const char *bytes, qsizetype length);
inline QString decodeText(const QByteArray &bytes) {
    return decodeText(bytes.constData(), bytes.size());
}
/// Text to Windows-1252 bytes.
QByteArray encodeText(const QString &text);

/// Builds a transaction parameter block for an isolation; empty for the server's defaults.
QByteArray transactionParameters(Isolation isolation);
/// Parameters of the short read-only transaction used for catalogue reads.
QByteArray catalogueTransactionParameters();

/// Releases a result set, a statement or a blob even when closing it fails on the server
/// (a lost connection leaves nothing to close there, but the client object must still go).
void closeQuietly(Firebird::IResultSet *&resultSet);
void freeQuietly(Firebird::IStatement *&statement);

} // namespace db::fb
