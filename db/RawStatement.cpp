/*
 * Runs statements whose parameters and results travel as bytes paired with a ValueType. The
 * constructor prepares the statement and records the parameter types, the output columns and where
 * each output value lies. execute(), fetchAll() and fetchEach() each build an input message
 * through Impl::input and then run the statement. They read the one shared output buffer either by
 * copying it into a RawRow (reading blob contents) or in place through a RawRowView. Because every
 * fetch overwrites that buffer, a view is valid only during its visit, and a kept row must be
 * copied.
 */
#include "RawStatement.h"

#include "Internals.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

using namespace Firebird;

namespace db {

namespace {

/// The character set the connection speaks (see Connection::open).
constexpr unsigned Win1252CharSet = 53;
/// Blob contents are written in pieces of this size.
constexpr qsizetype BlobPiece = 32768;

// Clearing bit 0 drops the nullable flag, so a nullable column reports the same type code as a
// non-nullable one.
ValueType typeAt(IMessageMetadata *meta, unsigned i)
{
    fb::Status st;
    ValueType t;
    t.sqlType = meta->getType(&st, i) & ~1u;
    t.subType = meta->getSubType(&st, i);
    t.scale = meta->getScale(&st, i);
    t.length = meta->getLength(&st, i);
    t.charSet = meta->getCharSet(&st, i);
    return t;
}

// memcpy is used because values in a message need not be aligned for their type.
template <typename T> T load(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void store(unsigned char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace

// Scale, subtype and character set stay 0.
ValueType ValueType::bigInt()
{
    ValueType t;
    t.sqlType = SQL_INT64;
    t.length = 8;
    return t;
}

// input() replaces the length with the byte count of the value actually passed.
ValueType ValueType::text(unsigned bytes)
{
    ValueType t;
    t.sqlType = SQL_VARYING;
    t.length = bytes;
    t.charSet = Win1252CharSet;
    return t;
}

bool ValueType::isBlob() const
{
    return sqlType == SQL_BLOB;
}

// The bytes are the qint64 in host byte order, as an INT64 slot holds it in a message.
RawValue RawValue::bigInt(qint64 value)
{
    QByteArray bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return of(bytes);
}

RawValue RawValue::text(const QString &value)
{
    return of(fb::encodeText(value));
}

RawParameter RawParameter::text(const QString &value)
{
    const RawValue v = RawValue::text(value);
    // The length is the count of encoded bytes, which is also the character count in the
    // single-byte character set.
    return {ValueType::text(static_cast<unsigned>(v.bytes.size())), v};
}

/// Where each value of the output message lies, read once from its metadata.
struct RawStatementLayout {
    std::vector<unsigned> offsets;
    std::vector<unsigned> nullOffsets;
    std::vector<ValueType> types;
};

// Owns the prepared statement and its output metadata. outputMessage is sized once to the output
// message length and refilled by every execute or fetch. returned holds the row of the last
// execute().
struct RawStatement::Impl {
    Transaction *transaction = nullptr;
    RawStatementLayout layout;
    fb::Owned<IStatement> statement;
    fb::Owned<IMessageMetadata> output;
    std::vector<ValueType> parameterTypes;
    std::vector<RawColumn> columns;
    std::vector<unsigned char> outputMessage;

    IAttachment *attachment() const { return transaction->connection()->impl()->attachment.get(); }
    ITransaction *handle() const { return transaction->impl()->handle.get(); }

    /// Builds the input message for the parameters, with metadata describing them as given
    /// (none when there are no parameters).
    fb::Owned<IMessageMetadata> input(const std::vector<RawParameter> &parameters, std::vector<unsigned char> &message);
    QByteArray readBlob(const unsigned char *slot);
    /// The values of the output message as it stands.
    RawRow outputRow();
    RawRow returned;
};

// Throws when the count differs from the prepared one. No parameters give null metadata and no
// message. Each parameter's type comes from the caller, or from the statement when its sqlType is
// 0. Each type is marked nullable so NULL can always be sent. Text takes its byte length with a
// minimum of 1, so "abc" gives 3 and "" gives 1. A blob's length is that of its id.
fb::Owned<IMessageMetadata> RawStatement::Impl::input(const std::vector<RawParameter> &parameters,
                                                      std::vector<unsigned char> &message)
{
    if (parameters.size() != parameterTypes.size())
        throw DbError(QStringLiteral("The statement takes %1 parameters, not %2")
                          .arg(parameterTypes.size())
                          .arg(parameters.size()));
    if (parameters.empty())
        return {};
    fb::Status st;
    const fb::Owned<IMessageMetadata> prepared(statement->getInputMetadata(&st));
    const fb::Owned<IMetadataBuilder> builder(prepared->getBuilder(&st));
    std::vector<ValueType> types(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        ValueType t = parameters[i].type.sqlType ? parameters[i].type : parameterTypes[i];
        // Text goes exactly as long as its bytes: nothing is padded or cut on the way.
        if (t.sqlType == SQL_TEXT || t.sqlType == SQL_VARYING)
            t.length = static_cast<unsigned>(std::max<qsizetype>(parameters[i].value.bytes.size(), 1));
        if (t.sqlType == SQL_BLOB)
            t.length = sizeof(ISC_QUAD);
        const auto index = static_cast<unsigned>(i);
        builder->setType(&st, index, t.sqlType | 1u);
        builder->setSubType(&st, index, t.subType);
        builder->setLength(&st, index, t.length);
        builder->setScale(&st, index, t.scale);
        builder->setCharSet(&st, index, t.charSet);
        types[i] = t;
    }
    fb::Owned<IMessageMetadata> meta(builder->getMetadata(&st));
    message.assign(meta->getMessageLength(&st), 0);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const auto index = static_cast<unsigned>(i);
        const RawValue &value = parameters[i].value;
        // The null indicator is -1 for NULL and 0 otherwise. A NULL leaves its value slot zeroed.
        store<qint16>(message.data() + meta->getNullOffset(&st, index), value.null ? -1 : 0);
        if (value.null)
            continue;
        unsigned char *slot = message.data() + meta->getOffset(&st, index);
        const ValueType &t = types[i];
        if (t.sqlType == SQL_BLOB) {
            ISC_QUAD id;
            fb::Owned<IBlob> blob(attachment()->createBlob(&st, handle(), &id, 0, nullptr));
            for (qsizetype at = 0; at < value.bytes.size(); at += BlobPiece) {
                const qsizetype n = std::min(BlobPiece, value.bytes.size() - at);
                blob->putSegment(&st, static_cast<unsigned>(n), value.bytes.constData() + at);
            }
            fb::close(blob);
            store(slot, id);
        } else if (t.sqlType == SQL_VARYING) {
            store<quint16>(slot, static_cast<quint16>(value.bytes.size()));
            std::memcpy(slot + 2, value.bytes.constData(), static_cast<std::size_t>(value.bytes.size()));
        } else {
            // Any other value must match its type's length exactly, e.g. bigInt() bytes (8)
            // against a parameter taken as the statement's 4-byte INTEGER throw here.
            if (static_cast<unsigned>(value.bytes.size()) != t.length)
                throw DbError(QStringLiteral("A value of %1 bytes does not fit a parameter of %2")
                                  .arg(value.bytes.size())
                                  .arg(t.length));
            std::memcpy(slot, value.bytes.constData(), t.length);
        }
    }
    return meta;
}

// RESULT_SEGMENT means the piece was filled before the segment ended, so reading goes on. Any
// other result than OK or SEGMENT, including the end of the blob, stops the loop.
QByteArray RawStatement::Impl::readBlob(const unsigned char *slot)
{
    fb::Status st;
    ISC_QUAD id = load<ISC_QUAD>(slot);
    fb::Owned<IBlob> blob(attachment()->openBlob(&st, handle(), &id, 0, nullptr));
    QByteArray bytes;
    char piece[BlobPiece];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(&st, sizeof piece, piece, &got);
        if (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_SEGMENT)
            break;
        bytes.append(piece, static_cast<qsizetype>(got));
    }
    fb::close(blob);
    return bytes;
}

// Each value is copied out of the buffer. A NULL keeps the default RawValue, which has null set
// and no bytes. A blob is read in full, variable text drops its length prefix, and anything else,
// fixed text included, takes its whole length.
RawRow RawStatement::Impl::outputRow()
{
    fb::Status st;
    const unsigned char *buffer = outputMessage.data();
    RawRow row(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto index = static_cast<unsigned>(i);
        if (load<qint16>(buffer + output->getNullOffset(&st, index)) != 0)
            continue;
        const unsigned char *slot = buffer + output->getOffset(&st, index);
        const ValueType &t = columns[i].type;
        RawValue &value = row[i];
        value.null = false;
        if (t.sqlType == SQL_BLOB)
            value.bytes = readBlob(slot);
        else if (t.sqlType == SQL_VARYING)
            value.bytes = QByteArray(reinterpret_cast<const char *>(slot + 2), load<quint16>(slot));
        else
            value.bytes = QByteArray(reinterpret_cast<const char *>(slot), static_cast<qsizetype>(t.length));
    }
    return row;
}

// Starts the transaction when it is inactive, and prepares in SQL dialect 3 with metadata fetched
// at once. Offsets and types are recorded here once, so RawRowView never asks the metadata again.
RawStatement::RawStatement(Transaction &transaction, const QString &sql) : m_impl(std::make_unique<Impl>())
{
    Impl &d = *m_impl;
    d.transaction = &transaction;
    if (!transaction.active())
        transaction.start();
    const QByteArray text = fb::encodeText(sql);
    fb::Status st;
    d.statement.reset(d.attachment()->prepare(&st, d.handle(), static_cast<unsigned>(text.size()), text.constData(),
                                              3, IStatement::PREPARE_PREFETCH_METADATA));
    const fb::Owned<IMessageMetadata> input(d.statement->getInputMetadata(&st));
    for (unsigned i = 0, n = input->getCount(&st); i < n; ++i)
        d.parameterTypes.push_back(typeAt(input.get(), i));
    d.output.reset(d.statement->getOutputMetadata(&st));
    for (unsigned i = 0, n = d.output->getCount(&st); i < n; ++i) {
        const char *alias = d.output->getAlias(&st, i);
        d.columns.push_back({fb::decodeText(alias, static_cast<qsizetype>(qstrlen(alias))), typeAt(d.output.get(), i)});
    }
    d.outputMessage.assign(d.output->getMessageLength(&st), 0);
    for (unsigned i = 0, n = d.output->getCount(&st); i < n; ++i) {
        d.layout.offsets.push_back(d.output->getOffset(&st, i));
        d.layout.nullOffsets.push_back(d.output->getNullOffset(&st, i));
        d.layout.types.push_back(d.columns[i].type);
    }
}

RawStatement::~RawStatement() = default;

const std::vector<ValueType> &RawStatement::parameterTypes() const
{
    return m_impl->parameterTypes;
}

const std::vector<RawColumn> &RawStatement::columns() const
{
    return m_impl->columns;
}

const RawRow &RawStatement::returned() const
{
    return m_impl->returned;
}

// An output buffer is passed only when the statement has output, and returned is read only then,
// for example from INSERT ... RETURNING. The result is the server's count of affected records.
quint64 RawStatement::execute(const std::vector<RawParameter> &parameters)
{
    Impl &d = *m_impl;
    fb::Status st;
    std::vector<unsigned char> message;
    const fb::Owned<IMessageMetadata> input = d.input(parameters, message);
    d.statement->execute(&st, d.handle(), input.get(), input ? message.data() : nullptr, d.output.get(),
                         d.outputMessage.empty() ? nullptr : d.outputMessage.data());
    d.returned = d.columns.empty() ? RawRow() : d.outputRow();
    return d.statement->getAffectedRecords(&st);
}

// Each row is copied by outputRow() because the next fetchNext overwrites the same buffer.
// Fetching stops at the first result other than RESULT_OK.
std::vector<RawRow> RawStatement::fetchAll(const std::vector<RawParameter> &parameters)
{
    Impl &d = *m_impl;
    fb::Status st;
    std::vector<unsigned char> message;
    const fb::Owned<IMessageMetadata> input = d.input(parameters, message);
    fb::Owned<IResultSet> cursor(
        d.statement->openCursor(&st, d.handle(), input.get(), input ? message.data() : nullptr, d.output.get(), 0));
    std::vector<RawRow> rows;
    unsigned char *buffer = d.outputMessage.data();
    while (cursor->fetchNext(&st, buffer) == IStatus::RESULT_OK)
        rows.push_back(d.outputRow());
    fb::close(cursor);
    return rows;
}

// One view points at the shared output buffer, and each fetchNext refills it before visit runs.
// Blob columns show their id bytes, not their contents.
void RawStatement::fetchEach(const std::function<void(const RawRowView &)> &visit,
                             const std::vector<RawParameter> &parameters)
{
    Impl &d = *m_impl;
    fb::Status st;
    std::vector<unsigned char> message;
    const fb::Owned<IMessageMetadata> input = d.input(parameters, message);
    fb::Owned<IResultSet> cursor(
        d.statement->openCursor(&st, d.handle(), input.get(), input ? message.data() : nullptr, d.output.get(), 0));
    RawRowView row;
    row.m_message = d.outputMessage.data();
    row.m_layout = &d.layout;
    while (cursor->fetchNext(&st, d.outputMessage.data()) == IStatus::RESULT_OK)
        visit(row);
    fb::close(cursor);
}

// Any nonzero indicator counts as NULL.
bool RawRowView::isNull(std::size_t column) const
{
    return load<qint16>(m_message + m_layout->nullOffsets[column]) != 0;
}

// The returned view points into the output buffer. A blob column gives the bytes of its id.
std::string_view RawRowView::bytes(std::size_t column) const
{
    if (isNull(column))
        return {};
    const unsigned char *slot = m_message + m_layout->offsets[column];
    const ValueType &t = m_layout->types[column];
    if (t.sqlType == SQL_VARYING)
        return {reinterpret_cast<const char *>(slot + 2), load<quint16>(slot)};
    return {reinterpret_cast<const char *>(slot), t.length};
}

// Scale is ignored, and both NULL and a non-integer type give 0.
qint64 RawRowView::integer(std::size_t column) const
{
    if (isNull(column))
        return 0;
    const unsigned char *slot = m_message + m_layout->offsets[column];
    switch (m_layout->types[column].sqlType) {
    case SQL_SHORT: return load<qint16>(slot);
    case SQL_LONG: return load<qint32>(slot);
    case SQL_INT64: return load<qint64>(slot);
    default: return 0;
    }
}

QString TextOf(const RawValue &value)
{
    return fb::decodeText(value.bytes);
}

// Only scale 0 with a byte count matching the type is accepted, e.g. SQL_LONG with 4 bytes. A
// scaled numeric throws even though it is stored as an integer.
qint64 IntegerOf(const ValueType &type, const RawValue &value)
{
    if (value.null)
        throw DbError(QStringLiteral("The value is NULL"));
    if (type.scale == 0) {
        if (type.sqlType == SQL_SHORT && value.bytes.size() == 2)
            return load<qint16>(reinterpret_cast<const unsigned char *>(value.bytes.constData()));
        if (type.sqlType == SQL_LONG && value.bytes.size() == 4)
            return load<qint32>(reinterpret_cast<const unsigned char *>(value.bytes.constData()));
        if (type.sqlType == SQL_INT64 && value.bytes.size() == 8)
            return load<qint64>(reinterpret_cast<const unsigned char *>(value.bytes.constData()));
    }
    throw DbError(QStringLiteral("The value is not a whole number"));
}

// Integers take a decimal comma at their scale. For example, -12345 with scale -2 gives "123,45"
// with a minus sign, and 5 with scale -2 pads to "005" and gives "0,05". A size that fits no
// integer type prints 0. Dates add the epoch to reach a Julian day, and times divide
// ten-thousandths by 10 to get milliseconds. Any other type, or a wrong size, prints its byte
// count.
QString DisplayText(const ValueType &type, const RawValue &value)
{
    if (value.null)
        return QStringLiteral("NULL");
    const auto *p = reinterpret_cast<const unsigned char *>(value.bytes.constData());
    const auto size = static_cast<std::size_t>(value.bytes.size());
    // ISC_DATE counts days from 17 November 1858, Julian day 2400001; ISC_TIME ten-thousandths
    // of a second.
    constexpr qint64 IscDateEpoch = 2400001;
    switch (type.sqlType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 n = 0;
        if (type.sqlType == SQL_SHORT && size == 2)
            n = load<qint16>(p);
        else if (type.sqlType == SQL_LONG && size == 4)
            n = load<qint32>(p);
        else if (size == 8)
            n = load<qint64>(p);
        QString digits = QString::number(n < 0 ? -n : n);
        if (type.scale < 0) {
            digits = digits.rightJustified(-type.scale + 1, u'0');
            digits.insert(digits.size() + type.scale, u',');
        }
        return n < 0 ? u'-' + digits : digits;
    }
    case SQL_TEXT:
    case SQL_VARYING: {
        QString text = fb::decodeText(value.bytes);
        while (text.endsWith(u' '))
            text.chop(1);
        return u'\'' + text + u'\'';
    }
    case SQL_TYPE_DATE:
        if (size == 4)
            return QDate::fromJulianDay(load<ISC_DATE>(p) + IscDateEpoch).toString(QStringLiteral("dd/MM/yyyy"));
        break;
    case SQL_TYPE_TIME:
        if (size == 4)
            return QTime::fromMSecsSinceStartOfDay(static_cast<int>(load<ISC_TIME>(p) / 10))
                .toString(QStringLiteral("HH:mm:ss"));
        break;
    case SQL_TIMESTAMP:
        if (size == 8)
            return QDateTime(QDate::fromJulianDay(load<ISC_DATE>(p) + IscDateEpoch),
                             QTime::fromMSecsSinceStartOfDay(static_cast<int>(load<ISC_TIME>(p + 4) / 10)))
                .toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        break;
    default:
        break;
    }
    return QStringLiteral("(%1 bytes)").arg(value.bytes.size());
}

// The statement is prepared anew on every call.
quint64 ExecuteCounted(Transaction &transaction, const QString &sql, const std::vector<RawParameter> &parameters)
{
    RawStatement statement(transaction, sql);
    return statement.execute(parameters);
}

} // namespace db
