/*
 * Checks the unification journals against the history from outside the program. journalState reads
 * the state of the single 'U' journal named by a report file. journalInconsistencies keys every
 * history row and every journal by date, time, table letter and digest, then counts the rows under
 * each key. It reports journals with no history row, journals short of items, undo marks that
 * disagree with undo rows, and keys whose counts differ.
 */
#include "JournalCheck.h"

#include <QCryptographicHash>
#include <QDate>
#include <QMap>
#include <QStringEncoder>
#include <QTime>

namespace {

// Joins an ISO date, a time to milliseconds, the trimmed letter and the digest with single spaces.
// Equal keys on both sides are what tie a journal to its history row.
QString linkOf(const QVariant &date, const QVariant &time, const QVariant &letter, const QByteArray &digest)
{
    return date.toDate().toString(Qt::ISODate) + u' ' + time.toTime().toString(QStringLiteral("HH:mm:ss.zzz")) + u' '
        + letter.toString().trimmed() + u' ' + QString::fromLatin1(digest);
}

QByteArray digestOf(const QString &log)
{
    // The history side hashes the log's windows-1252 bytes to lowercase hex. A journal matches
    // only if its trimmed UDR_RESUMO holds exactly that text.
    QStringEncoder encoder("windows-1252");
    const QByteArray bytes = encoder(log);
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool hasTable(const RowsFunction &rows, const QString &table)
{
    return !rows(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%1'").arg(table)).isEmpty();
}

bool hasJournal(const RowsFunction &rows)
{
    return hasTable(rows, QStringLiteral("UNIDIARIO"));
}

} // namespace

QChar journalState(const RowsFunction &rows, const QString &reportFile)
{
    if (!hasJournal(rows))
        return {};
    QString name = reportFile;
    // Doubling quotes keeps a name with an apostrophe one SQL literal.
    name.replace(u'\'', QStringLiteral("''"));
    const auto found = rows(QStringLiteral("SELECT UDR_SITUACAO FROM UNIDIARIO WHERE UDR_TIPO = 'U' AND "
                                           "UDR_ARQUIVO = '%1'")
                                .arg(name));
    // No matching row and several matching rows both give a null QChar.
    if (found.size() != 1)
        return {};
    const QString state = found.first().value(0).toString();
    return state.isEmpty() ? QChar() : state.at(0);
}

QStringList journalInconsistencies(const RowsFunction &rows)
{
    QStringList problems;
    // Before the first run the program has made neither table.
    const auto history = hasTable(rows, QStringLiteral("UNIFICACAO"))
        ? rows(QStringLiteral("SELECT UNI_DATA, UNI_HORA, UNI_TABELA, UNI_LOG FROM UNIFICACAO"))
        : QList<QVariantList>();
    if (!hasJournal(rows)) {
        if (!history.isEmpty())
            problems << QStringLiteral("%1 history rows and no journal table").arg(history.size());
        return problems;
    }
    QMap<QString, int> historyLinks;
    // Counted rather than flagged, since rows may share a key.
    for (const QVariantList &h : history)
        ++historyLinks[linkOf(h[0], h[1], h[2], digestOf(h[3].toString()))];

    const auto journals = rows(QStringLiteral(
        "SELECT D.UDR_CODIGO, D.UDR_DATA, D.UDR_HORA, D.UDR_TABELA, D.UDR_RESUMO, D.UDR_ITENS, D.UDR_TIPO, "
        "D.UDR_SITUACAO, D.UDR_ORIGEM, (SELECT COUNT(*) FROM UNIDIARIOITEM I WHERE I.UDR_CODIGO = D.UDR_CODIGO) "
        "FROM UNIDIARIO D"));
    QMap<QString, int> journalLinks;
    QMap<qint64, QString> undoneBy;
    for (const QVariantList &j : journals) {
        const qint64 id = j[0].toLongLong();
        const QString link = linkOf(j[1], j[2], j[3], j[4].toString().trimmed().toLatin1());
        ++journalLinks[link];
        if (!historyLinks.contains(link))
            problems << QStringLiteral("journal %1 has no history row").arg(id);
        if (j[5].toLongLong() != j[9].toLongLong())
            problems << QStringLiteral("journal %1 holds %2 of its %3 items").arg(id).arg(j[9].toLongLong()).arg(j[5].toLongLong());
        if (j[6].toString() == QLatin1String("D"))
            undoneBy[j[8].toLongLong()] = link;
    }
    for (const QVariantList &j : journals) {
        const qint64 id = j[0].toLongLong();
        const bool undone = j[6].toString() == QLatin1String("U") && j[7].toString() == QLatin1String("D");
        // Only 'U' journals are checked. One whose situation is 'D' must be named by an undo row,
        // and an open one must not be.
        if (undone != undoneBy.contains(id) && j[6].toString() == QLatin1String("U"))
            problems << QStringLiteral("journal %1 is %2 but %3 undo row names it")
                            .arg(id)
                            .arg(undone ? QStringLiteral("undone") : QStringLiteral("open"),
                                 undone ? QStringLiteral("no") : QStringLiteral("an"));
    }
    // Keys found only among journals were reported above, so this pass walks the history keys.
    for (auto it = historyLinks.cbegin(); it != historyLinks.cend(); ++it)
        if (journalLinks.value(it.key()) != it.value())
            problems << QStringLiteral("%1 history rows and %2 journals for %3")
                            .arg(it.value())
                            .arg(journalLinks.value(it.key()))
                            .arg(it.key());
    return problems;
}
