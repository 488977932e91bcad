#include "Handles.h"

using namespace Firebird;

namespace db::fb {

namespace {

// Ends an object the quiet way: `end` is its ending (which releases the client object when the
// server agrees). When the server refuses or cannot be reached, the server side is already gone
// or goes with the attachment; only the client object remains, and it is released.
template <typename T, typename End> void endQuietly(T *object, End end) noexcept {
    try {
        Status st;
        end(object, &st);
    } catch (const DbError &) {
        object->release();
    }
}

} // namespace

void Ending::operator()(IAttachment *attachment) const noexcept {
    endQuietly(attachment, [](IAttachment *a, Status *st) { a->detach(st); });
}

void Ending::operator()(ITransaction *transaction) const noexcept {
    endQuietly(transaction, [](ITransaction *t, Status *st) { t->rollback(st); });
}

void Ending::operator()(IStatement *statement) const noexcept {
    endQuietly(statement, [](IStatement *s, Status *st) { s->free(st); });
}

void Ending::operator()(IResultSet *resultSet) const noexcept {
    endQuietly(resultSet, [](IResultSet *r, Status *st) { r->close(st); });
}

void Ending::operator()(IBlob *blob) const noexcept {
    endQuietly(blob, [](IBlob *b, Status *st) { b->cancel(st); });
}

void Ending::operator()(IMessageMetadata *metadata) const noexcept {
    metadata->release();
}

void Ending::operator()(IMetadataBuilder *builder) const noexcept {
    builder->release();
}

void Ending::operator()(IXpbBuilder *builder) const noexcept {
    builder->dispose();
}

// The explicit endings: on success the client has released the object, so the holder only
// forgets it.

void commit(Owned<ITransaction> &transaction) {
    Status st;
    transaction->commit(&st);
    static_cast<void>(transaction.release());
}

void rollback(Owned<ITransaction> &transaction) {
    Status st;
    transaction->rollback(&st);
    static_cast<void>(transaction.release());
}

void detach(Owned<IAttachment> &attachment) {
    IAttachment *const a = attachment.release();
    try {
        Status st;
        a->detach(&st);
    } catch (const DbError &) {
        a->release();
        throw;
    }
}

void close(Owned<IResultSet> &resultSet) {
    Status st;
    resultSet->close(&st);
    static_cast<void>(resultSet.release());
}

void close(Owned<IBlob> &blob) {
    Status st;
    blob->close(&st);
    static_cast<void>(blob.release());
}

void abandon(Owned<ITransaction> &transaction) {
    if (ITransaction *const t = transaction.release())
        t->release();
}

} // namespace db::fb
