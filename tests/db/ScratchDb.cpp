/*
 * Creates a fresh embedded database through Firebird's interface API and keeps a second attachment
 * whose one read-committed transaction every helper commits after its statement, so each call sees
 * what other attachments have committed.
 */
#include "ScratchDb.h"

#include <firebird/Interface.h>

#include <stdexcept>

using namespace Firebird;

void ScratchDb::createFile(const QString &location, const QString &charset)
{
    IMaster *master = fb_get_master_interface();
    // ThrowStatusWrapper turns every failed call into an FbException, so one catch covers each
    // step and disposes what was made.
    ThrowStatusWrapper st(master->getStatus());
    IXpbBuilder *dpb = nullptr;
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertString(&st, isc_dpb_set_db_charset, charset.toLatin1().constData());
        // Forced writes off, so pages are not flushed on every write of this throwaway file.
        dpb->insertInt(&st, isc_dpb_force_write, 0);
        IAttachment *att = master->getDispatcher()->createDatabase(&st, location.toLocal8Bit().constData(),
                                                                    dpb->getBufferLength(&st), dpb->getBuffer(&st));
        att->detach(&st);
        dpb->dispose();
        st.dispose();
    } catch (const FbException &e) {
        char buffer[1024];
        master->getUtilInterface()->formatStatus(buffer, sizeof buffer, e.getStatus());
        if (dpb)
            dpb->dispose();
        st.dispose();
        throw std::runtime_error(buffer);
    }
}

ScratchDb::ScratchDb(const QString &charset)
{
    m_location = m_dir.filePath(QStringLiteral("tov.gdb"));
    createFile(m_location, charset);
    m_observer = std::make_unique<db::Connection>();
    m_observer->setDatabaseName(m_location);
    m_observer->setCredentials(QStringLiteral("SYSDBA"), QString());
    m_transaction = std::make_unique<db::Transaction>(m_observer.get());
    m_transaction->setIsolation(db::Isolation::ReadCommittedWait);
}

ScratchDb::~ScratchDb()
{
    // The transaction goes before the connection it was built on.
    m_transaction.reset();
    m_observer.reset();
}

void ScratchDb::exec(const QString &sql)
{
    db::Query q;
    q.setTransaction(m_transaction.get());
    q.setSql(sql);
    q.open();
    q.close();
    m_transaction->commit();
}

QList<QVariantList> ScratchDb::rows(const QString &sql)
{
    QList<QVariantList> out;
    db::Query q;
    q.setTransaction(m_transaction.get());
    q.setSql(sql);
    q.open();
    // last() fetches every row, so fetchedCount() is the whole result and valueAt can read any
    // row.
    q.last();
    for (int r = 0; r < q.fetchedCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < q.fieldCount(); ++c)
            row.append(q.valueAt(r, c));
        out.append(row);
    }
    m_transaction->commit();
    return out;
}

QVariant ScratchDb::scalar(const QString &sql)
{
    const QList<QVariantList> r = rows(sql);
    // value(0) gives a null QVariant for a row with no columns, just as an empty result does.
    return r.isEmpty() ? QVariant() : r.first().value(0);
}
