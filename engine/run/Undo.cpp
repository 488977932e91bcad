// Undoing a unification: its journal read back, checked, and every row put back in reverse
// order, so that each step meets the database exactly as the run's statement left it.

#include "engine/run/Undo.h"

#include "engine/run/Funcoes.h"
#include "engine/run/PendingReport.h"
#include "RunTransaction.h"
#include "Settings.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cassert>
#include <limits>
#include <map>

struct UndoPlan::Item {
    int order = 0;
    qint32 duplicate = 0;
    char action = 0;
    QString table;
    QString column;
    QString value;
    char key = 0;
    JournalRows data;
};

namespace {

const QString UndoFailureMessage = QStringLiteral("Ocorreu um erro ao tentar desfazer a unificação.");
const QString UndoUnknownOutcomeMessage = QStringLiteral(
    "A conexão com o banco de dados caiu enquanto o desfazimento era gravado, e não foi possível "
    "saber se ele chegou a ser gravado.\n\n"
    "Quando o banco de dados voltar a responder, feche e abra o programa novamente: o "
    "histórico de unificações mostrará se a unificação foi desfeita, e o relatório pendente "
    "será confirmado ou descartado.");
/// Rows moved back by one statement when their key is a single column.
constexpr std::size_t MoveBackBatch = 100;
/// A refusal lists at most this many reasons, then says how many more there are.
constexpr qsizetype MaxListedReasons = 30;

QByteArray cp1252(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    return encoder(text);
}

/// Reads the columns of a raw row by position.
class Reader {
public:
    Reader(const db::RawStatement &statement, const db::RawRow &row) : m_statement(statement), m_row(row) {}
    bool null(std::size_t i) const { return m_row.at(i).null; }
    QString text(std::size_t i) const { return db::TextOf(m_row.at(i)).trimmed(); }
    qint64 integer(std::size_t i) const
    {
        return null(i) ? 0 : db::IntegerOf(m_statement.columns().at(i).type, m_row.at(i));
    }
    QByteArray bytes(std::size_t i) const { return m_row.at(i).bytes; }
    /// The first character of a one-letter column; NUL when empty.
    char letter(std::size_t i) const
    {
        const QString t = text(i);
        return t.isEmpty() ? '\0' : static_cast<char>(t.at(0).toLatin1());
    }

private:
    const db::RawStatement &m_statement;
    const db::RawRow &m_row;
};

bool journalTablesVisible(db::Transaction &transaction)
{
    db::RawStatement count(transaction, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                                                       "IN ('UNIDIARIO', 'UNIDIARIOITEM')"));
    const auto rows = count.fetchAll();
    return Reader(count, rows.at(0)).integer(0) == 2;
}

const QString HeaderColumns = QStringLiteral(
    "UDR_CODIGO, UDR_TIPO, UDR_SITUACAO, CAST(UDR_DATA AS VARCHAR(10)), CAST(UDR_HORA AS VARCHAR(13)), "
    "UDR_TABELA, USU_CODIGO, UDR_RESUMO, UDR_ARQUIVO, UDR_CADASTRO, UDR_CAMPO, UDR_PRINCIPAL, UDR_ITENS, "
    "UDR_BYTES, UDR_ORIGEM");

QList<JournalHeader> readHeaders(db::Transaction &transaction, const QString &where,
                                 const std::vector<db::RawParameter> &parameters)
{
    QList<JournalHeader> headers;
    if (!journalTablesVisible(transaction))
        return headers;
    db::RawStatement select(transaction, QStringLiteral("SELECT %1 FROM UNIDIARIO %2 ORDER BY UDR_CODIGO")
                                             .arg(HeaderColumns, where));
    for (const db::RawRow &row : select.fetchAll(parameters)) {
        const Reader r(select, row);
        JournalHeader h;
        h.id = r.integer(0);
        h.type = QLatin1Char(r.letter(1));
        h.state = QLatin1Char(r.letter(2));
        h.date = QDate::fromString(r.text(3), Qt::ISODate);
        h.time = QTime::fromString(r.text(4).left(12), QStringLiteral("HH:mm:ss.zzz"));
        h.letter = r.text(5);
        h.operatorCode = static_cast<int>(r.integer(6));
        h.digest = r.text(7);
        h.reportFile = r.text(8);
        h.recordTable = r.text(9);
        h.codeColumn = r.text(10);
        h.principal = r.integer(11);
        h.items = static_cast<int>(r.integer(12));
        h.dataBytes = r.integer(13);
        h.origin = r.integer(14);
        headers << h;
    }
    return headers;
}

db::RawParameter dateParameter(const QDate &date)
{
    return db::RawParameter::text(date.toString(Qt::ISODate));
}

db::RawParameter timeParameter(const QTime &time)
{
    return db::RawParameter::text(time.toString(QStringLiteral("HH:mm:ss.zzz")));
}

/// The UNI_LOG of the history row a journal belongs to, if that row is still there.
std::optional<QByteArray> historyLogOf(db::Transaction &transaction, const JournalHeader &header)
{
    db::RawStatement select(transaction, QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO WHERE UNI_DATA = ? AND "
                                                        "UNI_HORA = ? AND UNI_TABELA = ?"));
    for (const db::RawRow &row : select.fetchAll({dateParameter(header.date), timeParameter(header.time),
                                                  db::RawParameter::text(header.letter)}))
        if (!row.at(0).null && LogDigest(row.at(0).bytes) == header.digest)
            return row.at(0).bytes;
    return std::nullopt;
}

/// Names a journaled row by some of its columns: "PHO_CODIGO = 3, ...".
QString describe(const JournalRows &rows, const db::RawRow &row, const QList<int> &columns)
{
    QStringList parts;
    for (int i : columns) {
        const JournalColumn &c = rows.columns.at(static_cast<std::size_t>(i));
        parts << c.name + QStringLiteral(" = ") + db::DisplayText(c.type, row.at(static_cast<std::size_t>(i)));
    }
    return parts.join(QStringLiteral(", "));
}

/// Positions of the named columns among the journaled ones; -1 where one is missing.
QList<int> positionsOf(const JournalRows &rows, const QStringList &names)
{
    QList<int> positions;
    for (const QString &name : names) {
        int found = -1;
        for (std::size_t i = 0; i < rows.columns.size(); ++i)
            if (rows.columns[i].name == name) {
                found = static_cast<int>(i);
                break;
            }
        positions << found;
    }
    return positions;
}

db::RawParameter parameterOf(const JournalRows &rows, const db::RawRow &row, int column)
{
    const auto i = static_cast<std::size_t>(column);
    return {rows.columns.at(i).type, row.at(i)};
}

/// Tells whether a row with given key values is in a table now; prepared once for many rows.
class KeyLookup {
public:
    KeyLookup(db::Transaction &transaction, const QString &table, const QStringList &key, const QList<int> &positions)
        : m_positions(positions), m_count(transaction, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                                           .arg(QuotedName(table), condition(key)))
    {
    }
    bool taken(const JournalRows &rows, const db::RawRow &row)
    {
        std::vector<db::RawParameter> parameters;
        for (int position : m_positions)
            parameters.push_back(parameterOf(rows, row, position));
        const auto result = m_count.fetchAll(parameters);
        return Reader(m_count, result.at(0)).integer(0) > 0;
    }

private:
    static QString condition(const QStringList &key)
    {
        QStringList where;
        for (const QString &column : key)
            where << QuotedName(column) + QStringLiteral(" = ?");
        return where.join(QStringLiteral(" AND "));
    }
    QList<int> m_positions;
    db::RawStatement m_count;
};

/// Puts back the rows one delete statement removed.
void reinsert(db::Transaction &transaction, const UndoPlan::Item &item, QStringList &reasons)
{
    const JournalRows &rows = item.data;
    TableShape shape;
    try {
        shape = ReadTableShape(transaction, item.table);
    } catch (const JournalError &e) {
        reasons << e.message();
        return;
    }
    const QList<int> key = positionsOf(rows, shape.primaryKey);
    const bool keyKnown = !shape.primaryKey.isEmpty() && !key.contains(-1);
    QStringList names;
    QStringList marks;
    for (const JournalColumn &c : rows.columns) {
        names << QuotedName(c.name);
        marks << QStringLiteral("?");
    }
    std::unique_ptr<db::RawStatement> insert;
    try {
        insert = std::make_unique<db::RawStatement>(
            transaction, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(QuotedName(item.table), names.join(QStringLiteral(", ")),
                                  marks.join(QStringLiteral(", "))));
    } catch (const db::DbError &e) {
        reasons << QStringLiteral("As linhas excluídas de %1 não podem voltar: %2").arg(item.table, e.message());
        return;
    }
    std::optional<KeyLookup> lookup;
    if (keyKnown)
        lookup.emplace(transaction, item.table, shape.primaryKey, key);
    for (const db::RawRow &row : rows.rows) {
        const QString named = keyKnown ? describe(rows, row, key) : describe(rows, row, {0});
        if (lookup && lookup->taken(rows, row)) {
            if (item.action == journal::Record)
                reasons << QStringLiteral("O código do registro duplicado (%1) já é usado por outro registro em %2.")
                               .arg(named, item.table);
            else
                reasons << QStringLiteral("A linha de %1 com %2 já existe de novo: a chave foi usada por outra linha.")
                               .arg(item.table, named);
            continue;
        }
        std::vector<db::RawParameter> parameters;
        for (std::size_t i = 0; i < rows.columns.size(); ++i)
            parameters.push_back({rows.columns[i].type, row[i]});
        try {
            insert->execute(parameters);
        } catch (const db::DbError &e) {
            // The server undoes the failed statement alone; the undo goes on to list the rest.
            reasons << QStringLiteral("A linha de %1 com %2 não pôde voltar: %3").arg(item.table, named, e.message());
        }
    }
}

/// Gives the rows one update statement moved back to the duplicate.
void moveBack(db::Transaction &transaction, const UndoPlan::Item &item, QStringList &reasons)
{
    const JournalRows &rows = item.data;
    const int old = static_cast<int>(rows.columns.size()) - 1;
    // The identity without the moved column, which now holds the principal's code.
    QList<int> identity;
    for (int i = 0; i < old; ++i)
        if (rows.columns[static_cast<std::size_t>(i)].name != item.column)
            identity << i;
    const QString table = QuotedName(item.table);
    const QString column = QuotedName(item.column);
    const QString comparison = item.key == journal::ByPrimaryKey ? QStringLiteral(" = ?")
                                                                 : QStringLiteral(" IS NOT DISTINCT FROM ?");
    QStringList where;
    for (int i : identity)
        where << QuotedName(rows.columns[static_cast<std::size_t>(i)].name) + comparison;
    where << column + QStringLiteral(" = ") + item.value;
    const QString condition = where.join(QStringLiteral(" AND "));

    if (item.key == journal::ByPrimaryKey) {
        db::RawStatement update(transaction,
                                QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3").arg(table, column, condition));
        const auto one = [&](const db::RawRow &row) {
            std::vector<db::RawParameter> parameters{parameterOf(rows, row, old)};
            for (int i : identity)
                parameters.push_back(parameterOf(rows, row, i));
            if (update.execute(parameters) == 1)
                return;
            // Tell a row that is gone from one that names someone else now.
            QStringList byKey;
            std::vector<db::RawParameter> keyValues;
            for (int i : identity) {
                byKey << QuotedName(rows.columns[static_cast<std::size_t>(i)].name) + QStringLiteral(" = ?");
                keyValues.push_back(parameterOf(rows, row, i));
            }
            const QString named = describe(rows, row, identity);
            db::RawStatement now(transaction, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                                  .arg(column, table, byKey.join(QStringLiteral(" AND "))));
            const auto found = now.fetchAll(keyValues);
            if (found.empty())
                reasons << QStringLiteral("A linha de %1 com %2 não existe mais.").arg(item.table, named);
            else
                reasons << QStringLiteral("A linha de %1 com %2 não aponta mais para o principal em %3 (agora: %4).")
                               .arg(item.table, named, item.column,
                                    db::DisplayText(now.columns().at(0).type, found.front().at(0)));
        };
        if (identity.size() != 1 || rows.rows.size() < MoveBackBatch) {
            for (const db::RawRow &row : rows.rows)
                one(row);
            return;
        }
        // A key of one column: the rows that had the same old value go back a batch at a time;
        // a batch that does not move all of its rows is done again row by row, to say which.
        const int key = identity.first();
        std::map<QByteArray, std::vector<const db::RawRow *>> byOld;
        for (const db::RawRow &row : rows.rows) {
            if (row[static_cast<std::size_t>(old)].null)
                one(row);
            else
                byOld[row[static_cast<std::size_t>(old)].bytes].push_back(&row);
        }
        const QString marks = QStringList(MoveBackBatch, QStringLiteral("?")).join(QStringLiteral(", "));
        db::RawStatement batch(transaction, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = %3 AND %4 IN (%5)")
                                                .arg(table, column, item.value,
                                                     QuotedName(rows.columns[static_cast<std::size_t>(key)].name),
                                                     marks));
        // A batch that falls short is taken back to its savepoint, so that each of its rows
        // meets the statement as the run left it.
        db::RawStatement mark(transaction, QStringLiteral("SAVEPOINT UNIDESFAZ_LOTE"));
        db::RawStatement release(transaction, QStringLiteral("RELEASE SAVEPOINT UNIDESFAZ_LOTE"));
        db::RawStatement back(transaction, QStringLiteral("ROLLBACK TO SAVEPOINT UNIDESFAZ_LOTE"));
        for (const auto &[value, group] : byOld) {
            std::size_t at = 0;
            for (; at + MoveBackBatch <= group.size(); at += MoveBackBatch) {
                std::vector<db::RawParameter> parameters{parameterOf(rows, *group[at], old)};
                for (std::size_t i = at; i < at + MoveBackBatch; ++i)
                    parameters.push_back(parameterOf(rows, *group[i], key));
                mark.execute();
                if (batch.execute(parameters) == MoveBackBatch) {
                    release.execute();
                    continue;
                }
                back.execute();
                release.execute();
                for (std::size_t i = at; i < at + MoveBackBatch; ++i)
                    one(*group[i]);
            }
            for (; at < group.size(); ++at)
                one(*group[at]);
        }
        return;
    }

    // Without a primary key, rows equal in every column are told apart by their number only:
    // that many of them go back.
    std::vector<std::pair<const db::RawRow *, qint64>> groups;
    for (const db::RawRow &row : rows.rows) {
        auto same = std::find_if(groups.begin(), groups.end(), [&](const auto &g) {
            for (int i : identity)
                if (!((*g.first)[static_cast<std::size_t>(i)] == row[static_cast<std::size_t>(i)]))
                    return false;
            return (*g.first)[static_cast<std::size_t>(old)] == row[static_cast<std::size_t>(old)];
        });
        if (same == groups.end())
            groups.emplace_back(&row, 1);
        else
            ++same->second;
    }
    for (const auto &[row, count] : groups) {
        db::RawStatement update(transaction, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 ROWS %4")
                                                 .arg(table, column, condition)
                                                 .arg(count));
        std::vector<db::RawParameter> parameters{parameterOf(rows, *row, old)};
        for (int i : identity)
            parameters.push_back(parameterOf(rows, *row, i));
        const quint64 moved = update.execute(parameters);
        if (moved < static_cast<quint64>(count))
            reasons << QStringLiteral("%1 linha(s) de %2 com %3 não existe(m) mais com o principal em %4.")
                           .arg(static_cast<quint64>(count) - moved)
                           .arg(item.table, describe(rows, *row, identity), item.column);
    }
}

qint16 undoOperatorCode()
{
    qint64 value = 0;
    if (!ParseWholeNumber(OperatorCode, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(),
                          value))
        throw JournalError(QStringLiteral("O código do operador não é um número."));
    return static_cast<qint16>(value);
}

/// The principal's and the duplicates' keys as the run's report lists them.
void keysOfReport(const QByteArray &log, QString &principal, QStringList &duplicates)
{
    QStringDecoder decoder("windows-1252");
    const QStringList lines = QString(decoder(log)).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] == QLatin1String("  REGISTRO PRINCIPAL :") && i + 1 < lines.size())
            principal = lines[i + 1].trimmed();
        if (lines[i] == QLatin1String("  REGISTROS CONSIDERADOS DUPLICADOS:")) {
            for (qsizetype j = i + 1; j < lines.size(); ++j)
                if (!lines[j].trimmed().isEmpty())
                    duplicates << lines[j].trimmed();
            break;
        }
    }
}

/// The undo's report, in the style of a unification's, naming the run it reverses.
QString undoReport(const UndoPlan &plan, const QDateTime &now)
{
    QString principal;
    QStringList duplicates;
    keysOfReport(plan.runLog, principal, duplicates);
    QStringList lines;
    lines << QStringLiteral("  Nome do Servidor: ") + ServerName
          << QStringLiteral("  Caminho do Banco: ") + DatabasePath
          << QStringLiteral("  Data: ") + FormatDate(now.date())
          << QStringLiteral("  Hora: ") + FormatTime(now.time())
          << QStringLiteral("  Usuário: ") + OperatorName
          << QString(48, u'-')
          << QStringLiteral(" ")
          << QStringLiteral("  UNIFICAÇÃO DESFEITA: ") + plan.header.reportFile
          << QStringLiteral("  Feita em: ") + FormatDate(plan.header.date) + u' ' + FormatTime(plan.header.time)
          << QStringLiteral(" ")
          << QStringLiteral("  REGISTRO PRINCIPAL :")
          << QStringLiteral("      ") + principal
          << QStringLiteral(" ")
          << QStringLiteral("  REGISTROS RESTAURADOS:");
    for (const QString &key : duplicates)
        lines << QStringLiteral("       ") + key;
    lines << QStringLiteral(" ") << QStringLiteral("  LINHAS RESTAURADAS:");
    for (const RestoredRows &t : plan.tables) {
        QStringList what;
        if (t.reinserted)
            what << QStringLiteral("%1 recolocada(s)").arg(t.reinserted);
        if (t.movedBack)
            what << QStringLiteral("%1 devolvida(s) ao duplicado").arg(t.movedBack);
        lines << QStringLiteral("       ") + t.table + QStringLiteral(": ") + what.join(QStringLiteral(", "));
    }
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

db::Query &shownList(const Workspace &workspace)
{
    return workspace.showsPersons() ? DM->QPessoa : DM->QTabela;
}

template <typename Step> void attempt(Step step)
{
    try {
        step();
    } catch (const std::exception &) {
        // A clean-up step after a failure: the outcome already says what went wrong.
    }
}

void reopenBrowsing()
{
    if (const Workspace *workspace = CurrentWorkspace())
        attempt([&] { shownList(*workspace).open(); });
    attempt([] { DM->Usuario.open(); });
    attempt([] { DM->Unificacao.open(); });
}

} // namespace

bool JournalHeader::open() const
{
    return type == QLatin1Char(journal::Unification) && state == QLatin1Char(journal::Open);
}

QList<JournalHeader> ReadJournalHeaders(db::Transaction &transaction)
{
    return readHeaders(transaction, QString(), {});
}

std::optional<JournalHeader> JournalOfHistoryRow(db::Transaction &transaction, const HistoryLink &link)
{
    const QList<JournalHeader> found = readHeaders(
        transaction,
        QStringLiteral("WHERE UDR_DATA = ? AND UDR_HORA = ? AND UDR_TABELA = ? AND UDR_RESUMO = ?"),
        {dateParameter(link.date), timeParameter(link.time), db::RawParameter::text(link.letter),
         db::RawParameter::text(LogDigest(link.log))});
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        if (it->open())
            return *it;
    if (found.isEmpty())
        return std::nullopt;
    return found.last();
}

std::optional<JournalHeader> JournalOfReport(db::Transaction &transaction, const QString &reportFile)
{
    const QString name = QFileInfo(QString(reportFile).replace(u'\\', u'/')).fileName();
    if (name.isEmpty())
        return std::nullopt;
    const QList<JournalHeader> found =
        readHeaders(transaction, QStringLiteral("WHERE UDR_ARQUIVO = ?"), {db::RawParameter::text(name)});
    if (found.isEmpty())
        return std::nullopt;
    return found.last();
}

HistoryLink HistoryLinkOf(const db::Dataset &history)
{
    HistoryLink link;
    link.date = history.fieldByName(QStringLiteral("UNI_DATA")).value().toDate();
    link.time = history.fieldByName(QStringLiteral("UNI_HORA")).value().toTime();
    link.letter = history.fieldByName(QStringLiteral("UNI_TABELA")).asString().trimmed();
    const QVariant log = history.fieldByName(QStringLiteral("UNI_LOG")).value();
    link.log = log.typeId() == QMetaType::QByteArray ? log.toByteArray() : cp1252(log.toString());
    link.operatorCode = history.fieldByName(QStringLiteral("USU_CODIGO")).value().toInt();
    return link;
}

UndoPlan PlanUndo(db::Transaction &transaction, const JournalHeader &header)
{
    UndoPlan plan;
    plan.header = header;
    if (header.type != QLatin1Char(journal::Unification)) {
        plan.reasons << QStringLiteral("Esta linha do histórico é a de um desfazimento, que não se desfaz.");
        return plan;
    }
    if (header.state == QLatin1Char(journal::Undone)) {
        plan.reasons << QStringLiteral("Esta unificação já foi desfeita.");
        return plan;
    }
    if (const auto log = historyLogOf(transaction, header))
        plan.runLog = *log;
    else
        plan.reasons << QStringLiteral("A linha do histórico desta unificação não foi encontrada.");

    auto items = std::make_shared<QList<UndoPlan::Item>>();
    db::RawStatement select(transaction,
                            QStringLiteral("SELECT UDI_ORDEM, UDI_DUPLICADO, UDI_ACAO, UDI_TABELA, UDI_COLUNA, "
                                           "UDI_VALOR, UDI_CHAVE, UDI_LINHAS, UDI_DADOS FROM UNIDIARIOITEM "
                                           "WHERE UDR_CODIGO = ? ORDER BY UDI_ORDEM"));
    bool complete = !header.recordTable.isEmpty() && !header.codeColumn.isEmpty();
    for (const db::RawRow &row : select.fetchAll({db::RawParameter::bigInt(header.id)})) {
        const Reader r(select, row);
        UndoPlan::Item item;
        item.order = static_cast<int>(r.integer(0));
        item.duplicate = static_cast<qint32>(r.integer(1));
        item.action = r.letter(2);
        item.table = r.text(3);
        item.column = r.text(4);
        item.value = r.text(5);
        item.key = r.letter(6);
        try {
            item.data = DecodeJournalRows(r.bytes(8));
        } catch (const JournalError &) {
            complete = false;
        }
        const bool moved = item.action == journal::Moved;
        if (item.order != items->size() + 1 || static_cast<qint64>(item.data.rows.size()) != r.integer(7)
            || (moved && (item.column.isEmpty() || item.value.isEmpty() || item.data.columns.size() < 2))
            || (!moved && item.action != journal::Deleted && item.action != journal::Record))
            complete = false;
        items->append(item);
    }
    if (!complete || items->size() != header.items) {
        plan.reasons << QStringLiteral("O diário desta unificação está incompleto (%1 de %2 itens legíveis).")
                            .arg(items->size())
                            .arg(header.items);
        return plan;
    }
    plan.items = items;

    db::RawStatement principal(transaction, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                                                .arg(QuotedName(header.recordTable), QuotedName(header.codeColumn)));
    const auto count = principal.fetchAll({db::RawParameter::bigInt(header.principal)});
    if (Reader(principal, count.at(0)).integer(0) == 0)
        plan.reasons << QStringLiteral("O registro principal (código %1) não existe mais em %2.")
                            .arg(header.principal)
                            .arg(header.recordTable);

    // A duplicate's code given to another record since is seen before anything is asked.
    for (const UndoPlan::Item &item : *items) {
        if (item.action != journal::Record)
            continue;
        TableShape shape;
        try {
            shape = ReadTableShape(transaction, item.table);
        } catch (const JournalError &e) {
            plan.reasons << e.message();
            continue;
        }
        const QList<int> key = positionsOf(item.data, shape.primaryKey);
        if (shape.primaryKey.isEmpty() || key.contains(-1))
            continue;
        KeyLookup lookup(transaction, item.table, shape.primaryKey, key);
        for (const db::RawRow &row : item.data.rows)
            if (lookup.taken(item.data, row))
                plan.reasons << QStringLiteral("O código do registro duplicado (%1) já é usado por outro registro em %2.")
                                    .arg(describe(item.data, row, key), item.table);
    }

    // What goes back where, in the order the undo puts it back.
    for (auto it = items->crbegin(); it != items->crend(); ++it) {
        auto t = std::find_if(plan.tables.begin(), plan.tables.end(),
                              [&](const RestoredRows &r) { return r.table == it->table; });
        if (t == plan.tables.end()) {
            plan.tables.append({it->table, 0, 0});
            t = plan.tables.end() - 1;
        }
        const auto n = static_cast<qint64>(it->data.rows.size());
        if (it->action == journal::Moved)
            t->movedBack += n;
        else
            t->reinserted += n;
    }
    return plan;
}

QStringList RestoreJournal(db::Transaction &transaction, const UndoPlan &plan)
{
    if (!plan.reasons.isEmpty() || !plan.items)
        return plan.reasons.isEmpty() ? QStringList{QStringLiteral("O diário desta unificação está incompleto.")}
                                      : plan.reasons;
    QStringList reasons;
    // In reverse: each step finds the rows as the statement it reverses left them, the
    // duplicate's own record (deleted last) comes back before the rows that name it.
    for (auto it = plan.items->crbegin(); it != plan.items->crend(); ++it) {
        if (it->action == journal::Moved)
            moveBack(transaction, *it, reasons);
        else
            reinsert(transaction, *it, reasons);
    }
    return reasons;
}

QString UndoQuestionText(const UndoPlan &plan)
{
    QString principal;
    QStringList duplicates;
    keysOfReport(plan.runLog, principal, duplicates);
    QString text = QStringLiteral("Tem certeza que deseja desfazer a unificação %1?\n\n").arg(plan.header.reportFile);
    if (!principal.isEmpty())
        text += QStringLiteral("Principal: %1\n").arg(principal);
    for (const QString &key : duplicates)
        text += QStringLiteral("Volta a existir: %1\n").arg(key);
    text += QStringLiteral("\nSerão restaurados:\n");
    for (const RestoredRows &t : plan.tables) {
        QStringList what;
        if (t.reinserted)
            what << QStringLiteral("%1 linha(s) recolocada(s)").arg(t.reinserted);
        if (t.movedBack)
            what << QStringLiteral("%1 linha(s) devolvida(s) ao duplicado").arg(t.movedBack);
        text += QStringLiteral("   %1: %2\n").arg(t.table, what.join(QStringLiteral(", ")));
    }
    return text;
}

QString UndoRefusalText(const QStringList &reasons)
{
    QString text = QStringLiteral("Esta unificação não pode ser desfeita:\n\n");
    for (qsizetype i = 0; i < reasons.size() && i < MaxListedReasons; ++i)
        text += QStringLiteral("- ") + reasons.at(i) + u'\n';
    if (reasons.size() > MaxListedReasons)
        text += QStringLiteral("- e mais %1 problema(s).\n").arg(reasons.size() - MaxListedReasons);
    text += QStringLiteral("\nNada foi alterado.");
    return text;
}

UndoPlan PreviewUndo(const JournalHeader &header)
{
    db::Transaction read(&DM->BD);
    read.setIsolation(db::Isolation::ReadCommittedWait);
    try {
        UndoPlan plan = PlanUndo(read, header);
        if (read.active())
            read.rollback();
        return plan;
    } catch (...) {
        attempt([&] {
            if (read.active())
                read.rollback();
        });
        throw;
    }
}

std::optional<JournalHeader> UndoableJournalOfCurrentHistoryRow()
{
    if (!DM || !DM->Unificacao.isOpen() || DM->Unificacao.currentRow() < 0)
        return std::nullopt;
    const HistoryLink link = HistoryLinkOf(DM->Unificacao);
    // A short transaction of its own: the browsing snapshot and its datasets stay as they are.
    db::Transaction read(&DM->BD);
    read.setIsolation(db::Isolation::ReadCommittedWait);
    std::optional<JournalHeader> header;
    try {
        header = JournalOfHistoryRow(read, link);
        if (read.active())
            read.commit();
    } catch (const db::DbError &) {
        attempt([&] {
            if (read.active())
                read.rollback();
        });
        throw;
    }
    if (!header || !header->open())
        return std::nullopt;
    // A journal missing items cannot be used; what else stands in the way is found when the
    // operator asks for the undo.
    db::Transaction count(&DM->BD);
    count.setIsolation(db::Isolation::ReadCommittedWait);
    qint64 items = 0;
    try {
        db::RawStatement select(count, QStringLiteral("SELECT COUNT(*) FROM UNIDIARIOITEM WHERE UDR_CODIGO = ?"));
        const auto rows = select.fetchAll({db::RawParameter::bigInt(header->id)});
        items = Reader(select, rows.at(0)).integer(0);
        count.commit();
    } catch (const db::DbError &) {
        attempt([&] {
            if (count.active())
                count.rollback();
        });
        throw;
    }
    if (items != header->items)
        return std::nullopt;
    return header;
}

UndoOutcome UndoUnification(qint64 journalId)
{
    assert(DM);
    UndoOutcome outcome;
    const Workspace *workspace = CurrentWorkspace();
    PendingReport pending;
    QString text;
    bool commitAttempted = false;
    SetLastRunOutcomeUnknown(false);
    try {
        SettlePendingReports();
        if (workspace) {
            shownList(*workspace).close();
            CurrentWorkspace()->repaintNow();
        }
        // As a run: out of the browsing snapshot, into a transaction that sees the database as it
        // is now and waits for rows that others hold.
        if (DM->Transaction.active())
            DM->Transaction.commit();
        db::RunTransaction runTransaction(DM->Transaction);

        // The journal's header locked first: a second undo of the same run waits here, then
        // finds it undone.
        if (journalTablesVisible(DM->Transaction))
            db::RawStatement(DM->Transaction,
                             QStringLiteral("SELECT UDR_CODIGO FROM UNIDIARIO WHERE UDR_CODIGO = ? WITH LOCK"))
                .fetchAll({db::RawParameter::bigInt(journalId)});
        const QList<JournalHeader> headers = readHeaders(DM->Transaction, QStringLiteral("WHERE UDR_CODIGO = ?"),
                                                         {db::RawParameter::bigInt(journalId)});
        if (headers.isEmpty()) {
            runTransaction.rollback();
            reopenBrowsing();
            outcome.result = UndoOutcome::Result::Refused;
            outcome.message = UndoRefusalText({QStringLiteral("O diário desta unificação não existe mais.")});
            return outcome;
        }
        const JournalHeader &header = headers.first();
        const UndoPlan plan = PlanUndo(DM->Transaction, header);
        const QStringList reasons = RestoreJournal(DM->Transaction, plan);
        if (!reasons.isEmpty()) {
            runTransaction.rollback();
            reopenBrowsing();
            outcome.result = UndoOutcome::Result::Refused;
            outcome.message = UndoRefusalText(reasons);
            return outcome;
        }

        // The undo's history row, report and journal row, all in the transaction of its changes;
        // the report pending, held by this undo, until the commit is done, as a run's is.
        const QDateTime started = Now();
        const qint16 operatorCode = undoOperatorCode();
        const QString firstName = NextReportFileName();
        text = undoReport(plan, started);
        DM->Usuario.open();
        DM->Unificacao.open();
        DM->Unificacao.append();
        DM->Unificacao.setFieldValue(QStringLiteral("UNI_DATA"), started.date());
        DM->Unificacao.setFieldValue(QStringLiteral("UNI_HORA"), started.time());
        DM->Unificacao.setFieldValue(QStringLiteral("USU_CODIGO"), static_cast<int>(operatorCode));
        DM->Unificacao.setFieldValue(QStringLiteral("UNI_LOG"), text);
        DM->Unificacao.setFieldValue(QStringLiteral("UNI_TABELA"), header.letter);
        DM->Unificacao.post();
        const HistoryLink link = HistoryLinkOf(DM->Unificacao);

        const QByteArray bytes = cp1252(text);
        bool created = pending.create(firstName, bytes);
        for (int attempt = 1; attempt < 100 && !created; ++attempt)
            created = pending.create(NextReportFileName(), bytes);
        if (!created)
            throw JournalError(QStringLiteral("Não há nome livre para o relatório."));

        db::RawStatement own(DM->Transaction,
                             QStringLiteral("INSERT INTO UNIDIARIO (UDR_TIPO, UDR_SITUACAO, UDR_DATA, UDR_HORA, "
                                            "UDR_TABELA, USU_CODIGO, UDR_RESUMO, UDR_ARQUIVO, UDR_CADASTRO, "
                                            "UDR_CAMPO, UDR_PRINCIPAL, UDR_ITENS, UDR_BYTES, UDR_ORIGEM) "
                                            "VALUES ('%1', '%2', ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?)")
                                 .arg(QChar(journal::Undo), QChar(journal::Final)));
        own.execute({dateParameter(link.date), timeParameter(link.time), db::RawParameter::text(link.letter),
                     db::RawParameter::bigInt(link.operatorCode), db::RawParameter::text(LogDigest(link.log)),
                     db::RawParameter::text(QFileInfo(pending.reportFileName()).fileName()),
                     db::RawParameter::text(header.recordTable), db::RawParameter::text(header.codeColumn),
                     db::RawParameter::bigInt(header.principal), db::RawParameter::bigInt(header.id)});
        db::ExecuteCounted(DM->Transaction, QStringLiteral("UPDATE UNIDIARIO SET UDR_SITUACAO = '%1' WHERE "
                                                           "UDR_CODIGO = %2")
                                                .arg(QChar(journal::Undone))
                                                .arg(header.id));
        commitAttempted = true;
        runTransaction.commit();
    } catch (...) {
        // The undo's own transaction has been rolled back on the way here; an undo that failed
        // before it began may still hold the browsing one.
        attempt([] {
            if (DM->Transaction.active())
                DM->Transaction.rollback();
        });
        // As after a failed run: before the commit was asked for nothing is in the database; a
        // commit that failed may still have reached the server, so the history decides.
        const FailedCommit fate = SettleFailedRunReport(pending, text, commitAttempted);
        if (fate != FailedCommit::Landed) {
            reopenBrowsing();
            outcome.result = UndoOutcome::Result::Failed;
            if (fate == FailedCommit::Unknown) {
                // Neither done nor failed can be claimed: the report stays pending until a
                // settling against a database that answers again names it or removes it.
                SetLastRunOutcomeUnknown(true);
                outcome.message = UndoUnknownOutcomeMessage;
            } else {
                outcome.message = UndoFailureMessage;
            }
            return outcome;
        }
        // The commit landed; only its answer was lost on the way back.
    }
    // Committed: the report takes its name; should that fail, it stays pending for the next
    // settling.
    outcome.reportFile = pending.reportFileName();
    pending.publish();
    reopenBrowsing();
    outcome.result = UndoOutcome::Result::Done;
    return outcome;
}
