#pragma once
// Internal to the dataset layer: the compact store of a result's fetched rows.
//
// A row is kept as one packed record in large contiguous chunks: a null bitmap, then each
// non-null value in column order. Fixed-size values keep their message bytes; fixed-length
// text keeps its bytes without the blank padding (restored when read, so values still come
// back padded); variable text keeps its bytes; a blob keeps an index into a side store that
// holds the blob's contents, read when the row was fetched.

#include "MessageLayout.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace db::detail {

/// The fetched rows of one result, packed.
class RowStore {
public:
    RowStore();
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    /// Drops every row and takes a new layout.
    void reset(std::vector<Column> columns);
    const std::vector<Column> &columns() const { return m_columns; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }

    /// Contents of a non-null blob column while a row is appended (column index, message slot).
    using BlobReader = std::function<QByteArray(int column, const unsigned char *slot)>;
    /// Packs one row from a message laid out as columns() says.
    void append(const unsigned char *message, const BlobReader &readBlob);

    bool isNull(int row, int column) const;
    /// Typed value; null QVariant for NULL. Text is decoded from Windows-1252, padding kept.
    QVariant value(int row, int column) const;
    /// Text form: padding kept, NULL gives "", numbers in decimal, dates and times in ISO.
    QString text(int row, int column) const;
    /// Text form without trailing blanks (cheaper than text() for fixed-length text, which is
    /// kept without its padding).
    QString trimmedText(int row, int column) const;
    /// Integer value of an integer column without scale; false when NULL or not such a column.
    bool integer(int row, int column, qint64 &out) const;

    /// The first row from `from` on whose text in the column, without its trailing blanks and
    /// upper-cased as QString::toUpper does it, starts with `wanted` (already upper-case, its
    /// trailing blanks already cut); a NULL never matches. -1 when no row does. Text columns are
    /// compared on their stored bytes through a per-byte upper-case table, with no text built
    /// per row.
    int findUpperPrefix(int column, const QString &wanted, int from) const;

    /// Bytes held for the rows: chunks, row index and blob contents.
    qint64 memoryBytes() const;

private:
    const unsigned char *find(int row, int column) const;
    unsigned char *reserve(std::size_t bytes);

    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<unsigned char[]>> m_chunks;
    std::vector<std::size_t> m_chunkSizes;
    std::size_t m_chunkUsed = 0;
    std::vector<const unsigned char *> m_rows;
    std::vector<QByteArray> m_blobs;
    std::vector<unsigned char> m_scratch;
};

} // namespace db::detail
