#pragma once
// Statements whose values cross the client exactly as the server holds them: each value as its
// bytes together with the type that describes them, a blob as its whole contents. A row that is
// kept to be put back later must come back byte for byte, which the datasets' typed values
// (times to the millisecond, scaled numbers through a double) cannot promise.

#include "DataAccess.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace db {

/// How the server describes a value in a message: its type and the attributes that go with it.
struct ValueType {
    unsigned sqlType = 0; ///< SQL_* without the nullable bit; 0 means "as the statement has it"
    int subType = 0;
    int scale = 0;
    unsigned length = 0;  ///< bytes of the value (text: of its characters, without a length prefix)
    unsigned charSet = 0;
    bool operator==(const ValueType &) const = default;

    /// A 64-bit whole number.
    static ValueType bigInt();
    /// Variable text of the given number of bytes, in the connection's character set.
    static ValueType text(unsigned bytes);
    /// Whether values of this type are blobs (their bytes are the blob's contents).
    bool isBlob() const;
};

/// One value as bytes: a fixed-size value as a message holds it, text without a length prefix
/// (fixed-length text with its padding), a blob's whole contents. NULL has no bytes.
struct RawValue {
    bool null = true;
    QByteArray bytes;
    bool operator==(const RawValue &) const = default;

    static RawValue of(const QByteArray &bytes) { return RawValue{false, bytes}; }
    /// A whole number as a bigInt() value.
    static RawValue bigInt(qint64 value);
    /// Text as Windows-1252 bytes, for a text() value.
    static RawValue text(const QString &value);
};

/// A parameter: the value and the type its bytes have; the server converts it to the type the
/// statement needs. A type with sqlType 0 takes the statement's own.
struct RawParameter {
    ValueType type;
    RawValue value;

    static RawParameter bigInt(qint64 value) { return {ValueType::bigInt(), RawValue::bigInt(value)}; }
    static RawParameter text(const QString &value);
};

/// A column of a result.
struct RawColumn {
    QString name;  ///< alias, or the column's own name
    ValueType type;
};

using RawRow = std::vector<RawValue>;

struct RawStatementLayout;

/// A row of a result read in place, as the client delivered it: valid only while the visit of
/// RawStatement::fetchEach that received it runs. Blobs are not read (their bytes are the id).
class RawRowView {
public:
    bool isNull(std::size_t column) const;
    /// The bytes of a value: text without a length prefix (fixed-length text with its padding),
    /// any other value as a message holds it; empty for NULL.
    std::string_view bytes(std::size_t column) const;
    /// A whole number without scale (SMALLINT, INTEGER, BIGINT); 0 for NULL.
    qint64 integer(std::size_t column) const;

private:
    friend class RawStatement;
    const unsigned char *m_message = nullptr;
    const RawStatementLayout *m_layout = nullptr;
};

/// A statement prepared in a transaction and run any number of times in it.
class RawStatement {
public:
    /// Prepares the statement (starting the transaction when it is not active). Throws DbError.
    RawStatement(Transaction &transaction, const QString &sql);
    ~RawStatement();
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    /// The parameters' types as the server prepared them.
    const std::vector<ValueType> &parameterTypes() const;
    /// The result's columns; none for a statement that returns no rows.
    const std::vector<RawColumn> &columns() const;

    /// Runs a statement that returns no rows, or one row (INSERT ... RETURNING, see returned());
    /// the number of rows it inserted, changed or deleted.
    quint64 execute(const std::vector<RawParameter> &parameters = {});
    /// The row the last execute() returned; empty when the statement returns none.
    const RawRow &returned() const;
    /// Runs a SELECT and fetches every row (the rows a WITH LOCK selects are locked as they come).
    std::vector<RawRow> fetchAll(const std::vector<RawParameter> &parameters = {});
    /// Runs a SELECT and hands every row to visit as it arrives, keeping none: a long result is
    /// read in the memory of one row.
    void fetchEach(const std::function<void(const RawRowView &)> &visit,
                   const std::vector<RawParameter> &parameters = {});

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

/// The text a value of a text type holds (Windows-1252 bytes; fixed-length text keeps its padding).
QString TextOf(const RawValue &value);
/// The whole number a value of an integer type without scale holds; throws DbError otherwise.
qint64 IntegerOf(const ValueType &type, const RawValue &value);

/// A value as an operator reads it in a message: numbers in decimal, text in apostrophes
/// without its trailing blanks, dates and times in the Brazilian way, NULL as NULL.
QString DisplayText(const ValueType &type, const RawValue &value);

/// A short way to run one statement once: the number of rows it changed.
quint64 ExecuteCounted(Transaction &transaction, const QString &sql,
                       const std::vector<RawParameter> &parameters = {});

} // namespace db
