// The impact of a unification, counted from the very statements the run would run.

#include "engine/references/Impact.h"

#include "engine/text/TextRules.h"

#include "Settings.h"
#include "ShortTransaction.h"

namespace {

// Heads every error that ComputeImpact returns, followed by a blank line and the reason.
const QString FailureLead = QStringLiteral("Não foi possível calcular o impacto da unificação.");

// DeleteRows, and any value outside the three named ones, falls out of the switch and ends up as
// Deleted.
ImpactAction actionOf(const MergeStatement &statement)
{
    switch (statement.action) {
    case StatementAction::Move:
        return ImpactAction::Moved;
    case StatementAction::DeleteRecord:
        return ImpactAction::RecordDeleted;
    case StatementAction::DeleteRows:
        break;
    }
    return ImpactAction::Deleted;
}

// Runs one count query in the given transaction and reads the first column of its single row as
// the result.
qint64 count(db::Transaction &transaction, const QString &sql)
{
    db::Query query;
    query.setTransaction(&transaction);
    query.setSql(sql);
    query.open();
    const qint64 rows = query.field(0).value().toLongLong();
    query.close();
    return rows;
}

/// Counts every statement of every duplicate's set, in the run's order.
QList<DuplicateImpact> countStatements(const KindOfRecord &kind, qint32 principal, const QStringList &keys,
                                       db::Transaction &transaction)
{
    // The moved columns are resolved once, in this transaction, the way each build of the run
    // resolves them.
    const QList<MovedColumn> moves = ConfiguredMoves(kind, transaction);
    // Declared outside the loop over keys, so it gathers the non-update statements of every
    // duplicate built so far. A later duplicate's counts therefore also leave out rows that an
    // earlier duplicate's deletes would already have removed.
    MergeStatements deletes;
    QList<DuplicateImpact> duplicates;
    for (const QString &key : keys) {
        DuplicateImpact duplicate;
        duplicate.key = key;
        duplicate.code = KeyCode(key);
        for (const MergeStatement &statement :
             BuildMergeStatements(*transaction.connection(), kind, principal, duplicate.code, moves)) {
            // Only deletes on the same server table matter, because the count query adds their
            // conditions to a query on this statement's table. In the product set, for example,
            // the FICHATEC PSV_CODFTC count leaves out rows that the earlier FICHATEC PSV_CODORI
            // delete selects.
            MergeStatements earlier;
            for (const MergeStatement &d : deletes)
                if (d.serverTable() == statement.serverTable())
                    earlier.append(d);
            duplicate.statements.append({statement.text(), statement.serverTable(), statement.serverColumn(),
                                         actionOf(statement), count(transaction, CountQuery(statement, earlier))});
            // Appended only after its own count, so a delete's count never leaves out its own
            // rows.
            if (!statement.update())
                deletes.append(statement);
        }
        duplicates.append(duplicate);
    }
    return duplicates;
}

} // namespace

// The sum of the row counts of all of this duplicate's statements. It is zero when there are no
// statements.
qint64 DuplicateImpact::rows() const
{
    qint64 total = 0;
    for (const StatementImpact &s : statements)
        total += s.rows;
    return total;
}

qint64 UnificationImpact::rows() const
{
    qint64 total = 0;
    for (const DuplicateImpact &d : duplicates)
        total += d.rows();
    return total;
}

// References with zero rows stay in uncovered for display; only those that name a duplicate now
// are returned here.
QList<UncoveredReference> UnificationImpact::blocking() const
{
    QList<UncoveredReference> naming;
    for (const UncoveredReference &reference : uncovered)
        if (reference.rows > 0)
            naming.append(reference);
    return naming;
}

QString CountQuery(const MergeStatement &statement, const MergeStatements &earlierDeletes)
{
    // The statement's own table and condition, as it writes them, so that the count cannot
    // drift from what the statement does. A row that an earlier delete of the run removes is
    // not there any more when this statement runs; "is not true" keeps rows whose column is
    // NULL, which that delete's condition does not select either.
    QString sql = QStringLiteral("select count(*) from ") + statement.serverTable() + QStringLiteral(" where ")
        + statement.condition();
    // With duplicate 7 and one earlier FICHATEC delete, the query becomes "select count(*) from
    // FICHATEC where PSV_CODFTC = 7 and (PSV_CODORI = 7) is not true".
    for (const MergeStatement &d : earlierDeletes)
        sql += QStringLiteral(" and (") + d.condition() + QStringLiteral(") is not true");
    return sql;
}

QString ImpactActionText(ImpactAction action)
{
    // An action outside the three named ones falls out of the switch and gives an empty text.
    switch (action) {
    case ImpactAction::Moved:
        return QStringLiteral("movido para o principal");
    case ImpactAction::Deleted:
        return QStringLiteral("linhas excluídas");
    case ImpactAction::RecordDeleted:
        return QStringLiteral("registro da duplicidade excluído");
    }
    return QString();
}

QString ReferenceOutcomeText(ReferenceOutcome outcome)
{
    // An outcome outside the four named ones gives an empty text.
    switch (outcome) {
    case ReferenceOutcome::DeleteFails:
        return QStringLiteral("a exclusão da duplicidade falharia");
    case ReferenceOutcome::RowsDeleted:
        return QStringLiteral("as linhas seriam excluídas com a duplicidade");
    case ReferenceOutcome::ReferenceCleared:
        return QStringLiteral("as linhas perderiam a referência");
    case ReferenceOutcome::RowsLeftDangling:
        return QStringLiteral("as linhas ficariam apontando para um registro excluído");
    }
    return QString();
}

UnificationImpact ComputeImpact(db::Connection &connection, const ImpactRequest &request)
{
    const KindOfRecord &kind = request.kind;
    UnificationImpact impact;
    impact.kindText = kind.choiceText;
    impact.principalKey = request.principal;
    QString reason;
    try {
        // KeyCode and KeyCodes run inside the try, so a key without a numeric code becomes a
        // KeyError reason before any transaction is opened.
        const qint32 principal = KeyCode(request.principal);
        const QList<qint32> codes = KeyCodes(request.duplicates);
        // The counts and the uncovered references are read in the same transaction, so both see
        // one state of the database.
        db::ReadInOwnTransaction(connection, [&](db::Transaction &transaction) {
            impact.duplicates = countStatements(kind, principal, request.duplicates, transaction);
            impact.uncovered = FindUncoveredReferences(kind, codes, transaction);
        });
        return impact;
    } catch (const ReferenceCheckError &e) {
        reason = e.message();
    } catch (const db::DbError &e) {
        reason = QStringLiteral("O banco de dados respondeu: %1").arg(e.message());
    } catch (const SettingsError &e) {
        reason = e.message();
    } catch (const KeyError &) {
        reason = QStringLiteral("Um dos registros marcados não tem um código numérico válido.");
    } catch (const std::exception &e) {
        reason = QString::fromStdString(e.what());
    }
    // A failure may come after duplicates was filled, so both lists are cleared. Setting error
    // makes ok() false.
    impact.duplicates.clear();
    impact.uncovered.clear();
    impact.error = FailureLead + QStringLiteral("\n\n") + reason;
    return impact;
}
