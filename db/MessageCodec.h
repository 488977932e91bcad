#pragma once
// Internal to the dataset layer: the message codec. It reads the layout of a message from the
// client's metadata, converts a value assigned to a field into what its column takes, and writes
// values into a message for the server.

#include "MessageLayout.h"

#include <firebird/Interface.h>

#include <QVariant>

#include <vector>

namespace db::detail {

/// Reads the layout of a message from the client's metadata.
std::vector<Column> columnsOf(Firebird::IMessageMetadata *metadata);

/// Normalises a value for a column the way an assignment to a field converts it; throws
/// DbError when the column cannot take it. A null QVariant stands for NULL.
QVariant convertForColumn(const Column &column, const QVariant &value);

/// Writes a value already normalised by convertForColumn into a message buffer (the null
/// indicator included). Blob columns are not written here: the caller creates the blob.
void writeToMessage(const Column &column, unsigned char *message, const QVariant &value);

} // namespace db::detail
