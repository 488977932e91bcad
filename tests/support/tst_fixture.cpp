// The host schema, the data generator and the fixture other tests build on.

#include "Generator.h"
#include "HostDb.h"
#include "Settings.h"
#include "TestDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

/// Field type of a column as the catalogue declares it, e.g. "CHAR(50)", "INTEGER", "DECIMAL(4,2)".
QString declaredType(TestDatabase &db, const QString &table, const QString &column)
{
    // Reads the type, length, precision, scale, sub-type and null flag of one column from the
    // Firebird catalogue, joining the column to its domain.
    const auto r = db.rows(QStringLiteral(
        "SELECT f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_PRECISION, f.RDB$FIELD_SCALE, "
        "f.RDB$FIELD_SUB_TYPE, rf.RDB$NULL_FLAG FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f "
        "ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = '%1' "
        "AND rf.RDB$FIELD_NAME = '%2'")
                               .arg(table, column));
    // A column absent from the catalogue gives a readable value for QCOMPARE to print, rather than
    // indexing an empty list.
    if (r.isEmpty())
        return QStringLiteral("missing");
    const int type = r[0][0].toInt();
    QString text;
    switch (type) {
    // Type 14 is written as CHAR with the declared character length; for example, a 50-character
    // column gives "CHAR(50)".
    case 14: text = QStringLiteral("CHAR(%1)").arg(r[0][1].toInt()); break;
    case 7:
    case 8:
    case 16:
        // With sub-type 1 or 2 the integer storage is reported as DECIMAL, and the stored scale is
        // negated; for example, precision 4 and scale -2 give "DECIMAL(4,2)".
        if (r[0][4].toInt() == 2 || r[0][4].toInt() == 1)
            text = QStringLiteral("DECIMAL(%1,%2)").arg(r[0][2].toInt()).arg(-r[0][3].toInt());
        else
            text = type == 7 ? QStringLiteral("SMALLINT") : type == 8 ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
        break;
    case 12: text = QStringLiteral("DATE"); break;
    // Unmapped codes keep their number, so a mismatch shows exactly what the catalogue holds.
    default: text = QStringLiteral("type %1").arg(type); break;
    }
    // A null flag of 1 adds " NOT NULL", which matches the spelling of the expected strings in the
    // data table.
    if (r[0][5].toInt() == 1)
        text += QStringLiteral(" NOT NULL");
    return text;
}

/// Every reference the unification moves or removes: table, column, referred table.
struct Reference {
    const char *table;
    const char *column;
    const char *target;
};

// Includes CTRCTP, CTRCTP2 and BOLETO, so the shared database these rows run against must be built
// with optionalTables.
const Reference kReferences[] = {
    {"PESHOSP", "PES_CODIGO", "PESSOA"},   {"CONTA", "PES_CODFAT", "PESSOA"},
    {"CONTA", "PES_CODAGE", "PESSOA"},     {"RESERVA", "PES_CODIGO", "PESSOA"},
    {"RESERVA", "PES_CODFAT", "PESSOA"},   {"RESERVA", "PES_CODAGE", "PESSOA"},
    {"LANCCON", "PES_CODIGO", "PESSOA"},   {"LANCCON", "PSV_CODIGO", "PRODSERV"},
    {"LANCMES", "PES_CODIGO", "PESSOA"},   {"LANCMES", "PSV_CODIGO", "PRODSERV"},
    {"ESTTRANSF", "PES_CODIGO", "PESSOA"}, {"NOTAFISC", "PES_CODDER", "PESSOA"},
    {"NOTAFISC", "PES_CODIGO", "PESSOA"},  {"BANCO", "PES_CODIGO", "PESSOA"},
    {"COMANDA", "PES_CODORI", "PESSOA"},   {"COMANDA", "PES_CODTRA", "PESSOA"},
    {"SEQCOMAN", "PES_CODIGO", "PESSOA"},  {"GRUPO", "PES_CODIGO", "PESSOA"},
    {"CTRCTP", "PES_CODIGO", "PESSOA"},    {"CTRCTP2", "PES_CODIGO", "PESSOA"},
    {"BOLETO", "PES_CODIGO", "PESSOA"},    {"COMISPES", "PES_CODIGO", "PESSOA"},
    {"OBPESSOA", "PES_CODIGO", "PESSOA"},  {"PESSOA", "CON_CODIGO", "CONHECI"},
    {"PESSOA", "NAC_CODIGO", "NACIONAL"},  {"PESSOA", "PRO_CODIGO", "PROFISS"},
    {"CFG", "NAC_CODIGO", "NACIONAL"},     {"CFG", "PRO_CODIGO", "PROFISS"},
    {"SETOR", "PSV_CODIGO", "PRODSERV"},   {"CFGLCAAU", "PSV_CODIGO", "PRODSERV"},
    {"LANCAUTO", "PSV_CODIGO", "PRODSERV"}, {"ESTMOVIM", "PSV_CODIGO", "PRODSERV"},
    {"STPROSER", "PSV_CODIGO", "PRODSERV"}, {"LANCDISC", "PSV_CODIGO", "PRODSERV"},
    {"ESTITEM", "PSV_CODIGO", "PRODSERV"}, {"ESTOQUE", "PSV_CODIGO", "PRODSERV"},
    {"FICHATEC", "PSV_CODORI", "PRODSERV"}, {"FICHATEC", "PSV_CODFTC", "PRODSERV"},
};

// Maps each referred table to its code column. An unknown table gives an empty string.
QString codeColumnOf(const QString &table)
{
    static const QMap<QString, QString> codes = {
        {QStringLiteral("PESSOA"), QStringLiteral("PES_CODIGO")},
        {QStringLiteral("PRODSERV"), QStringLiteral("PSV_CODIGO")},
        {QStringLiteral("CONHECI"), QStringLiteral("CON_CODIGO")},
        {QStringLiteral("NACIONAL"), QStringLiteral("NAC_CODIGO")},
        {QStringLiteral("PROFISS"), QStringLiteral("PRO_CODIGO")},
    };
    return codes.value(table);
}

/// Inserts a minimal row of `target` with the given code.
void insertTarget(TestDatabase &db, const QString &target, int code)
{
    // PESSOA needs PES_NOME and PES_TIPO, which are NOT NULL. The other targets take their code
    // plus the description column named after the first three letters of the code column; for
    // example NACIONAL gives NAC_DESCRI.
    if (target == QLatin1String("PESSOA"))
        db.exec(QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (%1, 'P%1', '1')").arg(code));
    else
        db.exec(QStringLiteral("INSERT INTO %1 (%2, %3_DESCRI) VALUES (%4, 'D%4')")
                    .arg(target, codeColumnOf(target), codeColumnOf(target).left(3))
                    .arg(code));
}

} // namespace

class TestFixture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void schemaDeclaresTheHostColumns_data();
    void schemaDeclaresTheHostColumns();
    void optionalTablesOnlyWhenAsked();
    void leftReferenceBlocksTheDelete_data();
    void leftReferenceBlocksTheDelete();
    void bulkLoadGivesTheSameSchema();
    void accentedTextRoundTrips_data();
    void accentedTextRoundTrips();
    void settingsPointAtTheFixture();
    void databaseUserMayWorkAndCreateTables();
    void generatorFillsEveryTable();
    void generatorIsRepeatableAndMakesDuplicates();
    void documentsHaveValidCheckDigits();
    void respellingDiffers_data();
    void respellingDiffers();
    void serverFixture();

private:
    // One database with the optional tables serves the table-driven schema checks; each row
    // works on codes of its own.
    std::unique_ptr<TestDatabase> m_shared;
    // Raised by 100 for each reference row, so rows sharing m_shared never reuse a code.
    int m_codeBase = 0;
};

void TestFixture::initTestCase()
{
    TestDatabaseOptions o;
    o.optionalTables = true;
    o.writeSettings = false;
    // writeSettings is off because the schema checks only query the file and need no settings
    // overrides; the log override is still set.
    m_shared = std::make_unique<TestDatabase>(o);
}

void TestFixture::cleanupTestCase()
{
    // Releasing the fixture here restores its log override before the test program ends.
    m_shared.reset();
}

void TestFixture::schemaDeclaresTheHostColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("type");
    const char *rows[][3] = {
        {"PESSOA", "PES_CODIGO", "INTEGER NOT NULL"}, {"PESSOA", "PES_NOME", "CHAR(50) NOT NULL"},
        {"PESSOA", "PES_ENDERE", "CHAR(50)"},         {"PESSOA", "PES_BAIRRO", "CHAR(30)"},
        {"PESSOA", "PES_CEP", "INTEGER"},             {"PESSOA", "PES_FONERE", "CHAR(20)"},
        {"PESSOA", "PES_FONECO", "CHAR(20)"},         {"PESSOA", "PES_FONECE", "CHAR(20)"},
        {"PESSOA", "PES_FAX", "CHAR(20)"},            {"PESSOA", "PES_EMAIL", "CHAR(50)"},
        {"PESSOA", "PES_CNPJF", "CHAR(18)"},          {"PESSOA", "PES_TIPO", "CHAR(1) NOT NULL"},
        {"CIDADE", "CID_CODIGO", "INTEGER NOT NULL"}, {"CIDADE", "CID_DESCRI", "CHAR(30) NOT NULL"},
        {"CIDADE", "UF_CODIGO", "CHAR(2)"},           {"CIDADE", "PAI_CODIGO", "INTEGER NOT NULL"},
        {"CIDADE", "CID_DDDLOCAL", "SMALLINT"},       {"CIDADE", "CID_SIGLA", "CHAR(4)"},
        {"CIDADE", "CID_AREA", "CHAR(4)"},            {"CIDADE", "CID_CAPITAL", "SMALLINT"},
        {"CIDADE", "CID_SETOR", "SMALLINT"},          {"USUARIO", "USU_CODIGO", "SMALLINT NOT NULL"},
        {"USUARIO", "USU_NOME", "CHAR(20)"},          {"USUARIO", "USU_SENHA", "CHAR(10)"},
        {"USUARIO", "PFL_CODIGO", "SMALLINT"},        {"USUARIO", "USU_DESAVI", "DECIMAL(4,2)"},
        {"USUARIO", "USU_DESAPZ", "DECIMAL(4,2)"},    {"CFG", "NAC_CODIGO", "INTEGER"},
        {"CFG", "PRO_CODIGO", "INTEGER"},             {"CFG", "MDA_CODIGO", "INTEGER"},
        {"CFG", "SET_CODGOF", "INTEGER"},             {"CONHECI", "CON_DESCRI", "CHAR(30) NOT NULL"},
        {"NACIONAL", "NAC_DESCRI", "CHAR(30) NOT NULL"}, {"PROFISS", "PRO_DESCRI", "CHAR(30) NOT NULL"},
        {"PRODSERV", "PSV_DESCRI", "CHAR(40) NOT NULL"},
    };
    // Each row is named "TABLE.COLUMN", so a failure names the column that differs.
    for (const auto &r : rows)
        QTest::addRow("%s.%s", r[0], r[1]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1])
                                           << QString::fromLatin1(r[2]);
}

void TestFixture::schemaDeclaresTheHostColumns()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, type);
    QCOMPARE(declaredType(*m_shared, table, column), type);
}

void TestFixture::optionalTablesOnlyWhenAsked()
{
    const QStringList optional = {QStringLiteral("BOLETO"), QStringLiteral("CTRCTP"), QStringLiteral("CTRCTP2")};
    for (bool with : {false, true}) {
        TestDatabaseOptions o;
        o.optionalTables = with;
        TestDatabase db(o);
        // Attaches as SYSDBA with an empty password, which the embedded engine accepts.
        auto att = hostdb::Database::attach(db.path(), QStringLiteral("SYSDBA"), QString());
        const QStringList tables = att->tableNames();
        for (const QString &t : optional)
            QCOMPARE(tables.contains(t), with);
        // UNIFICACAO is not in the host schema; the program under test creates it, as the user
        // tests below do.
        QVERIFY(!tables.contains(QStringLiteral("UNIFICACAO")));
        const QStringList schema = hostdb::schemaTableNames(with);
        // Comparing the two sets makes the fixture hold exactly the tables
        // hostdb::schemaTableNames reports, with none missing and none extra.
        QCOMPARE(QSet<QString>(tables.begin(), tables.end()), QSet<QString>(schema.begin(), schema.end()));
    }
}

void TestFixture::leftReferenceBlocksTheDelete_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("target");
    for (const Reference &r : kReferences)
        QTest::addRow("%s.%s", r.table, r.column)
            << QString::fromLatin1(r.table) << QString::fromLatin1(r.column) << QString::fromLatin1(r.target);
}

void TestFixture::leftReferenceBlocksTheDelete()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, target);
    TestDatabase &db = *m_shared;
    // For the first row, codeBase becomes 100, the principal 115, the duplicate 123, and the
    // referencing row gets code 100, or 199 when it is a PESSOA row.
    m_codeBase += 100;
    const int principal = m_codeBase + 15;
    const int duplicate = m_codeBase + 23;
    insertTarget(db, target, principal);
    insertTarget(db, target, duplicate);

    // A row of the referencing table naming the duplicate; its own code is the first column.
    const auto cols = db.rows(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                             "WHERE RDB$RELATION_NAME = '%1' ORDER BY RDB$FIELD_POSITION")
                                  .arg(table));
    // The code column of the referencing table is taken to be its first column by position, and
    // only that column and the reference are filled in.
    const QString ownCode = cols.first().first().toString();
    // PESSOA rows need a name and type; other referencing tables get just their own code and the
    // reference.
    if (table == QLatin1String("PESSOA"))
        db.exec(QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, %1) VALUES (%2, 'X', '1', %3)")
                    .arg(column).arg(m_codeBase + 99).arg(duplicate));
    else
        db.exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4, %5)")
                    .arg(table, ownCode, column).arg(m_codeBase).arg(duplicate));

    const QString deleteDuplicate =
        QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(target, codeColumnOf(target)).arg(duplicate);
    // The delete must fail while a row still names the duplicate; the failure arrives as
    // HostDbError from exec.
    QVERIFY_THROWS_EXCEPTION(hostdb::HostDbError, db.exec(deleteDuplicate));
    // Once the reference is moved to the principal, the duplicate goes.
    db.exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 = %4").arg(table, column).arg(principal).arg(duplicate));
    db.exec(deleteDuplicate);
    // Exactly one row must now name the principal, since this row's codes are used by no other
    // row.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3").arg(table, column).arg(principal)).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3").arg(target, codeColumnOf(target)).arg(duplicate)).toInt(), 0);
}

void TestFixture::bulkLoadGivesTheSameSchema()
{
    // The catalogue's description of every column, constraint and index.
    const QString catalogue = QStringLiteral(
        "SELECT TRIM(rf.RDB$RELATION_NAME) || '.' || TRIM(rf.RDB$FIELD_NAME) || ' ' || f.RDB$FIELD_TYPE || ' ' || "
        "COALESCE(f.RDB$CHARACTER_LENGTH, 0) || ' ' || COALESCE(f.RDB$FIELD_SCALE, 0) || ' ' || "
        "COALESCE(rf.RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f "
        "ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
        "WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 "
        "UNION ALL SELECT TRIM(c.RDB$CONSTRAINT_NAME) || ' ' || TRIM(c.RDB$CONSTRAINT_TYPE) || ' ' || "
        "TRIM(c.RDB$RELATION_NAME) || ' ' || TRIM(s.RDB$FIELD_NAME) || ' ' || s.RDB$FIELD_POSITION || ' ' || "
        "COALESCE(TRIM(rc.RDB$CONST_NAME_UQ), '') FROM RDB$RELATION_CONSTRAINTS c "
        "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
        "LEFT JOIN RDB$REF_CONSTRAINTS rc ON rc.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME "
        "WHERE c.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'FOREIGN KEY') ORDER BY 1");
    TestDatabaseOptions o;
    o.optionalTables = true;
    o.writeSettings = false;
    TestDatabase plain(o);
    // Setting persons to 20 gives a different template key, so the generated database is really
    // built through createGenerated instead of being a copy of the plain one.
    o.persons = 20;
    o.lancPerPerson = 1;
    TestDatabase loaded(o);
    const auto expected = plain.rows(catalogue);
    // Requiring more than 150 rows keeps an empty or truncated catalogue from letting the
    // comparison pass trivially.
    QVERIFY(expected.size() > 150);
    QCOMPARE(loaded.rows(catalogue), expected);
}

void TestFixture::accentedTextRoundTrips_data()
{
    QTest::addColumn<QString>("charset");
    QTest::newRow("WIN1252") << QStringLiteral("WIN1252");
    QTest::newRow("NONE") << QStringLiteral("NONE");
}

void TestFixture::accentedTextRoundTrips()
{
    QFETCH(QString, charset);
    TestDatabaseOptions o;
    o.charset = charset;
    TestDatabase db(o);
    // The database's default character set must be the one requested in the options.
    QCOMPARE(db.scalar(QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")).toString(), charset);
    const QString name = QStringLiteral("JOSÉ CONCEIÇÃO AÇÚCAR € ñ");
    db.exec(QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (1, '%1', '1')").arg(name));
    const QString stored = db.scalar(QStringLiteral("SELECT PES_NOME FROM PESSOA")).toString();
    // PES_NOME is CHAR(50), so the stored value comes back padded to 50 characters.
    QCOMPARE(stored.size(), 50); // CHAR keeps its padding
    QCOMPARE(stored.trimmed(), name);
    // One byte per character on disk: the euro sign is cp1252 0x80.
    QCOMPARE(db.scalar(QStringLiteral("SELECT OCTET_LENGTH(TRIM(PES_NOME)) FROM PESSOA")).toInt(), int(name.size()));
}

// Default options are used here, so writeSettings is on and both .ini files and the Windows
// directory override exist.
void TestFixture::settingsPointAtTheFixture()
{
    const QString before = GetWindowsDirectoryPath();
    QString settingsDir;
    {
        TestDatabase db;
        settingsDir = db.settingsDir();
        QVERIFY(db.dir().endsWith(QLatin1Char('/')));
        QCOMPARE(db.path(), db.dir() + QStringLiteral("tov.gdb"));
        QVERIFY(QFile::exists(db.path()));
        QCOMPARE(GetWindowsDirectoryPath(), db.settingsDir());
        QCOMPARE(LogDirectoryPath(), db.logDir());
        LoadSettings();
        // The embedded fixture writes an empty NOMSER, so LoadSettings reads no server.
        QCOMPARE(ServerName, QString());
        QCOMPARE(DatabasePath, db.dir());
        const OwnSettings own = LoadOwnSettings();
        QCOMPARE(own.databaseUser, db.user());
        QCOMPARE(own.databasePassword, db.password());
    }
    // After the fixture's scope both overrides are restored, and the temporary directory holding
    // the settings is gone.
    QCOMPARE(GetWindowsDirectoryPath(), before);
    QVERIFY(!QFile::exists(settingsDir));
}

void TestFixture::databaseUserMayWorkAndCreateTables()
{
    TestDatabase db;
    // Attaches as the fixture's own user, so this checks the grants the template gave that user,
    // not SYSDBA's rights.
    auto att = hostdb::Database::attach(db.path(), db.user(), db.password());
    att->execute(QStringLiteral("INSERT INTO NACIONAL (NAC_CODIGO, NAC_DESCRI) VALUES (1, 'BRASILEIRA')"));
    att->execute(QStringLiteral("CREATE TABLE UNIFICACAO (UNI_DATA DATE)"));
    att->execute(QStringLiteral("INSERT INTO UNIFICACAO VALUES (CURRENT_DATE)"));
    // The count is read through a separate SYSDBA attachment, so it shows the inserted row is
    // visible beyond the user's attachment.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 1);
}

void TestFixture::generatorFillsEveryTable()
{
    TestDatabaseOptions o;
    o.optionalTables = true;
    o.persons = 300;
    o.lancPerPerson = 3;
    TestDatabase db(o);
    auto att = hostdb::Database::attach(db.path(), QStringLiteral("SYSDBA"), QString());
    // Every table, including the optional ones, must hold at least one generated row; the table
    // name is printed on failure.
    for (const QString &table : att->tableNames())
        QVERIFY2(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt() > 0, qPrintable(table));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_TIPO = '1'")).toInt(), 300);
    // Companies default to a tenth of persons, so 300 persons give 30 rows of type '0'.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_TIPO = '0'")).toInt(), 30);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM LANCCON WHERE PES_CODIGO = 7")).toInt(), 3);
    // LANCMES gets three rows for each of the 330 persons and companies, giving 990.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM LANCMES")).toInt(), 330 * 3);
    // Operators: codes an operator can type (two digits), some passwords in lower case.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM USUARIO WHERE USU_CODIGO < 0 OR USU_CODIGO > 99")).toInt(), 0);
    QVERIFY(db.scalar(QStringLiteral("SELECT COUNT(*) FROM USUARIO WHERE USU_SENHA <> UPPER(USU_SENHA)")).toInt() > 0);
    // USU_SENHA is CHAR(10), so the stored password comes back padded to ten characters.
    QCOMPARE(db.scalar(QStringLiteral("SELECT USU_SENHA FROM USUARIO WHERE USU_CODIGO = 1")).toString(),
             QStringLiteral("kepo      "));
    // Accented names arrive intact.
    QVERIFY(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_NOME LIKE '%Ã%' OR PES_NOME LIKE '%É%'")).toInt() > 0);
}

void TestFixture::generatorIsRepeatableAndMakesDuplicates()
{
    TestDatabaseOptions o;
    o.persons = 400;
    o.lancPerPerson = 0;
    o.seed = 7;
    TestDatabase a(o);
    // a and b have the same options and user, so they share one template key.
    TestDatabase b(o);
    const QString names = QStringLiteral("SELECT PES_CODIGO, PES_NOME, PES_CNPJF, CID_CODIGO FROM PESSOA ORDER BY PES_CODIGO");
    QCOMPARE(a.rows(names), b.rows(names));
    o.seed = 8;
    TestDatabase c(o);
    // Changing only the seed must change the generated persons.
    QVERIFY(a.rows(names) != c.rows(names));

    // Duplicates are respellings that keep the document number half of the time.
    int sharedDocuments = a.scalar(QStringLiteral(
        "SELECT COUNT(*) FROM PESSOA p JOIN PESSOA q ON q.PES_CNPJF = p.PES_CNPJF AND q.PES_CODIGO > p.PES_CODIGO")).toInt();
    QVERIFY2(sharedDocuments >= 5, qPrintable(QString::number(sharedDocuments)));
    // Respelled persons carry references, so unifying them has something to move.
    QVERIFY(a.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA p JOIN PESSOA q ON q.PES_CNPJF = p.PES_CNPJF "
                                    "AND q.PES_CODIGO > p.PES_CODIGO WHERE EXISTS (SELECT 1 FROM PESHOSP h "
                                    "WHERE h.PES_CODIGO = q.PES_CODIGO)")).toInt() > 0);
}

void TestFixture::documentsHaveValidCheckDigits()
{
    // The expected strings fix both check digits; for example 111444777 must end in "-35".
    QCOMPARE(hostdb::formatCpf(111444777), QStringLiteral("111.444.777-35"));
    QCOMPARE(hostdb::formatCnpj(11222333), QStringLiteral("11.222.333/0001-81"));
    // Zero is padded to full width: 11 digits and 3 separators make 14 characters. A CNPJ has 14
    // digits and 4 separators, making 18.
    QCOMPARE(hostdb::formatCpf(0).size(), 14);
    QCOMPARE(hostdb::formatCnpj(99999999).size(), 18);
}

void TestFixture::respellingDiffers_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("accents") << QStringLiteral("JOSÉ DA CONCEIÇÃO");
    QTest::newRow("plain") << QStringLiteral("MARIA SILVA");
    QTest::newRow("one word") << QStringLiteral("ANA");
    QTest::newRow("long") << QStringLiteral("FRANCISCO ANTÔNIO DOS SANTOS DE OLIVEIRA MAGALHÃES");
}

void TestFixture::respellingDiffers()
{
    QFETCH(QString, name);
    // Each of 50 seeds must change the name, keep it within PES_NOME's 50 characters and leave
    // something besides spaces.
    for (quint32 seed = 0; seed < 50; ++seed) {
        const QString r = hostdb::respell(name, seed);
        QVERIFY(r != name);
        QVERIFY(r.size() <= 50);
        QVERIFY(!r.trimmed().isEmpty());
    }
}

void TestFixture::serverFixture()
{
    // Skipped unless serverAvailable() holds, so runs without a configured server still pass.
    if (!serverAvailable())
        QSKIP("no Firebird server on loopback for tests (UNIF_TEST_SERVER)");
    ServerTestDatabase db;
    // The fixture's dir is an absolute path, so the location is the host, a colon, and then a path
    // starting with "/".
    QVERIFY(db.location().startsWith(serverTestHost() + QStringLiteral(":/")));
    db.exec(QStringLiteral("INSERT INTO NACIONAL (NAC_CODIGO, NAC_DESCRI) VALUES (1, 'ALEMÃ')"));
    auto att = hostdb::Database::attach(db.location(), db.user(), db.password());
    // A TCPv4 protocol shows the test user's attachment went through the server rather than the
    // embedded engine.
    QCOMPARE(att->scalar(QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') FROM RDB$DATABASE"))
                 .toString(),
             QStringLiteral("TCPv4"));
    // Text inserted by SYSDBA comes back intact through the test user's network attachment.
    QCOMPARE(att->scalar(QStringLiteral("SELECT NAC_DESCRI FROM NACIONAL")).toString().trimmed(), QStringLiteral("ALEMÃ"));
    att->execute(QStringLiteral("CREATE TABLE UNIFICACAO (UNI_DATA DATE)"));
    LoadSettings();
    // Server fixtures write serverTestHost() as NOMSER, so LoadSettings must read back the same
    // host.
    QCOMPARE(ServerName, serverTestHost());
    QCOMPARE(DatabasePath, db.dir());
}

// Runs the tests with a core application only, since none of them shows a window.
QTEST_GUILESS_MAIN(TestFixture)
#include "tst_fixture.moc"
