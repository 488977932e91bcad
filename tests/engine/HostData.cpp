/*
 * Builds a small, fixed host data set, takes snapshots of whole databases and predicts the
 * snapshot a unification must leave behind. The References table drives both ends. seedHostData
 * uses it to write five rows into each referencing table. expectedAfterUnification walks it to
 * move or delete every reference to a duplicate, then drops the duplicate records themselves.
 * dumpDatabase reads each user table except the journal, with rows sorted by their first two
 * columns, so a dump taken after a run can be compared row by row with the prediction;
 * firstDifference names the first mismatch.
 */
#include "HostData.h"

#include "HostDb.h"

#include <memory>

namespace {

// What a unification does to a row whose reference column holds a duplicate's code: Moved rewrites
// that column to the principal's code, and Removed deletes the whole row, as
// expectedAfterUnification applies it.
enum class Effect { Moved, Removed };

/// A column that refers to a record of a host table, and what a unification does to it.
struct Reference {
    // Referencing table; seedHostData looks up its key column in keyColumns().
    const char *table;
    // Column holding the referenced code; expectedAfterUnification finds it by this name among the
    // dump's columns.
    const char *column;
    // Referenced table; codesOf() and codeColumnOf() must know it, or the seed and the prediction
    // get nothing for it.
    const char *target;
    Effect effect;
};

// Within one referencing table the order of entries matters: it is the column order of the seeded
// INSERT and gives each column its offset c, which staggers codes between columns. The PESSOA and
// CFG entries are not written by the seeding loop, but expectedAfterUnification still applies
// them, so unifying CONHECI, NACIONAL or PROFISS also rewrites PESSOA and CFG rows.
const Reference References[] = {
    {"PESHOSP", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"CONTA", "PES_CODFAT", "PESSOA", Effect::Moved},
    {"CONTA", "PES_CODAGE", "PESSOA", Effect::Moved},
    {"RESERVA", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"RESERVA", "PES_CODFAT", "PESSOA", Effect::Moved},
    {"RESERVA", "PES_CODAGE", "PESSOA", Effect::Moved},
    {"LANCCON", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"LANCCON", "PSV_CODIGO", "PRODSERV", Effect::Moved},
    {"LANCMES", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"LANCMES", "PSV_CODIGO", "PRODSERV", Effect::Moved},
    {"ESTTRANSF", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"NOTAFISC", "PES_CODDER", "PESSOA", Effect::Moved},
    {"NOTAFISC", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"BANCO", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"COMANDA", "PES_CODORI", "PESSOA", Effect::Moved},
    {"COMANDA", "PES_CODTRA", "PESSOA", Effect::Moved},
    {"SEQCOMAN", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"GRUPO", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"CTRCTP", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"CTRCTP2", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"BOLETO", "PES_CODIGO", "PESSOA", Effect::Moved},
    {"COMISPES", "PES_CODIGO", "PESSOA", Effect::Removed},
    {"OBPESSOA", "PES_CODIGO", "PESSOA", Effect::Removed},
    {"PESSOA", "CON_CODIGO", "CONHECI", Effect::Moved},
    {"PESSOA", "NAC_CODIGO", "NACIONAL", Effect::Moved},
    {"PESSOA", "PRO_CODIGO", "PROFISS", Effect::Moved},
    {"CFG", "NAC_CODIGO", "NACIONAL", Effect::Moved},
    {"CFG", "PRO_CODIGO", "PROFISS", Effect::Moved},
    {"SETOR", "PSV_CODIGO", "PRODSERV", Effect::Moved},
    {"CFGLCAAU", "PSV_CODIGO", "PRODSERV", Effect::Moved},
    {"LANCAUTO", "PSV_CODIGO", "PRODSERV", Effect::Moved},
    {"ESTMOVIM", "PSV_CODIGO", "PRODSERV", Effect::Removed},
    {"STPROSER", "PSV_CODIGO", "PRODSERV", Effect::Removed},
    {"LANCDISC", "PSV_CODIGO", "PRODSERV", Effect::Removed},
    {"ESTITEM", "PSV_CODIGO", "PRODSERV", Effect::Removed},
    {"ESTOQUE", "PSV_CODIGO", "PRODSERV", Effect::Removed},
    {"FICHATEC", "PSV_CODORI", "PRODSERV", Effect::Removed},
    {"FICHATEC", "PSV_CODFTC", "PRODSERV", Effect::Removed},
};

/// The key column of each referencing table (the seed numbers its rows 1, 2, ...).
const QMap<QString, QString> &keyColumns()
{
    // Built once; QMap::value() on a table missing here would give an empty column name, so every
    // table the seeding loop writes needs an entry.
    static const QMap<QString, QString> keys = {
        {"PESHOSP", "PHO_CODIGO"}, {"CONTA", "CTA_CODIGO"},    {"RESERVA", "RES_CODIGO"},
        {"LANCCON", "LCC_CODIGO"}, {"LANCMES", "LCM_CODIGO"},  {"ESTTRANSF", "ETR_CODIGO"},
        {"NOTAFISC", "NTF_CODIGO"}, {"BANCO", "BAN_CODIGO"},   {"COMANDA", "CMD_CODIGO"},
        {"SEQCOMAN", "SQC_CODIGO"}, {"GRUPO", "GRU_CODIGO"},   {"CTRCTP", "CTP_CODIGO"},
        {"CTRCTP2", "CT2_CODIGO"}, {"BOLETO", "BOL_CODIGO"},   {"COMISPES", "CMP_CODIGO"},
        {"OBPESSOA", "OBP_CODIGO"}, {"CFG", "CFG_CODIGO"},     {"SETOR", "SET_CODIGO"},
        {"CFGLCAAU", "CLA_CODIGO"}, {"LANCAUTO", "LAU_CODIGO"}, {"ESTMOVIM", "EMV_CODIGO"},
        {"STPROSER", "STP_CODIGO"}, {"LANCDISC", "LDI_CODIGO"}, {"ESTITEM", "EIT_CODIGO"},
        {"ESTOQUE", "EST_CODIGO"}, {"FICHATEC", "FTC_CODIGO"},
    };
    return keys;
}

// Returns a reference, hence the static empty list for any table other than the five seeded ones:
// a returned temporary would dangle. Every target named in References is one of the five.
const QList<int> &codesOf(const QString &table)
{
    static const QList<int> none;
    if (table == QLatin1String("PESSOA"))
        return seed::Persons;
    if (table == QLatin1String("CONHECI"))
        return seed::Media;
    if (table == QLatin1String("NACIONAL"))
        return seed::Nationalities;
    if (table == QLatin1String("PRODSERV"))
        return seed::Products;
    if (table == QLatin1String("PROFISS"))
        return seed::Professions;
    return none;
}

// Code column of a referenced table, or an empty string for any other. seedHostData takes its
// first three letters as the column prefix, e.g. "PSV_CODIGO" gives PSV_CODIGO and PSV_DESCRI.
QString codeColumnOf(const QString &table)
{
    static const QMap<QString, QString> codes = {
        {"PESSOA", "PES_CODIGO"}, {"CONHECI", "CON_CODIGO"}, {"NACIONAL", "NAC_CODIGO"},
        {"PRODSERV", "PSV_CODIGO"}, {"PROFISS", "PRO_CODIGO"},
    };
    return codes.value(table);
}

// Quotes text as an SQL literal, doubling embedded quotes: O'HARA becomes 'O''HARA'. The copy is
// needed because replace() changes its string in place.
QString sqlText(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

// Several descriptions are near spellings of one another, e.g. PESSOA 15 "JOSÉ DA SILVA" and 23
// "JOSE DA SILVA" differ only by an accent. An unknown table or code gives an empty string.
QString seededDescription(const QString &table, int code)
{
    static const QMap<QString, QMap<int, QString>> names = {
        {"PESSOA", {{15, "JOSÉ DA SILVA"}, {23, "JOSE DA SILVA"}, {24, "JOSÉ DA SILVA - FILIAL"},
                    {25, "JOSÉ SILVA"}, {30, "MARIA SOUZA"}}},
        {"CONHECI", {{1, "JORNAL"}, {2, "JORNAIS"}, {4, "RÁDIO"}, {6, "JORNAL LOCAL"}}},
        {"NACIONAL", {{3, "BRASILEIRA"}, {7, "BRASILEIRO"}, {9, "BRASIL"}, {11, "ARGENTINA"}}},
        {"PRODSERV", {{10, "ÁGUA MINERAL"}, {11, "AGUA MINERAL"}, {12, "AGUA MIN."}, {13, "CAFÉ"}}},
        {"PROFISS", {{1, "MÉDICO"}, {2, "MEDICO"}, {3, "MEDICA"}, {4, "ENGENHEIRO"}}},
    };
    return names.value(table).value(code);
}

void seedHostData(TestDatabase &db)
{
    // Attaches straight to the fixture's file as SYSDBA with no password and keeps this handle for
    // the whole seed.
    auto h = hostdb::Database::attach(db.path(), QStringLiteral("SYSDBA"), QString());
    // Statements are collected first and run together in one transaction at the end.
    QStringList s;
    // Rows the seeded persons and the operator depend on: country 1, state SP, city 1 (every
    // person's CID_CODIGO) and profile 1 (the operator's PFL_CODIGO).
    s << "INSERT INTO PAIS VALUES (1, 'BRASIL')"
      << "INSERT INTO UF VALUES ('SP', 1, 'SÃO PAULO')"
      << "INSERT INTO CIDADE (CID_CODIGO, CID_DESCRI, UF_CODIGO, PAI_CODIGO) VALUES (1, 'CAMPINAS', 'SP', 1)"
      << "INSERT INTO PERFIL VALUES (1, 'GERENTE')"
      << QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA, PFL_CODIGO) VALUES (%1, 'MARIA', 'X', 1)")
             .arg(seed::OperatorCode);
    // Lookup tables are filled before PESSOA, whose rows reference them.
    for (const QString &table : {QStringLiteral("CONHECI"), QStringLiteral("NACIONAL"), QStringLiteral("PRODSERV"),
                                 QStringLiteral("PROFISS")}) {
        const QString prefix = codeColumnOf(table).left(3);
        for (int code : codesOf(table))
            s << QStringLiteral("INSERT INTO %1 (%2_CODIGO, %2_DESCRI) VALUES (%3, %4)")
                     .arg(table, prefix).arg(code).arg(sqlText(seededDescription(table, code)));
    }
    // The index i, not the code, drives the pattern. PES_TIPO alternates '1', '0' starting at code
    // 15, and each lookup column cycles through its list. For example, code 30 (i = 4) gets
    // Media[0] = 1, Nationalities[0] = 3 and Professions[0] = 1.
    for (qsizetype i = 0; i < seed::Persons.size(); ++i) {
        const int code = seed::Persons[i];
        s << QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, CID_CODIGO, CON_CODIGO, NAC_CODIGO, "
                            "PRO_CODIGO) VALUES (%1, %2, '%3', 1, %4, %5, %6)")
                 .arg(code)
                 .arg(sqlText(seededDescription("PESSOA", code)))
                 .arg(i % 2 == 0 ? QStringLiteral("1") : QStringLiteral("0"))
                 .arg(seed::Media[i % seed::Media.size()])
                 .arg(seed::Nationalities[i % seed::Nationalities.size()])
                 .arg(seed::Professions[i % seed::Professions.size()]);
    }
    // Three CFG rows point at nationalities 7, 11 and 9 and professions 2, 4 and 3, all seeded
    // codes, so unifying those tables changes CFG too; only the first row also fills MDA_CODIGO
    // and SET_CODGOF.
    s << "INSERT INTO CFG (CFG_CODIGO, NAC_CODIGO, PRO_CODIGO, MDA_CODIGO, SET_CODGOF) VALUES (1, 7, 2, 99, 98)"
      << "INSERT INTO CFG (CFG_CODIGO, NAC_CODIGO, PRO_CODIGO) VALUES (2, 11, 4)"
      << "INSERT INTO CFG (CFG_CODIGO, NAC_CODIGO, PRO_CODIGO) VALUES (3, 9, 3)";

    // One row per record in each referencing table; a table's second reference column points
    // at the next record, so a statement that confused the columns would show.
    QMap<QString, QList<const Reference *>> byTable;
    // PESSOA and CFG rows are written above. byTable keeps the References order within each table
    // and iterates tables in name order.
    for (const Reference &r : References) {
        if (QLatin1String(r.table) != QLatin1String("PESSOA") && QLatin1String(r.table) != QLatin1String("CFG"))
            byTable[r.table].append(&r);
    }
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        // Optional tables missing from the fixture get no rows. expectedAfterUnification skips
        // them too, since they are then absent from the dump.
        if (!h->tableExists(it.key()))
            continue;
        // Key column first, then the reference columns in References order, matching the order of
        // the values built below.
        QStringList columns{keyColumns().value(it.key())};
        for (const Reference *r : it.value())
            columns << r->column;
        // Five rows per table, keys 1 to 5. With five persons, each person appears exactly once in
        // every PESSOA column.
        for (int row = 0; row < 5; ++row) {
            QStringList values{QString::number(row + 1)};
            for (qsizetype c = 0; c < it.value().size(); ++c) {
                const QList<int> &codes = codesOf(it.value()[c]->target);
                // Column c of row r takes codes[(r + c) % size]. In RESERVA, row 0 holds persons
                // 15, 23, 24 and row 4 holds 30, 15, 23. In LANCCON, row 0 holds person 15 and
                // product 11, and row 3 holds person 25 and product 10.
                values << QString::number(codes[(row + c) % codes.size()]);
            }
            s << QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(it.key(), columns.join(u','), values.join(u','));
        }
    }
    // Every statement runs in one transaction, committed once; each is prepared and run with no
    // parameters.
    h->begin();
    for (const QString &statement : s)
        h->run(h->prepare(statement), {});
    h->commit();
}

Dump dumpDatabase(TestDatabase &db)
{
    // Its own attachment to the fixture's file, as in seedHostData.
    auto h = hostdb::Database::attach(db.path(), QStringLiteral("SYSDBA"), QString());
    Dump dump;
    // User tables only: system flag 0 with no view BLR excludes system tables and views, and TRIM
    // strips the padding of the fixed-width name column.
    const auto tables = h->rows(QStringLiteral(
        "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL"));
    for (const QVariantList &t : tables) {
        const QString table = t[0].toString();
        // The journal of undoable runs is the program's own bookkeeping, not host data; the
        // undo tests compare it on its own.
        if (table == QLatin1String("UNIDIARIO") || table == QLatin1String("UNIDIARIOITEM"))
            continue;
        TableDump d;
        // Columns in field-position order, the order SELECT * returns, so a name's index in
        // columns is its index in every row.
        for (const QVariantList &c : h->rows(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                                            "WHERE RDB$RELATION_NAME = '%1' ORDER BY RDB$FIELD_POSITION")
                                                 .arg(table)))
            d.columns << c[0].toString();
        // Sorting by the first two columns makes row order independent of storage, so equal tables
        // give equal row lists.
        d.rows = h->rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table));
        // The QMap keeps tables sorted by name, so two dumps of the same tables list their keys in
        // the same order.
        dump.insert(table, d);
    }
    return dump;
}

Dump expectedAfterUnification(const Dump &before, const QString &table, int principal, const QList<int> &duplicates)
{
    // Starts from the dump taken before the run; only the copy is changed.
    Dump expected = before;
    // A NULL reference never counts as a duplicate; other values compare as int.
    auto isDuplicate = [&](const QVariant &v) { return !v.isNull() && duplicates.contains(v.toInt()); };
    for (const Reference &r : References) {
        // Only references into the unified table, and only in tables present in the dump.
        if (QLatin1String(r.target) != table || !expected.contains(r.table))
            continue;
        TableDump &d = expected[r.table];
        const qsizetype column = d.columns.indexOf(QLatin1String(r.column));
        // Walks backwards, so removeAt() shifts only rows already visited.
        for (qsizetype i = d.rows.size() - 1; i >= 0; --i) {
            if (!isDuplicate(d.rows[i][column]))
                continue;
            if (r.effect == Effect::Removed)
                d.rows.removeAt(i);
            else
                d.rows[i][column] = principal;
        }
    }
    // Last, the duplicate records leave the unified table and the principal stays. For example,
    // with PESSOA, principal 15 and duplicates {23, 24}: RESERVA columns holding 23 or 24 become
    // 15, OBPESSOA and COMISPES rows holding them vanish, and PESSOA loses rows 23 and 24.
    TableDump &records = expected[table];
    const qsizetype code = records.columns.indexOf(codeColumnOf(table));
    for (qsizetype i = records.rows.size() - 1; i >= 0; --i) {
        if (isDuplicate(records.rows[i][code]))
            records.rows.removeAt(i);
    }
    return expected;
}

QString firstDifference(const Dump &actual, const Dump &expected)
{
    // Table sets first. Both key lists come sorted from QMap, so equal sets give equal lists.
    if (actual.keys() != expected.keys())
        return QStringLiteral("tables %1 instead of %2")
            .arg(actual.keys().join(u','), expected.keys().join(u','));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // The keys already match, so this table exists in actual.
        const TableDump &a = actual[it.key()];
        if (a == it.value())
            continue;
        // Row count first, then the first row that differs by index, with its values shown as
        // text.
        if (a.rows.size() != it.value().rows.size())
            return QStringLiteral("%1: %2 rows instead of %3").arg(it.key()).arg(a.rows.size()).arg(it.value().rows.size());
        for (qsizetype i = 0; i < a.rows.size(); ++i) {
            if (a.rows[i] != it.value().rows[i]) {
                QStringList got, want;
                for (const QVariant &v : a.rows[i])
                    got << v.toString();
                for (const QVariant &v : it.value().rows[i])
                    want << v.toString();
                return QStringLiteral("%1 row %2: (%3) instead of (%4)")
                    .arg(it.key()).arg(i).arg(got.join(u','), want.join(u','));
            }
        }
        // Every row is equal yet the table dumps differ, so only the column lists can differ.
        return QStringLiteral("%1: columns differ").arg(it.key());
    }
    // An empty string means the dumps are equal.
    return QString();
}
