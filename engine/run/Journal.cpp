// The journal a unification writes as it runs: for each statement, the rows it is about to move
// or delete, read with a lock in the run's transaction, then the statement itself.

#include "engine/run/Journal.h"

#include "Settings.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

#include <map>

// The header and item table names, checked by TableExists below; the creation script and the SQL
// in this file spell the same names inline, so a rename must change all of them.
const QString JournalTable = QStringLiteral("UNIDIARIO");
const QString JournalItemTable = QStringLiteral("UNIDIARIOITEM");

JournalError::JournalError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

/// An identifier, unquoted or in double quotes, and a literal: a whole number or quoted text.
const QString Identifier = QStringLiteral(R"((?:"(?:[^"]|"")+"|[A-Za-z][A-Za-z0-9_$]*))");
// A literal is an optional minus sign and digits, or single-quoted text where '' stands for one
// quote. There are no decimals, so "set X = 1.5" fails to match and ParseMergeStatement refuses
// the statement.
const QString Literal = QStringLiteral(R"((?:-?[0-9]+|'(?:[^']|'')*'))");

/// The name as the server takes it: unquoted names in upper case, quoted ones as written.
QString serverName(const QString &identifier)
{
    // A quoted identifier loses its outer quotes and each doubled quote becomes one. "My""Tab"
    // gives My"Tab, while an unquoted cliente gives CLIENTE.
    if (identifier.startsWith(u'"'))
        return identifier.mid(1, identifier.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return identifier.toUpper();
}

/// The text as an SQL literal.
QString quotedText(const QString &text)
{
    // Each single quote is doubled, so O'Brien becomes 'O''Brien'. This is how a table name goes
    // into the catalogue queries below.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

/// Format of UDI_DADOS: a tag and the rows compressed (codes in sequence, padded text and
/// repeated values shrink several times); inside, a tag, the columns, then the rows.
constexpr quint32 CompressedTag = 0x55445A31; // "UDZ1"
constexpr quint32 RowsTag = 0x55444931;       // "UDI1"

// Rebuilds a column's type text from catalogue numbers. Tracing type 8, subtype 2, scale -2,
// precision 9 gives DECIMAL(9,2); type 8 with subtype 0 and scale 0 gives INTEGER. An unlisted
// code gives "TIPO n" instead of failing.
QString declaredType(int type, int subType, int scale, int precision, int length)
{
    switch (type) {
    case 7:
    case 8:
    case 16:
        // A negative scale, or subtype 1 or 2, turns integer storage into an exact numeric.
        // Subtype 1 reads NUMERIC and anything else DECIMAL, and the scale is negated to give the
        // digits after the point.
        if (scale < 0 || subType == 1 || subType == 2)
            return QStringLiteral("%1(%2,%3)")
                .arg(subType == 1 ? QStringLiteral("NUMERIC") : QStringLiteral("DECIMAL"))
                .arg(precision)
                .arg(-scale);
        return type == 7 ? QStringLiteral("SMALLINT") : type == 8 ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    case 10:
        return QStringLiteral("FLOAT");
    case 27:
        return QStringLiteral("DOUBLE PRECISION");
    case 12:
        return QStringLiteral("DATE");
    case 13:
        return QStringLiteral("TIME");
    case 35:
        return QStringLiteral("TIMESTAMP");
    case 14:
        // For CHAR and VARCHAR, length is the character length from ReadTableShape's query, or the
        // byte length when the character length is null.
        return QStringLiteral("CHAR(%1)").arg(length);
    case 37:
        return QStringLiteral("VARCHAR(%1)").arg(length);
    case 23:
        return QStringLiteral("BOOLEAN");
    case 261:
        return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    default:
        return QStringLiteral("TIPO %1").arg(type);
    }
}

/// Rows of a catalogue query, each column's text trimmed.
QList<QStringList> catalogueRows(db::Transaction &transaction, const QString &sql)
{
    // Runs the query in the caller's transaction and reads every column as text. Trimming strips
    // the padding of CHAR catalogue columns, so names compare equal to serverName output. A query
    // with no rows gives an empty list.
    db::Query query;
    query.setTransaction(&transaction);
    query.setSql(sql);
    query.open();
    QList<QStringList> rows;
    for (; !query.eof(); query.next()) {
        QStringList row;
        for (int i = 0; i < query.fieldCount(); ++i)
            row << query.field(i).asString().trimmed();
        rows << row;
    }
    query.close();
    return rows;
}

} // namespace

MergeStatement ParseMergeStatement(const QString &statement)
{
    // Only two shapes are accepted. The first sets one column to one literal under a where clause;
    // the second deletes under a where clause. Both need the where and a closing semicolon, so an
    // unconditional statement is refused. The lazy condition stops before trailing spaces and the
    // semicolon. Example: "update ITEM set cli = 5 where CLI = 7;" gives table ITEM, column CLI,
    // value 5 and condition "CLI = 7".
    static const QRegularExpression update(
        QStringLiteral(R"(^\s*update\s+(%1)\s+set\s+(%1)\s*=\s*(%2)\s+where\s+(.+?)\s*;\s*$)").arg(Identifier, Literal),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression remove(
        QStringLiteral(R"(^\s*delete\s+from\s+(%1)\s+where\s+(.+?)\s*;\s*$)").arg(Identifier),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    MergeStatement parsed;
    if (const auto m = update.match(statement); m.hasMatch()) {
        parsed.update = true;
        parsed.table = serverName(m.captured(1));
        parsed.column = serverName(m.captured(2));
        // The value is kept as written, so a text literal keeps its quotes.
        parsed.value = m.captured(3);
        parsed.condition = m.captured(4);
    } else if (const auto d = remove.match(statement); d.hasMatch()) {
        parsed.table = serverName(d.captured(1));
        parsed.condition = d.captured(2);
    } else {
        throw JournalError(QStringLiteral("O comando \"%1\" não pode ser registrado no diário.").arg(statement));
    }
    // A condition holding a second statement would run unjournaled.
    if (parsed.condition.contains(u';'))
        throw JournalError(QStringLiteral("O comando \"%1\" não pode ser registrado no diário.").arg(statement));
    return parsed;
}

QString QuotedName(const QString &name)
{
    // Inner quotes are doubled, so My"Tab becomes "My""Tab". A quoted name matches case exactly,
    // so it must be given the stored name, as serverName and the catalogue produce it.
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

StatementList BuildJournalTablesScript()
{
    // The header table comes first and the items table second. EnsureJournalTables picks them by
    // position 0 and 1, so this order must stay. UDR_CODIGO is generated by the server and read
    // back by writeHeader through RETURNING.
    return StatementList{
        QStringLiteral("CREATE TABLE UNIDIARIO ("
                       "UDR_CODIGO INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL, "
                       "UDR_TIPO CHAR(1) NOT NULL, "
                       "UDR_SITUACAO CHAR(1) NOT NULL, "
                       "UDR_DATA DATE, "
                       "UDR_HORA TIME, "
                       "UDR_TABELA CHAR(1), "
                       "USU_CODIGO SMALLINT, "
                       "UDR_RESUMO CHAR(64), "
                       "UDR_ARQUIVO VARCHAR(255), "
                       "UDR_CADASTRO VARCHAR(31), "
                       "UDR_CAMPO VARCHAR(31), "
                       "UDR_PRINCIPAL INTEGER, "
                       "UDR_ITENS INTEGER, "
                       "UDR_BYTES BIGINT, "
                       "UDR_ORIGEM INTEGER, "
                       "CONSTRAINT PK_UNIDIARIO PRIMARY KEY (UDR_CODIGO));"),
        QStringLiteral("CREATE TABLE UNIDIARIOITEM ("
                       "UDR_CODIGO INTEGER NOT NULL, "
                       "UDI_ORDEM INTEGER NOT NULL, "
                       "UDI_DUPLICADO INTEGER, "
                       "UDI_ACAO CHAR(1) NOT NULL, "
                       "UDI_TABELA VARCHAR(31) NOT NULL, "
                       "UDI_COLUNA VARCHAR(31), "
                       "UDI_VALOR VARCHAR(40), "
                       "UDI_CHAVE CHAR(1), "
                       "UDI_LINHAS INTEGER NOT NULL, "
                       "UDI_COMANDO BLOB SUB_TYPE TEXT SEGMENT SIZE 80, "
                       "UDI_DADOS BLOB SUB_TYPE 0, "
                       "CONSTRAINT PK_UNIDIARIOITEM PRIMARY KEY (UDR_CODIGO, UDI_ORDEM));"),
    };
}

bool JournalTablesExist(db::Connection &connection)
{
    // If only one of the two tables exists, this returns false.
    return TableExists(connection, JournalTable) && TableExists(connection, JournalItemTable);
}

void EnsureJournalTables(db::Connection &connection, db::Query &query)
{
    // Each table is checked on its own, so a pair left half-created is completed rather than
    // created twice.
    const bool header = TableExists(connection, JournalTable);
    const bool items = TableExists(connection, JournalItemTable);
    if (header && items)
        return;
    const StatementList script = BuildJournalTablesScript();
    StatementList missing;
    if (!header)
        missing << script.at(0);
    if (!items)
        missing << script.at(1);
    // Only the statements for missing tables run.
    ExecuteStatements(missing, query);
    // Committed at once, as the history table is: the run's own transaction uses them next.
    query.transaction()->commit();
}

int JournalRetentionDays()
{
    const QString file = OwnSettingsFilePath();
    // When the key is absent the text "90" is used, and it goes through the same whole-number
    // check as a written value.
    const QString value =
        ReadProfileString(file, QStringLiteral("DESFAZER"), QStringLiteral("DIAS"), QStringLiteral("90"));
    bool ok = false;
    const int days = value.toInt(&ok);
    // The message names the file and the key, never the value, as every settings error does.
    if (!ok || days < 0)
        throw SettingsError(QStringLiteral("Configuração inválida no arquivo %1: [DESFAZER] DIAS (%2).")
                                .arg(QDir::toNativeSeparators(file),
                                     QStringLiteral("deve ser um número inteiro de dias, 0 ou mais")));
    return days;
}

int PurgeExpiredJournals(db::Transaction &transaction, const QDate &today, int days)
{
    // Zero keeps journals forever: nothing is deleted and 0 is returned.
    if (days <= 0)
        return 0;
    // With days 90, headers dated more than 90 days before today go. One dated exactly 90 days
    // before stays, since the comparison below is strict.
    const QString limit = today.addDays(-days).toString(Qt::ISODate);
    // Items go first, selected through the headers about to be deleted, since the next statement
    // removes those headers. The item count is discarded; only headers are counted. A header whose
    // UDR_DATA is still null never matches "<", so it is never purged.
    db::ExecuteCounted(transaction,
                       QStringLiteral("DELETE FROM UNIDIARIOITEM WHERE UDR_CODIGO IN "
                                      "(SELECT UDR_CODIGO FROM UNIDIARIO WHERE UDR_DATA < '%1')")
                           .arg(limit));
    return static_cast<int>(
        db::ExecuteCounted(transaction, QStringLiteral("DELETE FROM UNIDIARIO WHERE UDR_DATA < '%1'").arg(limit)));
}

QString LogDigest(const QByteArray &logBytes)
{
    // toHex gives 64 lowercase hex characters for the 32-byte digest, which is exactly the width
    // of UDR_RESUMO CHAR(64).
    return QString::fromLatin1(QCryptographicHash::hash(logBytes, QCryptographicHash::Sha256).toHex());
}

QByteArray EncodeJournalRows(const JournalRows &rows)
{
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    // The stream version is pinned so that bytes stored now decode with the same encoding later.
    // DecodeJournalRows sets the same version.
    out.setVersion(QDataStream::Qt_6_0);
    out << RowsTag << static_cast<quint32>(rows.columns.size());
    for (const JournalColumn &c : rows.columns)
        out << c.name << c.declaredType << static_cast<quint32>(c.type.sqlType) << static_cast<qint32>(c.type.subType)
            << static_cast<qint32>(c.type.scale) << static_cast<quint32>(c.type.length)
            << static_cast<quint32>(c.type.charSet);
    out << static_cast<quint32>(rows.rows.size());
    // Values are written row by row in column order, with no count per row. Decoding relies on
    // every row holding exactly as many values as there are columns.
    for (const db::RawRow &row : rows.rows)
        for (const db::RawValue &value : row)
            out << value.null << value.bytes;
    QByteArray bytes;
    QDataStream packed(&bytes, QIODevice::WriteOnly);
    packed.setVersion(QDataStream::Qt_6_0);
    // The compressed block is written as a QByteArray, that is with its length first, so the
    // decoder can check that nothing follows it.
    packed << CompressedTag << qCompress(raw);
    return bytes;
}

JournalRows DecodeJournalRows(const QByteArray &bytes)
{
    // One error object serves every check, so every kind of damage gives the same message.
    const JournalError damaged(QStringLiteral("Os dados de um item do diário estão danificados."));
    QDataStream packed(bytes);
    packed.setVersion(QDataStream::Qt_6_0);
    quint32 packedTag = 0;
    QByteArray compressed;
    packed >> packedTag >> compressed;
    // Bytes left over after the compressed block also count as damage.
    if (packed.status() != QDataStream::Ok || packedTag != CompressedTag || !packed.atEnd())
        throw damaged;
    // If decompression fails the result is empty. The tag read below then fails and the status
    // check throws.
    const QByteArray raw = qUncompress(compressed);
    QDataStream in(raw);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 tag = 0;
    quint32 columnCount = 0;
    in >> tag >> columnCount;
    // The column count is capped at 10000 before any column is read, so a damaged count cannot
    // drive a huge loop.
    if (in.status() != QDataStream::Ok || tag != RowsTag || columnCount > 10000)
        throw damaged;
    JournalRows rows;
    for (quint32 i = 0; i < columnCount; ++i) {
        JournalColumn c;
        quint32 sqlType = 0, length = 0, charSet = 0;
        qint32 subType = 0, scale = 0;
        in >> c.name >> c.declaredType >> sqlType >> subType >> scale >> length >> charSet;
        c.type = {sqlType, subType, scale, length, charSet};
        rows.columns.push_back(c);
    }
    quint32 rowCount = 0;
    in >> rowCount;
    if (in.status() != QDataStream::Ok)
        throw damaged;
    for (quint32 r = 0; r < rowCount; ++r) {
        // Each row is sized to the decoded column count, matching how EncodeJournalRows wrote it.
        db::RawRow row(columnCount);
        for (db::RawValue &value : row)
            in >> value.null >> value.bytes;
        if (in.status() != QDataStream::Ok)
            throw damaged;
        rows.rows.push_back(std::move(row));
    }
    // Anything left after the last row means the count or the values did not match.
    if (!in.atEnd())
        throw damaged;
    return rows;
}

// The table must be passed as its stored name, since it is compared for equality with
// RDB$RELATION_NAME. Views are excluded by the VIEW_BLR test, so a view counts as not existing.
// Columns come back in position order.
TableShape ReadTableShape(db::Transaction &transaction, const QString &table)
{
    TableShape shape;
    shape.table = table;
    const QString name = quotedText(table);
    const auto columns = catalogueRows(
        transaction,
        QStringLiteral("SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
                       "COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$FIELD_PRECISION, 0), "
                       "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), "
                       "IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1) "
                       "FROM RDB$RELATION_FIELDS RF "
                       "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                       "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                       "WHERE RF.RDB$RELATION_NAME = %1 AND R.RDB$VIEW_BLR IS NULL "
                       "ORDER BY RF.RDB$FIELD_POSITION")
            .arg(name));
    if (columns.isEmpty())
        throw JournalError(QStringLiteral("A tabela %1 não existe.").arg(table));
    for (const QStringList &c : columns) {
        TableShape::Column column;
        column.name = c[0];
        const int type = c[1].toInt();
        column.declaredType = declaredType(type, c[2].toInt(), c[3].toInt(), c[4].toInt(), c[5].toInt());
        // Code 261 is the one declaredType prints as BLOB, and blob columns are left out of a
        // move's fallback key.
        column.blob = type == 261;
        column.computed = c[6].toInt() != 0;
        shape.columns << column;
    }
    // Key columns are read in segment order; a table without a primary key leaves primaryKey
    // empty.
    const auto key = catalogueRows(
        transaction,
        QStringLiteral("SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS RC "
                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                       "WHERE RC.RDB$RELATION_NAME = %1 AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                       "ORDER BY S.RDB$FIELD_POSITION")
            .arg(name));
    for (const QStringList &k : key)
        shape.primaryKey << k[0];
    return shape;
}

// ---- RunJournal ------------------------------------------------------------------------------

struct RunJournal::Impl {
    // The transaction is borrowed from the constructor and must outlive the journal; every
    // statement here runs in it.
    db::Transaction *transaction = nullptr;
    qint32 principal = 0;
    // Stays 0 until writeHeader runs. run and finish test it so the header is written once.
    qint64 id = 0;
    // Counts written items; each new value becomes the next UDI_ORDEM, starting at 1.
    int items = 0;
    // The sum of the encoded UDI_DADOS sizes, as stored, after compression.
    qint64 dataBytes = 0;
    // recordTable and codeColumn are set by run from the last statement of a set when it is a
    // delete; finish writes them into the header.
    QString recordTable;
    QString codeColumn;
    // Caches one shape per table name, so the catalogue is read once per table per run.
    std::map<QString, TableShape> shapes;
    // The item insert is prepared on the first item and reused for every later one.
    std::unique_ptr<db::RawStatement> insertItem;

    // Keys are exact stored names. std::map keeps references valid across later emplaces, so run
    // can hold a shape while other tables are cached.
    const TableShape &shape(const QString &table)
    {
        auto it = shapes.find(table);
        if (it == shapes.end())
            it = shapes.emplace(table, ReadTableShape(*transaction, table)).first;
        return it->second;
    }

    // Inserts the header as a unification in the open state. Date, time, names and counts stay
    // empty until finish updates the row. The generated code comes back through RETURNING.
    void writeHeader()
    {
        db::RawStatement header(*transaction,
                                QStringLiteral("INSERT INTO UNIDIARIO (UDR_TIPO, UDR_SITUACAO, UDR_PRINCIPAL) "
                                               "VALUES ('%1', '%2', ?) RETURNING UDR_CODIGO")
                                    .arg(QChar(journal::Unification), QChar(journal::Open)));
        header.execute({db::RawParameter::bigInt(principal)});
        id = db::IntegerOf(header.columns().at(0).type, header.returned().at(0));
    }

    // items is increased before the insert, so the first item gets order 1.
    void writeItem(qint32 duplicate, char action, const MergeStatement &parsed, char key, const QString &statement,
                   const JournalRows &rows)
    {
        if (!insertItem)
            insertItem = std::make_unique<db::RawStatement>(
                *transaction, QStringLiteral("INSERT INTO UNIDIARIOITEM (UDR_CODIGO, UDI_ORDEM, UDI_DUPLICADO, "
                                             "UDI_ACAO, UDI_TABELA, UDI_COLUNA, UDI_VALOR, UDI_CHAVE, UDI_LINHAS, "
                                             "UDI_COMANDO, UDI_DADOS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QByteArray data = EncodeJournalRows(rows);
        const auto optionalText = [](const QString &text) {
            // An empty text is bound as a null, so a delete's item has null UDI_COLUNA and
            // UDI_VALOR.
            return text.isEmpty() ? db::RawParameter{db::ValueType::text(1), db::RawValue{}}
                                  : db::RawParameter::text(text);
        };
        ++items;
        insertItem->execute({
            db::RawParameter::bigInt(id),
            db::RawParameter::bigInt(items),
            db::RawParameter::bigInt(duplicate),
            db::RawParameter::text(QString(QChar(action))),
            db::RawParameter::text(parsed.table),
            optionalText(parsed.column),
            optionalText(parsed.value),
            db::RawParameter::text(QString(QChar(key))),
            db::RawParameter::bigInt(static_cast<qint64>(rows.rows.size())),
            db::RawParameter{{}, db::RawValue::text(statement)},
            db::RawParameter{{}, db::RawValue::of(data)},
        });
        dataBytes += data.size();
    }
};

// No SQL runs here; the header is written on the first run or on finish.
RunJournal::RunJournal(db::Transaction &transaction, qint32 principal) : m_impl(std::make_unique<Impl>())
{
    m_impl->transaction = &transaction;
    m_impl->principal = principal;
}

RunJournal::~RunJournal() = default;

qint64 RunJournal::id() const
{
    return m_impl->id;
}

qint64 RunJournal::dataBytes() const
{
    return m_impl->dataBytes;
}

// Only the last statement of the set is flagged ownRecord. With three statements, only the third
// can be journaled as the duplicate's own record.
void RunJournal::runSet(const StatementList &statements, qint32 duplicate)
{
    for (qsizetype i = 0; i < statements.size(); ++i)
        run(statements.at(i), duplicate, i == statements.size() - 1);
}

// The steps run in a fixed order: header, parse, shape, locked read, the statement itself, the
// count check, record details, then the item. Reading after the statement would find the rows
// already changed.
void RunJournal::run(const QString &statement, qint32 duplicate, bool ownRecord)
{
    Impl &d = *m_impl;
    if (!d.id)
        d.writeHeader();
    const MergeStatement parsed = ParseMergeStatement(statement);
    const TableShape &shape = d.shape(parsed.table);

    // What the statement will touch, read and locked first: nobody can change or delete these
    // rows before the statement runs, and the count below shows any row that slipped in.
    QStringList columns;
    JournalRows rows;
    char key = journal::ByPrimaryKey;
    // For an update, the key columns come first and the moved column last. With key (A, B) and
    // "set C = 5", the columns are A, B, C. A table without a key falls back to every column that
    // is neither blob nor computed.
    if (parsed.update) {
        if (!shape.primaryKey.isEmpty()) {
            columns = shape.primaryKey;
        } else {
            key = journal::ByAllColumns;
            for (const TableShape::Column &c : shape.columns)
                if (!c.blob && !c.computed)
                    columns << c.name;
        }
        // The moved column's old value comes last.
        columns << parsed.column;
    } else {
        // A delete keeps every stored column, blobs included; computed columns are skipped.
        for (const TableShape::Column &c : shape.columns)
            if (!c.computed)
                columns << c.name;
    }
    QStringList selected;
    for (const QString &c : columns)
        selected << QuotedName(c);
    // The condition is copied verbatim from the statement, so the read selects the same rows the
    // statement will touch. WITH LOCK holds them for the rest of the transaction.
    db::RawStatement read(*d.transaction, QStringLiteral("SELECT %1 FROM %2 WHERE %3 WITH LOCK")
                                              .arg(selected.join(QStringLiteral(", ")), QuotedName(parsed.table),
                                                   parsed.condition));
    rows.rows = read.fetchAll();
    // Looks up each selected column's declared type by name in the shape; a name with no match
    // leaves the text empty. The byte type comes from the read's result column at the same
    // position.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QString declared;
        for (const TableShape::Column &c : shape.columns)
            if (c.name == columns.at(i))
                declared = c.declaredType;
        rows.columns.push_back({columns.at(i), declared, read.columns().at(static_cast<std::size_t>(i)).type});
    }

    // The statement runs in the same transaction, after the locked read.
    const quint64 touched = db::ExecuteCounted(*d.transaction, statement);
    // A count that differs from the rows read throws before any item is written. Nothing here
    // commits, so undoing the changes is left to the caller.
    if (touched != rows.rows.size())
        throw JournalError(QStringLiteral("O comando \"%1\" alterou %2 linhas, e o diário registrou %3.")
                               .arg(statement)
                               .arg(touched)
                               .arg(rows.rows.size()));
    // Only a delete in the last position names the record table. codeColumn is set only when the
    // condition is a single "column = literal", so "CODIGO = 12" gives CODIGO; any other condition
    // leaves it unchanged.
    if (ownRecord && !parsed.update) {
        d.recordTable = parsed.table;
        static const QRegularExpression codeCondition(
            QStringLiteral(R"(^\s*(%1)\s*=\s*%2\s*$)").arg(Identifier, Literal));
        if (const auto m = codeCondition.match(parsed.condition); m.hasMatch())
            d.codeColumn = serverName(m.captured(1));
    }
    // A statement that touched no rows leaves no item, so UDI_ORDEM numbers only the items
    // actually written.
    if (rows.rows.empty())
        return;
    // An update is Moved, the last delete of a set is Record, and any other delete is Deleted. A
    // delete is always marked ByPrimaryKey, even on a table without a key, because its item holds
    // every stored column.
    const char action = parsed.update ? journal::Moved : ownRecord ? journal::Record : journal::Deleted;
    d.writeItem(duplicate, action, parsed, parsed.update ? key : journal::ByPrimaryKey, statement, rows);
}

void RunJournal::finish(const HistoryLink &link, const QString &reportFileName)
{
    Impl &d = *m_impl;
    // With no statements run there is no header yet, so one is written here and an empty run still
    // leaves a header to update.
    if (!d.id)
        d.writeHeader();
    db::RawStatement header(*d.transaction,
                            QStringLiteral("UPDATE UNIDIARIO SET UDR_DATA = ?, UDR_HORA = ?, UDR_TABELA = ?, "
                                           "USU_CODIGO = ?, UDR_RESUMO = ?, UDR_ARQUIVO = ?, UDR_CADASTRO = ?, "
                                           "UDR_CAMPO = ?, UDR_ITENS = ?, UDR_BYTES = ? WHERE UDR_CODIGO = ?"));
    // The date goes as ISO text and the time with milliseconds. UDR_RESUMO holds LogDigest of the
    // log bytes, and UDR_ARQUIVO only the report's file name, with its directory removed.
    header.execute({
        db::RawParameter::text(link.date.toString(Qt::ISODate)),
        db::RawParameter::text(link.time.toString(QStringLiteral("HH:mm:ss.zzz"))),
        db::RawParameter::text(link.letter),
        db::RawParameter::bigInt(link.operatorCode),
        db::RawParameter::text(LogDigest(link.log)),
        db::RawParameter::text(QFileInfo(reportFileName).fileName()),
        db::RawParameter::text(d.recordTable),
        db::RawParameter::text(d.codeColumn),
        db::RawParameter::bigInt(d.items),
        db::RawParameter::bigInt(d.dataBytes),
        db::RawParameter::bigInt(d.id),
    });
}
