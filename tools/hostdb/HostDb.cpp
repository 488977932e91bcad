/*
 * Wraps the Firebird client API behind Database: it creates, attaches and drops databases, runs
 * single statements and queries each in a short transaction of its own, and runs prepared
 * statements inside one explicit transaction opened by begin() and ended by commit() or
 * rollback(). Text goes both ways as Windows-1252, matching the WIN1252 connection character set
 * put in every DPB. Client exceptions become HostDbError through guarded(). Prepared statements
 * live only as long as the explicit transaction, because finish() frees them all before ending it.
 * The embedded schema script is also split into statements here, optionally with tables separated
 * from their keys and indexes so rows can be loaded first.
 */
#include "HostDb.h"

#include <firebird/Interface.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <cstring>
#include <limits>

// The schema script's text, generated at configure time from schema.sql.
extern const char *const HostDbSchemaText;

namespace hostdb {

namespace {

Firebird::IMaster *master()
{
    // One master interface for the whole process, fetched on first use; the function-local static
    // makes that initialisation happen once even with several threads.
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util()
{
    return master()->getUtilInterface();
}

QByteArray toCp1252(const QString &text)
{
    // Windows-1252 keeps no state between texts, so one encoder serves every call.
    static QStringEncoder encoder("windows-1252");
    return encoder.encode(text);
}

QString fromCp1252(const char *data, qsizetype size)
{
    QStringDecoder decoder("windows-1252");
    return decoder.decode(QByteArrayView(data, size));
}

/// A status wrapper that throws FbException and gives its status back when done.
class Status {
public:
    Status() : m_wrapper(master()->getStatus()) {}
    ~Status() { m_wrapper.dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    // Taking the address of a Status yields the throwing wrapper, so "&st" can be passed wherever
    // the client API expects a status; the destructor disposes of the status object the master
    // handed out.
    Firebird::ThrowStatusWrapper *operator&() { return &m_wrapper; }

private:
    Firebird::ThrowStatusWrapper m_wrapper;
};

QString formatStatus(const Firebird::IStatus *status)
{
    char buffer[2048];
    // The client writes a null-terminated message into the buffer, cut to its 2048 bytes if
    // longer.
    util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus *>(status));
    return fromCp1252(buffer, qsizetype(std::strlen(buffer))).trimmed();
}

/// Runs a client call, turning the client's exception into HostDbError.
template <typename F>
auto guarded(const QString &what, F &&f) -> decltype(f())
{
    // Only client exceptions are translated; a HostDbError thrown inside f, as run() does for bad
    // values, passes through unchanged. With what "Cannot attach a.fdb" the message becomes
    // "Cannot attach a.fdb: " plus the client's text; with an empty what it is the client's text
    // alone.
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        const QString text = formatStatus(e.getStatus());
        throw HostDbError(what.isEmpty() ? text : what + QStringLiteral(": ") + text);
    }
}

template <typename T>
void put(unsigned char *buffer, unsigned offset, T value)
{
    // Copies the value's bytes, so the buffer offset need not be aligned for T nor the buffer
    // typed as T.
    std::memcpy(buffer + offset, &value, sizeof value);
}

template <typename T>
T get(const unsigned char *buffer, unsigned offset)
{
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

qint64 scaledInteger(const Value &v, int scale)
{
    // Converts a value to the integer a scaled column stores. For NUMERIC(15,2) the scale is -2
    // and the factor 100, so Double 12.345 becomes llround(1234.5) = 1235 (halves round away from
    // zero) and Int 7 becomes 700. With scale 0, an Int passes through untouched.
    double factor = std::pow(10.0, -scale);
    if (v.kind == Value::Kind::Int)
        return scale == 0 ? v.i : std::llround(double(v.i) * factor);
    return std::llround(v.d * factor);
}

/// A transaction's parameters: snapshot, read-write, waiting at most ten seconds on a lock so
/// that a test that conflicts with an open transaction fails instead of hanging.
std::vector<unsigned char> defaultTpb()
{
    // After isc_tpb_lock_timeout comes the value's length, 4, then the value itself low byte
    // first: 10, 0, 0, 0 is ten.
    return {isc_tpb_version3, isc_tpb_concurrency, isc_tpb_write, isc_tpb_wait, isc_tpb_lock_timeout, 4,
            10, 0, 0, 0};
}

} // namespace


// The text is stored already encoded, so run() copies its bytes directly and its length checks
// count Windows-1252 bytes, one per character.
Value::Value(const QString &v) : kind(Kind::Text), text(toCp1252(v)) {}

// A prepared statement, its input metadata and a buffer sized to the input message; run() refills
// and reuses that buffer on every call, and the statement's place in Impl::prepared is the handle
// prepare() returns.
struct Prepared {
    Firebird::IStatement *statement = nullptr;
    Firebird::IMessageMetadata *input = nullptr;
    std::vector<unsigned char> buffer;
};

struct Database::Impl {
    QString location;
    Firebird::IAttachment *attachment = nullptr;
    // The transaction opened by begin(), or null. execute() and rows() never use it; they always
    // start transactions of their own.
    Firebird::ITransaction *transaction = nullptr;
    std::vector<Prepared> prepared;

    // The caller owns the returned transaction and must commit or roll it back; a failure to start
    // throws the client's exception, which callers wrap in guarded().
    Firebird::ITransaction *startTransaction()
    {
        Status st;
        const auto tpb = defaultTpb();
        return attachment->startTransaction(&st, unsigned(tpb.size()), tpb.data());
    }

    void freePrepared()
    {
        // A failure on one statement falls back to releasing it, so the loop still reaches every
        // entry and the list is always emptied.
        for (Prepared &p : prepared) {
            try {
                Status st;
                if (p.input)
                    p.input->release();
                if (p.statement)
                    p.statement->free(&st);
            } catch (const Firebird::FbException &) {
                // A statement that cannot be freed goes with the attachment.
                if (p.statement)
                    p.statement->release();
            }
        }
        prepared.clear();
    }

    QVariant readColumn(Firebird::IMessageMetadata *meta, unsigned i, const unsigned char *buf,
                        Firebird::ITransaction *tra);
};

namespace {

// Returns the builder owned by a unique_ptr whose deleter disposes of it, so callers can add items
// (dialect, page size) before reading its buffer. The password item is left out when the password
// is empty.
std::unique_ptr<Firebird::IXpbBuilder, void (*)(Firebird::IXpbBuilder *)> makeDpb(const QString &user,
                                                                                  const QString &password)
{
    Status st;
    auto *dpb = util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
    std::unique_ptr<Firebird::IXpbBuilder, void (*)(Firebird::IXpbBuilder *)> holder(
        dpb, [](Firebird::IXpbBuilder *b) { b->dispose(); });
    dpb->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
    if (!password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
    // WIN1252 as the connection character set is what lets toCp1252 and fromCp1252 encode and
    // decode every text that crosses the connection.
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
    return holder;
}

} // namespace

Database::Database(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Rolls back an open transaction, freeing its statements first, then detaches. Each step falls
// back to release() on failure, so the destructor never throws. A dropped database has a null
// attachment, and the destructor then does nothing.
Database::~Database()
{
    if (!m_impl->attachment)
        return;
    try {
        if (m_impl->transaction) {
            m_impl->freePrepared();
            Status st;
            m_impl->transaction->rollback(&st);
            m_impl->transaction = nullptr;
        }
    } catch (const Firebird::FbException &) {
        m_impl->transaction->release();
        m_impl->transaction = nullptr;
    }
    try {
        Status st;
        m_impl->attachment->detach(&st);
    } catch (const Firebird::FbException &) {
        m_impl->attachment->release();
    }
}

std::unique_ptr<Database> Database::createEmpty(const QString &location, const CreateOptions &options)
{
    auto impl = std::make_unique<Impl>();
    impl->location = location;
    guarded(QStringLiteral("Cannot create %1").arg(location), [&] {
        Status st;
        auto dpb = makeDpb(options.user, options.password);
        // Dialect 3 matches the dialect passed to every execute and prepare call in this file.
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertString(&st, isc_dpb_set_db_charset, options.charset.toUtf8().constData());
        dpb->insertInt(&st, isc_dpb_page_size, options.pageSize);
        dpb->insertInt(&st, isc_dpb_force_write, options.forcedWrites ? 1 : 0);
        impl->attachment = master()->getDispatcher()->createDatabase(
            &st, location.toUtf8().constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    });
    // createDatabase leaves the new database attached, so it can be used at once.
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

std::unique_ptr<Database> Database::create(const QString &location, const CreateOptions &options)
{
    // Each schema statement commits in its own transaction, so if one fails the tables created
    // before it remain.
    auto db = createEmpty(location, options);
    db->executeEach(schemaStatements(options.optionalTables));
    return db;
}

std::unique_ptr<Database> Database::attach(const QString &location, const QString &user,
                                           const QString &password)
{
    auto impl = std::make_unique<Impl>();
    impl->location = location;
    guarded(QStringLiteral("Cannot attach %1").arg(location), [&] {
        Status st;
        auto dpb = makeDpb(user, password);
        impl->attachment = master()->getDispatcher()->attachDatabase(
            &st, location.toUtf8().constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    });
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

// Runs one statement that takes no parameters in its own transaction and commits at once. Any
// exception rolls that transaction back, or releases it if the rollback fails too, and is
// rethrown. Its changes are separate from begin()'s transaction, and a lock conflict with that
// transaction fails after the ten-second timeout.
void Database::execute(const QString &sql)
{
    const QByteArray text = toCp1252(sql);
    guarded(QString(), [&] {
        Status st;
        Firebird::ITransaction *tra = m_impl->startTransaction();
        try {
            m_impl->attachment->execute(&st, tra, 0, text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
            tra->commit(&st);
        } catch (...) {
            Status st2;
            try {
                tra->rollback(&st2);
            } catch (const Firebird::FbException &) {
                tra->release();
            }
            throw;
        }
    });
}

void Database::executeEach(const QStringList &statements)
{
    // Stops at the first statement that throws; the statements before it stay committed.
    for (const QString &s : statements)
        execute(s);
}

// Converts column i of a fetched row to a QVariant. A nonzero null indicator gives an invalid
// QVariant. Clearing the low bit of the type drops the nullable flag Firebird keeps there. Scaled
// integers become doubles: 1234 in a NUMERIC(15,2) column (scale -2) gives 12.34.
QVariant Database::Impl::readColumn(Firebird::IMessageMetadata *meta, unsigned i, const unsigned char *buf,
                                    Firebird::ITransaction *tra)
{
    Status st;
    const unsigned offset = meta->getOffset(&st, i);
    if (get<short>(buf, meta->getNullOffset(&st, i)) != 0)
        return QVariant();
    const unsigned type = meta->getType(&st, i) & ~1u;
    const int scale = meta->getScale(&st, i);
    const double factor = std::pow(10.0, scale);
    switch (type) {
    case SQL_TEXT:
        // CHAR values come back at their full declared length, trailing spaces included.
        return fromCp1252(reinterpret_cast<const char *>(buf + offset), qsizetype(meta->getLength(&st, i)));
    case SQL_VARYING: {
        const auto len = get<unsigned short>(buf, offset);
        return fromCp1252(reinterpret_cast<const char *>(buf + offset + 2), qsizetype(len));
    }
    case SQL_SHORT: {
        const auto v = get<short>(buf, offset);
        return scale == 0 ? QVariant(int(v)) : QVariant(double(v) * factor);
    }
    case SQL_LONG: {
        const auto v = get<ISC_LONG>(buf, offset);
        return scale == 0 ? QVariant(int(v)) : QVariant(double(v) * factor);
    }
    case SQL_INT64: {
        const auto v = get<ISC_INT64>(buf, offset);
        return scale == 0 ? QVariant(qlonglong(v)) : QVariant(double(v) * factor);
    }
    case SQL_FLOAT:
        return double(get<float>(buf, offset));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return get<double>(buf, offset);
    case SQL_BOOLEAN:
        return get<unsigned char>(buf, offset) != 0;
    case SQL_TYPE_DATE: {
        unsigned y, m, d;
        util()->decodeDate(get<ISC_DATE>(buf, offset), &y, &m, &d);
        return QDate(int(y), int(m), int(d));
    }
    case SQL_TYPE_TIME: {
        unsigned h, mi, s, frac;
        util()->decodeTime(get<ISC_TIME>(buf, offset), &h, &mi, &s, &frac);
        // The time's fraction counts tenths of a millisecond, so dividing by 10 gives
        // milliseconds.
        return QTime(int(h), int(mi), int(s), int(frac / 10));
    }
    case SQL_TIMESTAMP: {
        const auto ts = get<ISC_TIMESTAMP>(buf, offset);
        unsigned y, m, d, h, mi, s, frac;
        util()->decodeDate(ts.timestamp_date, &y, &m, &d);
        util()->decodeTime(ts.timestamp_time, &h, &mi, &s, &frac);
        return QDateTime(QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(frac / 10)));
    }
    // Reads the blob in 8 KB pieces. RESULT_SEGMENT means a segment was larger than the chunk and
    // its rest comes with the next call. Any other result ends the loop. Subtype 1 is text and is
    // decoded; every other subtype comes back as raw bytes.
    case SQL_BLOB: {
        ISC_QUAD id = get<ISC_QUAD>(buf, offset);
        Firebird::IBlob *blob = attachment->openBlob(&st, tra, &id, 0, nullptr);
        QByteArray data;
        char chunk[8192];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(&st, sizeof chunk, chunk, &got);
            if (rc == Firebird::IStatus::RESULT_OK || rc == Firebird::IStatus::RESULT_SEGMENT)
                data.append(chunk, qsizetype(got));
            else
                break;
        }
        blob->close(&st);
        if (meta->getSubType(&st, i) == 1)
            return fromCp1252(data.constData(), data.size());
        return data;
    }
    default:
        throw HostDbError(QStringLiteral("Unsupported column type %1").arg(type));
    }
}

// Runs a query in a transaction of its own and holds all its rows in memory before committing.
// Each row lists the columns in select order. On failure, the cursor, metadata and statement are
// released and the transaction rolled back before the exception is rethrown.
QList<QVariantList> Database::rows(const QString &sql)
{
    const QByteArray text = toCp1252(sql);
    QList<QVariantList> result;
    guarded(QString(), [&] {
        Status st;
        Firebird::ITransaction *tra = m_impl->startTransaction();
        Firebird::IStatement *stmt = nullptr;
        Firebird::IMessageMetadata *meta = nullptr;
        Firebird::IResultSet *rs = nullptr;
        try {
            stmt = m_impl->attachment->prepare(&st, tra, 0, text.constData(), 3,
                                               Firebird::IStatement::PREPARE_PREFETCH_METADATA);
            meta = stmt->getOutputMetadata(&st);
            const unsigned count = meta->getCount(&st);
            std::vector<unsigned char> buffer(meta->getMessageLength(&st));
            rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
            // The one buffer is refilled by each fetch, so readColumn copies every value out
            // before the next row arrives; any result other than OK ends the loop.
            while (rs->fetchNext(&st, buffer.data()) == Firebird::IStatus::RESULT_OK) {
                QVariantList row;
                row.reserve(count);
                for (unsigned i = 0; i < count; ++i)
                    row.append(m_impl->readColumn(meta, i, buffer.data(), tra));
                result.append(row);
            }
            rs->close(&st);
            rs = nullptr;
            meta->release();
            meta = nullptr;
            stmt->free(&st);
            stmt = nullptr;
            tra->commit(&st);
        } catch (...) {
            if (rs)
                rs->release();
            if (meta)
                meta->release();
            if (stmt)
                stmt->release();
            Status st2;
            try {
                tra->rollback(&st2);
            } catch (const Firebird::FbException &) {
                tra->release();
            }
            throw;
        }
    });
    return result;
}

// Returns the first column of the first row, or an invalid QVariant when the query returns no
// rows. rows() still reads every row the query returns.
QVariant Database::scalar(const QString &sql)
{
    const auto all = rows(sql);
    if (all.isEmpty() || all.first().isEmpty())
        return QVariant();
    return all.first().first();
}

bool Database::tableExists(const QString &name)
{
    // The name is compared in upper case, the form unquoted identifiers are stored in. Views and
    // system tables are not counted.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%1' "
                                 "AND RDB$VIEW_BLR IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0")
                      .arg(name.toUpper()))
               .toInt() > 0;
}

QStringList Database::tableNames()
{
    QStringList names;
    const auto all = rows(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL "
                                         "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$RELATION_NAME"));
    for (const QVariantList &row : all)
        names.append(row.value(0).toString().trimmed());
    return names;
}

void Database::grantAccess(const QString &user)
{
    QStringList statements;
    for (const QString &table : tableNames())
        statements.append(QStringLiteral("GRANT ALL ON %1 TO USER %2").arg(table, user));
    // Each GRANT runs and commits on its own, and the list ends with the right to create tables.
    statements.append(QStringLiteral("GRANT CREATE TABLE TO USER %1").arg(user));
    executeEach(statements);
}

void Database::begin()
{
    // Only one explicit transaction can be open at a time.
    if (m_impl->transaction)
        throw HostDbError(QStringLiteral("A transaction is already open"));
    guarded(QString(), [&] { m_impl->transaction = m_impl->startTransaction(); });
}

// Returns the statement's index, valid until commit(), rollback() or drop() frees every prepared
// statement. Indexes start again at 0 after that, because the list is cleared.
int Database::prepare(const QString &sql)
{
    if (!m_impl->transaction)
        throw HostDbError(QStringLiteral("prepare() needs begin() first"));
    const QByteArray text = toCp1252(sql);
    Prepared p;
    guarded(sql, [&] {
        Status st;
        p.statement = m_impl->attachment->prepare(&st, m_impl->transaction, 0, text.constData(), 3,
                                                  Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        p.input = p.statement->getInputMetadata(&st);
        p.buffer.assign(p.input->getMessageLength(&st), 0);
    });
    m_impl->prepared.push_back(std::move(p));
    return int(m_impl->prepared.size()) - 1;
}

// Fills the statement's buffer from values in parameter order, then executes it in begin()'s
// transaction with no output message, so only statements that return no rows suit it. The buffer
// is reused, and the count check makes every call set every parameter.
void Database::run(int statement, const std::vector<Value> &values)
{
    Prepared &p = m_impl->prepared.at(std::size_t(statement));
    guarded(QString(), [&] {
        Status st;
        const unsigned count = p.input->getCount(&st);
        if (values.size() != count)
            throw HostDbError(QStringLiteral("Statement %1 takes %2 values, got %3")
                                  .arg(statement)
                                  .arg(count)
                                  .arg(values.size()));
        unsigned char *buf = p.buffer.data();
        for (unsigned i = 0; i < count; ++i) {
            const Value &v = values[i];
            const unsigned offset = p.input->getOffset(&st, i);
            const unsigned nullOffset = p.input->getNullOffset(&st, i);
            if (v.kind == Value::Kind::Null) {
                put<short>(buf, nullOffset, -1);
                continue;
            }
            put<short>(buf, nullOffset, 0);
            const unsigned type = p.input->getType(&st, i) & ~1u;
            const unsigned length = p.input->getLength(&st, i);
            const int scale = p.input->getScale(&st, i);
            // Numbers are also rendered as text so they can fill CHAR or VARCHAR parameters: Int
            // 42 gives "42", Double 3.14159 gives "3.14", always with two decimals.
            QByteArray text = v.text;
            if (v.kind == Value::Kind::Int)
                text = QByteArray::number(v.i);
            else if (v.kind == Value::Kind::Double)
                text = QByteArray::number(v.d, 'f', 2);
            switch (type) {
            case SQL_TEXT:
                if (unsigned(text.size()) > length)
                    throw HostDbError(QStringLiteral("Value too long for parameter %1: %2")
                                          .arg(i)
                                          .arg(QString::fromLatin1(text)));
                // CHAR parameters are padded with spaces to their declared length in bytes; a
                // longer text throws before anything is written.
                std::memset(buf + offset, ' ', length);
                std::memcpy(buf + offset, text.constData(), std::size_t(text.size()));
                break;
            case SQL_VARYING:
                if (unsigned(text.size()) > length)
                    throw HostDbError(QStringLiteral("Value too long for parameter %1").arg(i));
                // VARCHAR is a two-byte length followed by the bytes.
                put<unsigned short>(buf, offset, static_cast<unsigned short>(text.size()));
                std::memcpy(buf + offset + 2, text.constData(), std::size_t(text.size()));
                break;
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                if (v.kind != Value::Kind::Int && v.kind != Value::Kind::Double)
                    throw HostDbError(QStringLiteral("Parameter %1 takes a number").arg(i));
                // For a NUMERIC(4,1) stored as SMALLINT, Double 12.34 becomes 123. A result beyond
                // the column's integer type throws instead of wrapping.
                const qint64 n = scaledInteger(v, scale);
                if (type == SQL_SHORT) {
                    if (n < std::numeric_limits<short>::min() || n > std::numeric_limits<short>::max())
                        throw HostDbError(QStringLiteral("Parameter %1 out of range").arg(i));
                    put<short>(buf, offset, static_cast<short>(n));
                } else if (type == SQL_LONG) {
                    if (n < std::numeric_limits<ISC_LONG>::min() || n > std::numeric_limits<ISC_LONG>::max())
                        throw HostDbError(QStringLiteral("Parameter %1 out of range").arg(i));
                    put<ISC_LONG>(buf, offset, static_cast<ISC_LONG>(n));
                } else {
                    put<ISC_INT64>(buf, offset, n);
                }
                break;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                put<double>(buf, offset, v.kind == Value::Kind::Int ? double(v.i) : v.d);
                break;
            case SQL_FLOAT:
                put<float>(buf, offset, static_cast<float>(v.kind == Value::Kind::Int ? double(v.i) : v.d));
                break;
            case SQL_TYPE_DATE:
            case SQL_TIMESTAMP: {
                if (v.kind != Value::Kind::Date || !v.date.isValid())
                    throw HostDbError(QStringLiteral("Parameter %1 takes a date").arg(i));
                const ISC_DATE d = util()->encodeDate(unsigned(v.date.year()), unsigned(v.date.month()),
                                                      unsigned(v.date.day()));
                if (type == SQL_TYPE_DATE) {
                    put<ISC_DATE>(buf, offset, d);
                } else {
                    // A TIMESTAMP parameter gets the date at midnight, with a time part of zero.
                    ISC_TIMESTAMP ts{d, 0};
                    put<ISC_TIMESTAMP>(buf, offset, ts);
                }
                break;
            }
            default:
                throw HostDbError(QStringLiteral("Unsupported parameter type %1").arg(type));
            }
        }
        p.statement->execute(&st, m_impl->transaction, p.input, buf, nullptr, nullptr);
    });
}

void Database::commit()
{
    finish(true);
}

void Database::rollback()
{
    finish(false);
}

// Does nothing when no transaction is open. The prepared statements are freed before the commit or
// rollback. The pointer is cleared only after that succeeds, so after a failed commit rollback()
// can still end the transaction.
void Database::finish(bool commit)
{
    if (!m_impl->transaction)
        return;
    m_impl->freePrepared();
    guarded(commit ? QStringLiteral("Commit") : QStringLiteral("Rollback"), [&] {
        Status st;
        if (commit)
            m_impl->transaction->commit(&st);
        else
            m_impl->transaction->rollback(&st);
    });
    m_impl->transaction = nullptr;
}

// Rolls back any open transaction and drops the database. The attachment is set to null
// afterwards, so the destructor has nothing left to detach.
void Database::drop()
{
    m_impl->freePrepared();
    if (m_impl->transaction) {
        try {
            Status st;
            m_impl->transaction->rollback(&st);
        } catch (const Firebird::FbException &) {
            m_impl->transaction->release();
        }
        m_impl->transaction = nullptr;
    }
    guarded(QStringLiteral("Cannot drop %1").arg(m_impl->location), [&] {
        Status st;
        m_impl->attachment->dropDatabase(&st);
    });
    m_impl->attachment = nullptr;
}

// Splits the schema script into statements. Blank lines and "--" comment lines are dropped. Lines
// between "-- @optional" and "-- @end" are kept only when optionalTables is set. Kept lines, with
// their indentation, gather until one ends with ';', which is removed. A ';' inside a line does
// not split, and text after the last ';' is not returned.
static QStringList wholeSchema(bool optionalTables)
{
    QStringList statements;
    QString current;
    bool inOptional = false;
    const QStringList lines = QString::fromUtf8(HostDbSchemaText).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line == QLatin1String("-- @optional")) {
            inOptional = true;
            continue;
        }
        if (line == QLatin1String("-- @end")) {
            inOptional = false;
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        if (inOptional && !optionalTables)
            continue;
        current += (current.isEmpty() ? QString() : QStringLiteral("\n")) + raw;
        if (line.endsWith(QLatin1Char(';'))) {
            current.chop(1);
            statements.append(current.trimmed());
            current.clear();
        }
    }
    return statements;
}

// Whole returns the script as it is. Otherwise each CREATE TABLE is rebuilt without its CONSTRAINT
// lines, which become ALTER TABLE ... ADD statements. Primary keys come before the other
// constraints and indexes, so keys that refer to them are added after them. Other statements stay
// with the tables, in script order.
QStringList schemaStatements(bool optionalTables, SchemaPart part)
{
    const QStringList whole = wholeSchema(optionalTables);
    if (part == SchemaPart::Whole)
        return whole;
    static const QRegularExpression createTable(QStringLiteral("^CREATE TABLE (\\w+)"));
    QStringList tables;
    QStringList primaryKeys;
    QStringList others;
    for (const QString &statement : whole) {
        const auto m = createTable.match(statement);
        if (!m.hasMatch()) {
            // Indexes, like the keys, are quicker to build once the rows are in.
            (statement.startsWith(QLatin1String("CREATE INDEX ")) ? others : tables).append(statement);
            continue;
        }
        // Constraints are lines of their own after the columns ("CONSTRAINT name ...").
        QStringList columns;
        // Skips the "CREATE TABLE X (" line, so columns must begin on the next one. "  A INTEGER,"
        // and "  CONSTRAINT PK_X PRIMARY KEY (A)" give column "A INTEGER" and "ALTER TABLE X ADD
        // CONSTRAINT PK_X PRIMARY KEY (A)".
        for (const QString &line : statement.split(QLatin1Char('\n')).mid(1)) {
            QString item = line.trimmed();
            if (item == QLatin1String(")"))
                continue;
            if (item.endsWith(QLatin1Char(',')))
                item.chop(1);
            if (item.startsWith(QLatin1String("CONSTRAINT "))) {
                const QString alter = QStringLiteral("ALTER TABLE %1 ADD %2").arg(m.captured(1), item);
                (item.contains(QLatin1String(" PRIMARY KEY ")) ? primaryKeys : others).append(alter);
            } else {
                columns.append(QStringLiteral("  ") + item);
            }
        }
        tables.append(QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(m.captured(1), columns.join(QStringLiteral(",\n"))));
    }
    return part == SchemaPart::TablesWithoutConstraints ? tables : primaryKeys + others;
}

// The names of the tables the script creates, in script order, with the optional tables only when
// requested.
QStringList schemaTableNames(bool optionalTables)
{
    static const QRegularExpression create(QStringLiteral("^CREATE TABLE (\\w+)"));
    QStringList names;
    for (const QString &s : schemaStatements(optionalTables)) {
        const auto m = create.match(s);
        if (m.hasMatch())
            names.append(m.captured(1));
    }
    return names;
}

} // namespace hostdb
