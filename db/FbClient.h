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

/// The status of client calls: a call that fails throws DbError with the client's own text of
/// the error, so that client errors become the layer's one error type here and nowhere else.
/// One per function is enough: each call clears it first.
class Status final : public Firebird::BaseStatusWrapper<Status> {
public:
    Status();
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;

    /// Called by the client's interface after each call.
    static void checkException(Status *status);
};

/// The client's own formatted text of an error status, as one DbError.
DbError toDbError(Firebird::IStatus *status);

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

} // namespace db::fb
