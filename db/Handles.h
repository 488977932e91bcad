#pragma once
// Internal to the dataset layer: owning holders for the Firebird client's objects.
//
// Every client object is held by an `Owned<T>` from the moment the client hands it over. A
// holder that lets go of an object nobody ended ends it the quiet way its kind needs, so that
// an error leaves nothing behind and never makes work durable:
//   result set -> close,   statement -> free,   blob -> cancel (a half-written blob is dropped),
//   transaction -> rollback,   attachment -> detach,
// and when even that fails (the server side is already gone) the client object is released.
// Metadata and its builder are released; parameter-block builders are disposed.
//
// An ending asked for explicitly (close, free, commit, rollback, detach below) reports the
// server's error as DbError. On success the client has released the object itself, and the
// holder is left empty.

#include "FbClient.h"

#include <firebird/Interface.h>

#include <memory>

namespace db::fb {

/// The deleter of every holder: the quiet ending of each kind of client object.
struct Ending {
    void operator()(Firebird::IAttachment *attachment) const noexcept;
    void operator()(Firebird::ITransaction *transaction) const noexcept;
    void operator()(Firebird::IStatement *statement) const noexcept;
    void operator()(Firebird::IResultSet *resultSet) const noexcept;
    void operator()(Firebird::IBlob *blob) const noexcept;
    void operator()(Firebird::IMessageMetadata *metadata) const noexcept;
    void operator()(Firebird::IMetadataBuilder *builder) const noexcept;
    void operator()(Firebird::IXpbBuilder *builder) const noexcept;
};

/// A client object and the duty to end it.
template <typename T> using Owned = std::unique_ptr<T, Ending>;

/// Commits. When the server refuses, the transaction stays held and active (the caller decides
/// how it ends).
void commit(Owned<Firebird::ITransaction> &transaction);
/// Rolls back. When the server refuses, the transaction stays held.
void rollback(Owned<Firebird::ITransaction> &transaction);
/// Detaches. The holder is empty afterwards either way: a refused detach (a transaction still
/// open on the server, or the server unreachable) releases the client object, which ends the
/// attachment without asking and rolls back what it held; the error is thrown then.
void detach(Owned<Firebird::IAttachment> &attachment);
/// Closes a result set that has been read to its end. When the server refuses, it stays held.
void close(Owned<Firebird::IResultSet> &resultSet);
/// Closes a blob, keeping what was written to it. When the server refuses, it stays held (and
/// is cancelled when the holder lets go).
void close(Owned<Firebird::IBlob> &blob);

/// Lets go of a transaction without ending it on the server: the client object is released, and
/// the work goes when its attachment goes. For a transaction whose rollback has already failed,
/// where asking the server again would only fail again.
void abandon(Owned<Firebird::ITransaction> &transaction);

} // namespace db::fb
