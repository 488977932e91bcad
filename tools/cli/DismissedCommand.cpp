/*
 * Lists or removes the operator's "Não são duplicidades" decisions from the command line. The list
 * command passes the session's startup gate, connects, reads the decisions through ListDismissals,
 * then uses readNames to fetch the record names per kind and every operator's name before handing
 * all three to DismissalsText or DismissalsJson. The remove command connects with connect(true)
 * and has the operator confirmed before RemoveDismissal runs; a false return from it is reported
 * as a failure. Every database error is turned into a CliFailure with exitcode::RunFailed and a
 * message naming what could not be read or removed.
 */
#include "DismissedCommand.h"

#include "Dados.h"
#include "engine/catalog/Kinds.h"
#include "Output.h"
#include "RawStatement.h"
#include "Session.h"

#include <QJsonArray>
#include <QMap>

namespace {

/// Names of the records the decisions name, read from their kinds' tables; and the operators'.
struct Names {
    QHash<qint32, QString> records;
    QHash<qint32, QString> operators;
};

Names readNames(const QList<Dismissal> &decisions)
{
    Names names;
    // Groups the codes by kind so that each kind's statement is prepared once and reused for all
    // its codes; the QMap visits kinds in name order, and a code listed twice is simply fetched
    // and inserted again.
    QMap<QString, QList<qint32>> byKind;
    for (const Dismissal &d : decisions)
        byKind[d.kind] += d.codes();
    db::Transaction read(&DM->BD);
    read.setIsolation(db::Isolation::ReadCommittedWait);
    try {
        for (auto it = byKind.cbegin(); it != byKind.cend(); ++it) {
            const KindOfRecord *kind = KindOfName(it.key());
            // A kind name the catalog does not know is skipped, so its records get no name and
            // later show as "(não existe mais)" in text and a null name in JSON.
            if (!kind)
                continue;
            // Person kinds read PES_NOME; every other kind reads its own description field from
            // its own table.
            const QString field = kind->persons() ? QStringLiteral("PES_NOME") : kind->descriptionField;
            db::RawStatement select(read, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                              .arg(field, kind->table, kind->codeField));
            for (const qint32 code : it.value()) {
                // One fetch per code, with the code bound as a big integer; a missing row or a
                // null name leaves the code out of records.
                const auto rows = select.fetchAll({db::RawParameter::bigInt(code)});
                if (!rows.empty() && !rows.front().at(0).null)
                    names.records.insert(code, db::TextOf(rows.front().at(0)).trimmed());
            }
        }
        // Reads every user, not only the operators the decisions name.
        db::RawStatement users(read, QStringLiteral("SELECT USU_CODIGO, USU_NOME FROM USUARIO"));
        for (const db::RawRow &row : users.fetchAll())
            if (!row.at(0).null)
                names.operators.insert(static_cast<qint32>(db::IntegerOf(users.columns().at(0).type, row.at(0))),
                                       db::TextOf(row.at(1)).trimmed());
        // Only reads were done, so the transaction is ended by rolling it back.
        read.rollback();
    } catch (const db::DbError &e) {
        // The error may come before or during the rollback above, so the rollback is repeated only
        // while the transaction is still active.
        if (read.active())
            read.rollback();
        throw CliFailure(exitcode::RunFailed, QStringLiteral("Não foi possível ler os registros das decisões: %1").arg(e.message()));
    }
    return names;
}

QString operatorText(qint32 code, const QHash<qint32, QString> &operators)
{
    // Code 0 is shown as SUPERVISOR without a lookup; an unknown code gets an empty name and falls
    // back to the bare number, e.g. 12 with name ANA gives "12 ANA", an unknown 12 gives "12".
    const QString name = code == 0 ? QStringLiteral("SUPERVISOR") : operators.value(code);
    return name.isEmpty() ? QString::number(code) : QStringLiteral("%1 %2").arg(code).arg(name);
}

/// Whether the decision sets one record apart from the rest of its group (sides 1 and 0).
bool oneApart(const Dismissal &d)
{
    // True only when exactly one record is on side 1, the decision holds more than two records and
    // no side is above 1: sides 1,0,0 give true; 1,0 gives false (two records); 1,0,2 gives false.
    int apart = 0;
    for (const auto &[code, side] : d.records)
        apart += side == 1;
    return apart == 1 && d.records.size() > 2
        && std::all_of(d.records.begin(), d.records.end(), [](const auto &r) { return r.second <= 1; });
}

} // namespace

QString DismissalsText(const QList<Dismissal> &decisions, const QHash<qint32, QString> &names,
                       const QHash<qint32, QString> &operators)
{
    // An empty list gives one message line rather than empty output.
    if (decisions.isEmpty())
        return QStringLiteral("Nenhuma decisão \"Não são duplicidades\" registrada.");
    QStringList lines;
    for (const Dismissal &d : decisions) {
        // A blank line separates decisions; none comes before the first.
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("Decisão %1: %2 %3, %4, operador %5")
                     .arg(d.id)
                     .arg(d.date.toString(QStringLiteral("dd/MM/yyyy")), d.time.toString(QStringLiteral("HH:mm:ss")), d.kind,
                          operatorText(d.operatorCode, operators));
        const bool apart = oneApart(d);
        for (const auto &[code, side] : d.records) {
            const QString name = names.value(code, QStringLiteral("(não existe mais)"));
            // The "separado dos demais" marker goes only on the side-1 record, and only when
            // oneApart holds for the decision.
            lines << QStringLiteral("  %1 - %2%3").arg(code).arg(name, apart && side == 1 ? QStringLiteral(" (separado dos demais)")
                                                                                           : QString());
        }
    }
    return lines.join(u'\n');
}

QJsonObject DismissalsJson(const QList<Dismissal> &decisions, const QHash<qint32, QString> &names,
                           const QHash<qint32, QString> &operators)
{
    QJsonArray all;
    for (const Dismissal &d : decisions) {
        QJsonArray records;
        // A code without a name gets a JSON null name rather than the "(não existe mais)" text.
        for (const auto &[code, side] : d.records)
            records.append(QJsonObject{{QStringLiteral("code"), code},
                                       {QStringLiteral("name"), names.contains(code) ? QJsonValue(names.value(code)) : QJsonValue()},
                                       {QStringLiteral("side"), side}});
        all.append(QJsonObject{{QStringLiteral("decision"), d.id},
                               {QStringLiteral("kind"), d.kind},
                               {QStringLiteral("date"), d.date.toString(Qt::ISODate)},
                               {QStringLiteral("time"), d.time.toString(QStringLiteral("HH:mm:ss"))},
                               {QStringLiteral("operatorCode"), d.operatorCode},
                               {QStringLiteral("operatorName"), operatorText(d.operatorCode, operators).section(u' ', 1)},
                               {QStringLiteral("records"), records}});
    }
    return QJsonObject{{QStringLiteral("command"), QStringLiteral("dismissed")},
                       {QStringLiteral("action"), QStringLiteral("list")},
                       {QStringLiteral("ok"), true},
                       {QStringLiteral("decisions"), all}};
}

int RunDismissedListCommand(const CliRequest &request, SecretReader &secrets)
{
    Session session(request);
    session.passStartupGate(secrets);
    session.connect(false);
    QList<Dismissal> decisions;
    try {
        decisions = ListDismissals(request.dismissedKind);
    } catch (const db::DbError &e) {
        throw CliFailure(exitcode::RunFailed, QStringLiteral("Não foi possível ler as decisões: %1").arg(e.message()));
    }
    // Runs after the decisions are read and may itself throw CliFailure when the names cannot be
    // read.
    const Names names = readNames(decisions);
    if (request.json)
        PrintJson(DismissalsJson(decisions, names.records, names.operators));
    else
        PrintOut(DismissalsText(decisions, names.records, names.operators));
    return exitcode::Success;
}

int RunDismissedRemoveCommand(const CliRequest &request, SecretReader &secrets)
{
    Session session(request);
    session.passStartupGate(secrets);
    // Connects with connect(true) and confirms the operator before anything is removed.
    session.connect(true);
    session.confirmOperator(secrets, request.operatorCode);
    bool removed = false;
    try {
        removed = RemoveDismissal(request.decision);
    } catch (const db::DbError &e) {
        throw CliFailure(exitcode::RunFailed,
                         QStringLiteral("Não foi possível apagar a decisão %1: %2").arg(request.decision).arg(e.message()));
    }
    // RemoveDismissal returning false means no decision has that number; this is reported as
    // RunFailed, not as success.
    if (!removed)
        throw CliFailure(exitcode::RunFailed, QStringLiteral("Não há decisão %1.").arg(request.decision));
    if (request.json)
        PrintJson(QJsonObject{{QStringLiteral("command"), QStringLiteral("dismissed")},
                              {QStringLiteral("action"), QStringLiteral("remove")},
                              {QStringLiteral("ok"), true},
                              {QStringLiteral("decision"), request.decision}});
    else
        PrintOut(QStringLiteral("Decisão %1 apagada: os seus registros podem voltar a ser sugeridos juntos.")
                     .arg(request.decision));
    return exitcode::Success;
}
