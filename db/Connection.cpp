#include "Internals.h"

#include <QtDebug>

#include <algorithm>

using namespace Firebird;

namespace db {

DbError::DbError(const QString &message, long code)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code) {}

namespace {

// Ends an active transaction with its default action: commit, and roll back when the commit
// fails. Used where no caller could receive an error (closing the connection, destruction),
// so what fails is reported on the warning channel with the server's text.
void commitOrRollBack(Transaction &t) {
    if (!t.active())
        return;
    try {
        t.commit();
        return;
    } catch (const DbError &e) {
        qWarning().noquote() << "Commit at the end of the transaction failed, rolling back:" << e.message();
    }
    try {
        t.rollback();
    } catch (const DbError &e) {
        qWarning().noquote() << "Rollback after a failed commit failed:" << e.message();
        // The transaction cannot be ended on the server any more; drop the client object.
        t.impl()->handle->release();
        t.impl()->handle = nullptr;
    }
}

} // namespace

// ---- Connection ----------------------------------------------------------------------------

Connection::Connection() : m_impl(std::make_unique<Impl>()) {}

Connection::~Connection() {
    try {
        close();
    } catch (const DbError &e) {
        qWarning().noquote() << "Closing the database connection failed:" << e.message();
    }
    for (Transaction *t : m_impl->transactions)
        t->m_connection = nullptr;
}

void Connection::setDatabaseName(const QString &location) {
    m_impl->location = location;
}

QString Connection::databaseName() const {
    return m_impl->location;
}

void Connection::setCredentials(const QString &user, const QString &password) {
    m_impl->user = user;
    m_impl->password = password;
}

void Connection::open() {
    if (m_impl->attachment)
        return;
    fb::Status st;
    IXpbBuilder *dpb = nullptr;
    try {
        dpb = fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, fb::encodeText(m_impl->user).constData());
        dpb->insertString(&st, isc_dpb_password, fb::encodeText(m_impl->password).constData());
        // Windows-1252 on the wire: the server hands over the stored single-byte text of a
        // WIN1252 database and of a NONE database alike, and takes ours unchanged.
        dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        const QByteArray location = m_impl->location.toLocal8Bit();
        m_impl->attachment = fb::provider()->attachDatabase(&st, location.constData(),
                                                            dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
    } catch (const FbException &e) {
        if (dpb)
            dpb->dispose();
        throw fb::toDbError(e);
    }
    if (afterConnect)
        afterConnect();
}

void Connection::close() {
    if (!m_impl->attachment)
        return;
    // Copy: ending a transaction never changes the list, but a handler might bind datasets.
    const std::vector<Transaction *> transactions = m_impl->transactions;
    for (Transaction *t : transactions) {
        for (Dataset *d : std::vector<Dataset *>(t->impl()->datasets))
            d->close();
        commitOrRollBack(*t);
    }
    fb::Status st;
    try {
        m_impl->attachment->detach(&st);
        m_impl->attachment = nullptr;
    } catch (const FbException &e) {
        m_impl->attachment->release();
        m_impl->attachment = nullptr;
        throw fb::toDbError(e);
    }
}

bool Connection::connected() const {
    return m_impl->attachment != nullptr;
}

void Connection::setDefaultTransaction(Transaction *t) {
    m_impl->defaultTransaction = t;
}

Transaction *Connection::defaultTransaction() const {
    return m_impl->defaultTransaction;
}

QStringList Connection::tableNames() {
    open();
    static const char *const Sql = "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS"
                                   " WHERE RDB$VIEW_BLR IS NULL AND RDB$SYSTEM_FLAG = 0"
                                   " ORDER BY RDB$RELATION_NAME";
    fb::Status st;
    ITransaction *tra = nullptr;
    IStatement *stmt = nullptr;
    IMessageMetadata *meta = nullptr;
    IResultSet *cursor = nullptr;
    QStringList names;
    try {
        // A short read-committed transaction of its own: it sees exactly the committed tables
        // and leaves the program's transaction and its datasets alone.
        const QByteArray tpb = fb::catalogueTransactionParameters();
        tra = m_impl->attachment->startTransaction(&st, static_cast<unsigned>(tpb.size()),
                                                   reinterpret_cast<const unsigned char *>(tpb.constData()));
        stmt = m_impl->attachment->prepare(&st, tra, 0, Sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
        meta = stmt->getOutputMetadata(&st);
        detail::RowStore rows;
        rows.reset(detail::columnsOf(meta));
        std::vector<unsigned char> message(meta->getMessageLength(&st));
        cursor = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
        while (cursor->fetchNext(&st, message.data()) == IStatus::RESULT_OK)
            rows.append(message.data(), {});
        for (int r = 0; r < rows.rowCount(); ++r) {
            QString name = rows.text(r, 0);
            while (name.endsWith(u' '))
                name.chop(1);
            names.append(name);
        }
        fb::closeQuietly(cursor);
        meta->release();
        meta = nullptr;
        fb::freeQuietly(stmt);
        tra->commit(&st);
        tra = nullptr;
    } catch (const FbException &e) {
        fb::closeQuietly(cursor);
        if (meta)
            meta->release();
        fb::freeQuietly(stmt);
        if (tra) {
            try {
                fb::Status st2;
                tra->rollback(&st2);
            } catch (const FbException &) {
                // Nothing to undo in a read-only transaction; the first error is the one to report.
                tra->release();
            }
        }
        throw fb::toDbError(e);
    }
    return names;
}

// ---- Transaction ---------------------------------------------------------------------------

Transaction::Transaction(Connection *connection)
    : m_connection(connection), m_impl(std::make_unique<Impl>()) {
    if (m_connection)
        m_connection->impl()->transactions.push_back(this);
}

Transaction::~Transaction() {
    commitOrRollBack(*this);
    for (Dataset *d : std::vector<Dataset *>(m_impl->datasets)) {
        d->close();
        d->m_transaction = nullptr;
    }
    if (m_connection) {
        auto &list = m_connection->impl()->transactions;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (m_connection->defaultTransaction() == this)
            m_connection->setDefaultTransaction(nullptr);
    }
}

void Transaction::start() {
    if (active())
        return;
    if (!m_connection)
        throw DbError(QStringLiteral("The transaction has no database"));
    if (!m_connection->connected()) {
        m_connection->open();
        // The connection's after-connect handler may have started this transaction already.
        if (active())
            return;
    }
    const QByteArray tpb = fb::transactionParameters(m_isolation);
    fb::Status st;
    try {
        m_impl->handle = m_connection->impl()->attachment->startTransaction(
            &st, static_cast<unsigned>(tpb.size()), reinterpret_cast<const unsigned char *>(tpb.constData()));
    } catch (const FbException &e) {
        throw fb::toDbError(e);
    }
}

void Transaction::commit() {
    finish(true);
}

void Transaction::rollback() {
    finish(false);
}

void Transaction::finish(bool commit) {
    if (!active())
        throw DbError(QStringLiteral("Transaction is not active"));
    for (Dataset *d : std::vector<Dataset *>(m_impl->datasets))
        d->close();
    fb::Status st;
    try {
        if (commit)
            m_impl->handle->commit(&st);
        else
            m_impl->handle->rollback(&st);
        m_impl->handle = nullptr;
    } catch (const FbException &e) {
        throw fb::toDbError(e);
    }
}

bool Transaction::active() const {
    return m_impl->handle != nullptr;
}

void Transaction::attach(Dataset *d) {
    if (std::find(m_impl->datasets.begin(), m_impl->datasets.end(), d) == m_impl->datasets.end())
        m_impl->datasets.push_back(d);
}

void Transaction::detach(Dataset *d) {
    auto &list = m_impl->datasets;
    list.erase(std::remove(list.begin(), list.end(), d), list.end());
}

} // namespace db
