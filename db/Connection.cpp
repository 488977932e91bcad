#include "Internals.h"

#include "DiagnosticLog.h"

#include <QtDebug>

#include <algorithm>

using namespace Firebird;

namespace db {

DbError::DbError(const QString &message, long code) : ::Error(message), m_code(code) {}

namespace {

// Ends an active transaction with its default action: a rollback, or a commit that is rolled
// back when it fails. Used where no caller could receive an error (closing the connection,
// destruction), so what fails is reported on the warning channel and in the diagnostic log,
// with the server's text.
void endWithDefaultAction(Transaction &t) {
    if (!t.active())
        return;
    if (t.defaultAction() == EndAction::Commit) {
        try {
            t.commit();
            return;
        } catch (const DbError &e) {
            qWarning().noquote() << "Commit at the end of the transaction failed, rolling back:" << e.message();
            WriteDiagnostic(Diagnostic::Swallowed,
                            QStringLiteral("a transação não pôde ser confirmada ao terminar e foi desfeita: %1")
                                .arg(e.message()));
        }
    }
    try {
        t.rollback();
    } catch (const DbError &e) {
        // The rollback has dropped the transaction and the attachment (see Transaction::finish).
        qWarning().noquote() << "Rollback at the end of the transaction failed:" << e.message();
        WriteDiagnostic(Diagnostic::Swallowed,
                        QStringLiteral("a transação não pôde ser desfeita ao terminar (a conexão foi largada, e o "
                                       "servidor desfaz o que ela tinha): %1")
                            .arg(e.message()));
    }
}

// Gives up the attachment without ending its transactions: every transaction's client object
// is released and the attachment goes with them, so the server rolls back whatever they held
// and nothing of theirs can be committed later. The next use of the connection attaches anew.
void dropAttachment(Connection &connection) {
    Connection::Impl &c = *connection.impl();
    for (Transaction *t : std::vector<Transaction *>(c.transactions)) {
        for (Dataset *d : std::vector<Dataset *>(t->impl()->datasets))
            d->close();
        fb::abandon(t->impl()->handle);
    }
    // Detached the quiet way: refused (a transaction is still open on the server) or
    // unreachable, the client object is released, which ends the attachment without asking and
    // rolls back what it held.
    c.attachment.reset();
}

} // namespace

// ---- Connection ----------------------------------------------------------------------------

Connection::Connection() : m_impl(std::make_unique<Impl>()) {}

Connection::~Connection() {
    try {
        close();
    } catch (const DbError &e) {
        qWarning().noquote() << "Closing the database connection failed:" << e.message();
        WriteDiagnostic(Diagnostic::Swallowed,
                        QStringLiteral("a conexão com o banco de dados não pôde ser fechada: %1").arg(e.message()));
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
    const fb::Owned<IXpbBuilder> dpb(fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(&st, isc_dpb_user_name, fb::encodeText(m_impl->user).constData());
    dpb->insertString(&st, isc_dpb_password, fb::encodeText(m_impl->password).constData());
    // Windows-1252 on the wire: the server hands over the stored single-byte text of a
    // WIN1252 database and of a NONE database alike, and takes ours unchanged.
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    const QByteArray location = m_impl->location.toLocal8Bit();
    m_impl->attachment.reset(
        fb::provider()->attachDatabase(&st, location.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st)));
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
        endWithDefaultAction(*t);
    }
    // A rollback that failed on the way has dropped the attachment already.
    if (!m_impl->attachment)
        return;
    fb::detach(m_impl->attachment);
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
    // A short read-committed transaction of its own: it sees exactly the committed tables and
    // leaves the program's transaction and its datasets alone. Should anything fail, the holders
    // end the cursor, the statement and then the transaction (a rollback: nothing to undo).
    const QByteArray tpb = fb::catalogueTransactionParameters();
    fb::Owned<ITransaction> tra(m_impl->attachment->startTransaction(
        &st, static_cast<unsigned>(tpb.size()), reinterpret_cast<const unsigned char *>(tpb.constData())));
    detail::RowStore rows;
    {
        const fb::Owned<IStatement> stmt(
            m_impl->attachment->prepare(&st, tra.get(), 0, Sql, 3, IStatement::PREPARE_PREFETCH_METADATA));
        const fb::Owned<IMessageMetadata> meta(stmt->getOutputMetadata(&st));
        rows.reset(detail::columnsOf(meta.get()));
        std::vector<unsigned char> message(meta->getMessageLength(&st));
        const fb::Owned<IResultSet> cursor(stmt->openCursor(&st, tra.get(), nullptr, nullptr, meta.get(), 0));
        while (cursor->fetchNext(&st, message.data()) == IStatus::RESULT_OK)
            rows.append(message.data(), {});
    }
    fb::commit(tra);
    QStringList names;
    for (int r = 0; r < rows.rowCount(); ++r)
        names.append(rows.trimmedText(r, 0));
    return names;
}

// ---- Transaction ---------------------------------------------------------------------------

Transaction::Transaction(Connection *connection)
    : m_connection(connection), m_impl(std::make_unique<Impl>()) {
    if (m_connection)
        m_connection->impl()->transactions.push_back(this);
}

Transaction::~Transaction() {
    endWithDefaultAction(*this);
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
    m_impl->handle.reset(m_connection->impl()->attachment->startTransaction(
        &st, static_cast<unsigned>(tpb.size()), reinterpret_cast<const unsigned char *>(tpb.constData())));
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
    // A refused commit leaves the transaction to the caller, who rolls it back.
    if (commit) {
        fb::commit(m_impl->handle);
        return;
    }
    try {
        fb::rollback(m_impl->handle);
    } catch (const DbError &) {
        // A refused rollback leaves work that must never become durable in a transaction that
        // still looks active: a later commit (the next run's, the one at the end) would make it
        // so. It is dropped with the attachment instead, which the server rolls back.
        if (m_connection)
            dropAttachment(*m_connection);
        else
            fb::abandon(m_impl->handle);
        throw;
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
