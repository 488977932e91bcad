/*
 * Fills an empty host database with repeatable test data: places, operators, lookup lists ending
 * in deliberate respellings, products and the tables that reference them, persons and companies
 * with planted duplicates, and rows in the tables that reference persons. generate runs inside one
 * transaction through an Inserter, which prepares one INSERT per table, hands out per-table codes
 * and counts rows into the report. A single Random seeded from the options drives the draws, so
 * the order of the draws fixes the output for a given seed. Persons come either from
 * desk::TypeAsDesks or from the generator's own loop, which respells earlier records into
 * duplicates; both paths fill the made list that the reference pass reads by code. createGenerated
 * runs generate between creating the tables and adding their constraints, and the text helpers
 * write the report's pairs as semicolon-separated lines.
 */
#include "Generator.h"

#include "DeskTyping.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <random>

namespace hostdb {

namespace {

// One entry of the built-in city list; its position in kCities plus one becomes its CIDADE code,
// and persons refer to it by that code.
struct City {
    const char *name;
    const char *uf;
    int ddd;
    int cepBase; // first five digits
};

// Order matters: entry i is inserted as CIDADE code i+1, the first 28 entries get CID_CAPITAL 1,
// and cepBase * 1000 plus a random 0..999 gives a person's PES_CEP.
const City kCities[] = {
    {"SÃO PAULO", "SP", 11, 1000},      {"RIO DE JANEIRO", "RJ", 21, 20000},
    {"BELO HORIZONTE", "MG", 31, 30100}, {"BRASÍLIA", "DF", 61, 70000},
    {"SALVADOR", "BA", 71, 40000},       {"FORTALEZA", "CE", 85, 60000},
    {"CURITIBA", "PR", 41, 80000},       {"MANAUS", "AM", 92, 69000},
    {"RECIFE", "PE", 81, 50000},         {"PORTO ALEGRE", "RS", 51, 90000},
    {"BELÉM", "PA", 91, 66000},          {"GOIÂNIA", "GO", 62, 74000},
    {"CAMPINAS", "SP", 19, 13000},       {"SÃO LUÍS", "MA", 98, 65000},
    {"MACEIÓ", "AL", 82, 57000},         {"NATAL", "RN", 84, 59000},
    {"TERESINA", "PI", 86, 64000},       {"JOÃO PESSOA", "PB", 83, 58000},
    {"FLORIANÓPOLIS", "SC", 48, 88000},  {"VITÓRIA", "ES", 27, 29000},
    {"CUIABÁ", "MT", 65, 78000},         {"CAMPO GRANDE", "MS", 67, 79000},
    {"ARACAJU", "SE", 79, 49000},        {"PORTO VELHO", "RO", 69, 76800},
    {"MACAPÁ", "AP", 96, 68900},         {"BOA VISTA", "RR", 95, 69300},
    {"RIO BRANCO", "AC", 68, 69900},     {"PALMAS", "TO", 63, 77000},
    {"GRAMADO", "RS", 54, 95670},        {"PARATY", "RJ", 24, 23970},
    {"OURO PRETO", "MG", 31, 35400},     {"FOZ DO IGUAÇU", "PR", 45, 85850},
    {"BALNEÁRIO CAMBORIÚ", "SC", 47, 88330}, {"PETRÓPOLIS", "RJ", 24, 25600},
    {"SÃO JOSÉ DOS CAMPOS", "SP", 12, 12200}, {"RIBEIRÃO PRETO", "SP", 16, 14000},
    {"JUIZ DE FORA", "MG", 32, 36000},   {"UBERLÂNDIA", "MG", 34, 38400},
    {"CAXIAS DO SUL", "RS", 54, 95000},  {"JOINVILLE", "SC", 47, 89200},
};

// Each pair is a UF code and its name; all of them are inserted under country 1.
const char *const kStates[][2] = {
    {"AC", "ACRE"},          {"AL", "ALAGOAS"},          {"AP", "AMAPÁ"},
    {"AM", "AMAZONAS"},      {"BA", "BAHIA"},            {"CE", "CEARÁ"},
    {"DF", "DISTRITO FEDERAL"}, {"ES", "ESPÍRITO SANTO"}, {"GO", "GOIÁS"},
    {"MA", "MARANHÃO"},      {"MT", "MATO GROSSO"},      {"MS", "MATO GROSSO DO SUL"},
    {"MG", "MINAS GERAIS"},  {"PA", "PARÁ"},             {"PB", "PARAÍBA"},
    {"PR", "PARANÁ"},        {"PE", "PERNAMBUCO"},       {"PI", "PIAUÍ"},
    {"RJ", "RIO DE JANEIRO"}, {"RN", "RIO GRANDE DO NORTE"}, {"RS", "RIO GRANDE DO SUL"},
    {"RO", "RONDÔNIA"},      {"RR", "RORAIMA"},          {"SC", "SANTA CATARINA"},
    {"SP", "SÃO PAULO"},     {"SE", "SERGIPE"},          {"TO", "TOCANTINS"},
};

// Person names draw one or two of these first names; an entry that holds an accent gives
// stripAccents and respell something to change.
const char *const kFirstNames[] = {
    "JOSÉ", "JOÃO", "ANTÔNIO", "FRANCISCO", "CARLOS", "PAULO", "PEDRO", "LUCAS", "LUÍS", "MARCOS",
    "LUIZ", "GABRIEL", "RAFAEL", "DANIEL", "MARCELO", "BRUNO", "EDUARDO", "FELIPE", "RAIMUNDO",
    "RODRIGO", "SÉRGIO", "FÁBIO", "MÁRCIO", "ANDRÉ", "CÉSAR", "OTÁVIO", "VINÍCIUS", "CAUÃ",
    "GONÇALO", "HELOÍSA", "MARIA", "ANA", "FRANCISCA", "ANTÔNIA", "ADRIANA", "JULIANA", "MÁRCIA",
    "FERNANDA", "PATRÍCIA", "ALINE", "SANDRA", "CAMILA", "AMANDA", "BRUNA", "JÉSSICA", "LETÍCIA",
    "JÚLIA", "LUCIANA", "VANESSA", "MÔNICA", "CONCEIÇÃO", "INÊS", "CÉLIA", "LÚCIA", "GLÓRIA",
    "TEREZA", "RITA", "BEATRIZ", "NATÁLIA", "VITÓRIA",
};

// Used for person surnames and for the family names in company patterns, so namesakes among
// companies come from this list too.
const char *const kSurnames[] = {
    "SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA", "ALVES", "PEREIRA", "LIMA",
    "GOMES", "COSTA", "RIBEIRO", "MARTINS", "CARVALHO", "ALMEIDA", "LOPES", "SOARES", "FERNANDES",
    "VIEIRA", "BARBOSA", "ROCHA", "DIAS", "NASCIMENTO", "ANDRADE", "MOREIRA", "NUNES", "MARQUES",
    "MACHADO", "MENDES", "FREITAS", "CARDOSO", "RAMOS", "GONÇALVES", "SANTANA", "TEIXEIRA",
    "ARAÚJO", "CONCEIÇÃO", "BRANDÃO", "MAGALHÃES", "GUSMÃO", "FALCÃO", "LEÃO", "ASSUNÇÃO",
    "AZEVÊDO", "PRÓSPERO", "BITENCOURT", "QUEIRÓZ", "JESUS", "CAMPOS", "PINTO",
};

// Connectors are at most three letters and begin with D, which is what respell's
// connector-dropping case looks for.
const char *const kConnectors[] = {"DA", "DE", "DOS", "DAS", "DO"};

const char *const kStreets[] = {
    "RUA DAS FLORES", "AV. BRASIL", "RUA SÃO JOÃO", "RUA XV DE NOVEMBRO", "AV. GETÚLIO VARGAS",
    "RUA TIRADENTES", "RUA DA CONCEIÇÃO", "RUA SETE DE SETEMBRO", "AV. PAULISTA", "RUA AUGUSTA",
    "AV. ATLÂNTICA", "RUA DOM PEDRO II", "TRAVESSA DO COMÉRCIO", "RUA JOSÉ DE ALENCAR",
    "AV. BEIRA-MAR", "RUA MARECHAL DEODORO", "ALAMEDA SANTOS", "RUA DO ROSÁRIO",
};

const char *const kDistricts[] = {
    "CENTRO", "JARDIM AMÉRICA", "VILA MARIANA", "COPACABANA", "BOA VIAGEM", "SAVASSI",
    "MOINHOS DE VENTO", "BATEL", "PITUBA", "MEIRELES", "JARDIM BOTÂNICO", "SANTA CECÍLIA",
    "IPANEMA", "BELA VISTA", "SÃO CRISTÓVÃO", "PRAIA DO CANTO",
};

// A pattern with %2 takes two surnames; one with only %1 takes a founder-style name from a
// separate draw in generate.
const char *const kCompanyPatterns[] = {
    "%1 & %2 LTDA", "HOTEL %1", "AGÊNCIA %1 TURISMO LTDA", "%1 COMÉRCIO DE ALIMENTOS S.A.",
    "CONSTRUTORA %1", "TRANSPORTES %1 ME", "%1 VIAGENS E TURISMO", "DISTRIBUIDORA %1 & FILHOS",
    "POUSADA %1", "%1 ASSOCIADOS", "CLÍNICA %1", "%1 INFORMÁTICA LTDA",
};

// Codes are positions from 1; the last three entries must stay last, because kLookupRespellings
// pairs them with their originals and the lookups and CFG reach them by position.
const char *const kMedia[] = {
    "INTERNET", "INDICAÇÃO", "JORNAL", "REVISTA", "TELEVISÃO", "RÁDIO", "AGÊNCIA DE VIAGENS",
    "OUTDOOR", "FOLHETO", "FEIRA/EVENTO", "REDES SOCIAIS",
    // respellings an operator typed later
    "INDICACAO", "Internet", "TELEVISAO",
};

// The last four entries are respellings; CFG row 2 uses count minus 3, which is 19 here, the code
// of BRASILEIRO.
const char *const kNationalities[] = {
    "BRASILEIRA", "ARGENTINA", "URUGUAIA", "PARAGUAIA", "CHILENA", "ALEMÃ", "FRANCESA",
    "ITALIANA", "PORTUGUESA", "ESPANHOLA", "NORTE-AMERICANA", "JAPONESA", "CHINESA", "INGLESA",
    "HOLANDESA", "SUÍÇA", "BOLIVIANA", "PERUANA",
    "BRASILEIRO", "Brasileira", "ALEMA", "SUICA",
};

// The last three entries are respellings; CFG row 2 uses count minus 2, which is 19 here, the code
// of MEDICO.
const char *const kProfessions[] = {
    "MÉDICO", "ENGENHEIRO", "ADVOGADO", "PROFESSOR", "COMERCIANTE", "EMPRESÁRIO", "ESTUDANTE",
    "APOSENTADO", "CONTADOR", "ARQUITETO", "DENTISTA", "JORNALISTA", "FUNCIONÁRIO PÚBLICO",
    "MÚSICO", "TÉCNICO EM INFORMÁTICA", "VENDEDOR", "MOTORISTA", "ENFERMEIRA",
    "MEDICO", "PROFESOR", "Empresário",
};

// A PRODSERV row: description, unit and price; the price is also used for the values of LANCAUTO,
// LANCCON and LANCMES.
struct Product {
    const char *name;
    const char *unit;
    double price;
};

// There are 25 products, and the last three respell earlier ones; the reference loop gives any
// product above code 22 twice as many rows, so these three must stay at the end.
const Product kProducts[] = {
    {"DIÁRIA STANDARD", "UN", 250.0},     {"DIÁRIA LUXO", "UN", 420.0},
    {"DIÁRIA SUÍTE MASTER", "UN", 780.0}, {"CAFÉ DA MANHÃ", "UN", 35.0},
    {"ÁGUA MINERAL", "UN", 6.5},          {"REFRIGERANTE", "LT", 8.0},
    {"CERVEJA", "UN", 12.0},              {"LAVANDERIA", "KG", 25.0},
    {"TELEFONE", "MIN", 1.2},             {"ESTACIONAMENTO", "DIA", 30.0},
    {"FRIGOBAR", "UN", 0.0},              {"MASSAGEM", "H", 150.0},
    {"ALMOÇO EXECUTIVO", "UN", 55.0},     {"JANTAR", "UN", 70.0},
    {"PÃO DE QUEIJO", "UN", 4.5},         {"SUCO DE LARANJA", "UN", 9.0},
    {"CAIPIRINHA", "UN", 18.0},           {"TRANSFER AEROPORTO", "UN", 90.0},
    {"PASSEIO DE BARCO", "UN", 120.0},    {"SAUNA", "H", 40.0},
    {"ÁGUA DE COCO", "UN", 7.0},          {"TAXA DE SERVIÇO", "UN", 0.0},
    {"AGUA MINERAL", "UN", 6.5},          {"CAFE DA MANHA", "UN", 35.0},
    {"Cerveja", "UN", 12.0},
};

/// The respellings at the end of the lookup lists, each beside the entry it respells.
struct LookupRespelling {
    // The lookup table's name as generate inserts it (CONHECI, NACIONAL, PROFISS or PRODSERV);
    // lookupCode picks its list by this name.
    const char *table;
    // The respelled text and the text it respells; each must match a list entry exactly, since
    // lookupCode compares whole strings.
    const char *respelling;
    const char *original;
};

// Each entry is reported as a duplicate pair (respelling, original) for its table, with codes
// resolved by lookupCode.
const LookupRespelling kLookupRespellings[] = {
    {"CONHECI", "INDICACAO", "INDICAÇÃO"},   {"CONHECI", "Internet", "INTERNET"},
    {"CONHECI", "TELEVISAO", "TELEVISÃO"},   {"NACIONAL", "BRASILEIRO", "BRASILEIRA"},
    {"NACIONAL", "Brasileira", "BRASILEIRA"}, {"NACIONAL", "ALEMA", "ALEMÃ"},
    {"NACIONAL", "SUICA", "SUÍÇA"},           {"PROFISS", "MEDICO", "MÉDICO"},
    {"PROFISS", "PROFESOR", "PROFESSOR"},     {"PROFISS", "Empresário", "EMPRESÁRIO"},
    {"PRODSERV", "AGUA MINERAL", "ÁGUA MINERAL"}, {"PRODSERV", "CAFE DA MANHA", "CAFÉ DA MANHÃ"},
    {"PRODSERV", "Cerveja", "CERVEJA"},
};

// A USUARIO row; profile refers to the PERFIL codes 1 to 3 inserted by generate, and the two
// doubles fill the two discount columns.
struct Operator {
    int code;
    const char *name;
    const char *password;
    int profile;
    double discountView;
    double discountTerm;
};

// Passwords as the host product stores them: some in lower case, one with letters outside a-z.
const Operator kOperators[] = {
    {1, "ADMINISTRADOR", "kepo", 1, 10.0, 15.0},
    {2, "GERENTE", "GER2024", 1, 10.0, 10.0},
    {3, "RECEPÇÃO", "recep", 2, 5.0, 0.0},
    {4, "MARIA JOSÉ", "maria", 2, 5.0, 2.5},
    {5, "JOÃO CARLOS", "Joao12", 2, 0.0, 0.0},
    {7, "CAIXA", "caixa", 3, 0.0, 0.0},
    {10, "ANTÔNIO", "tonho", 3, 2.0, 0.0},
    {12, "Fernanda", "FER123", 2, 3.5, 1.0},
    {15, "NOITE", "noturno", 2, 0.0, 0.0},
    {20, "CONCEIÇÃO", "ação1", 2, 0.0, 0.0},
    {99, "SUPORTE", "suporte", 1, 99.99, 99.99},
};

// Number of elements in a built-in array, as an int, for loops and random bounds.
template <typename T, std::size_t N>
constexpr int count(const T (&)[N])
{
    // The arrays are small, so the narrowing to int cannot overflow.
    return int(N);
}

/// The code (position from 1) of a name in one of the lookup lists; 0 when absent.
int lookupCode(const char *table, const char *name)
{
    // Decoded once so each entry is compared as text rather than as raw bytes.
    const QString wanted = QString::fromUtf8(name);
    // nameOf extracts the text of one entry, which lets the same search cover plain string lists
    // and the Product list.
    auto find = [&](auto const &names, auto nameOf) {
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (QString::fromUtf8(nameOf(names[i])) == wanted)
                return int(i) + 1;
        return 0;
    };
    const QByteArray t(table);
    if (t == "CONHECI")
        return find(kMedia, [](const char *n) { return n; });
    if (t == "NACIONAL")
        return find(kNationalities, [](const char *n) { return n; });
    if (t == "PROFISS")
        return find(kProfessions, [](const char *n) { return n; });
    // Any table other than the three named lists is searched in kProducts, so PRODSERV lands here.
    return find(kProducts, [](const Product &p) { return p.name; });
}

/// The generator's random source, with the few shapes of choice it needs.
class Random {
public:
    // Two Random objects built with the same seed give the same sequence, which is what makes
    // generate and respell repeatable.
    explicit Random(quint32 seed) : m_engine(seed) {}
    // Both bounds are inclusive: between(1, 3) yields 1, 2 or 3.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    // True with probability p, so chance(0.0) is never true and chance(1.0) is always true.
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine) < p; }
    template <typename T, std::size_t N>
    const T &pick(const T (&items)[N])
    {
        // Uniform over all N entries, with indices 0..N-1 drawn through between.
        return items[std::size_t(between(0, int(N) - 1))];
    }
    // A full 32-bit draw, used as a seed for respell and as the source of CPF digits.
    quint32 raw() { return quint32(m_engine()); }

private:
    std::mt19937 m_engine;
};

// Decodes the UTF-8 literals of this file's tables.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Maps accented Latin-1 letters to their plain letters, for example "SÃO JOSÉ" to "SAO JOSE"; any
// other character is kept as it is.
QString stripAccents(const QString &text)
{
    // The accented letters of Portuguese names all lie in Latin-1; a table is much cheaper than
    // a Unicode decomposition per row.
    static const QString from = QStringLiteral("ÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝàáâãäçèéêëìíîïñòóôõöùúûüýÿ");
    // Position i here is the plain letter for position i of from, so the two strings must stay the
    // same length and aligned.
    static const QString to = QStringLiteral("AAAAACEEEEIIIINOOOOOUUUUYaaaaaceeeeiiiinooooouuuuyy");
    QString out = text;
    for (QChar &c : out) {
        // Characters outside U+00C0..U+00FF skip the search; characters in that range but missing
        // from from, such as × and ÷, stay unchanged.
        if (c.unicode() < 0xC0 || c.unicode() > 0xFF)
            continue;
        const qsizetype i = from.indexOf(c);
        if (i >= 0)
            c = to[i];
    }
    return out;
}

// Lower-cases the text, then upper-cases each letter that starts the text or follows a blank:
// "JOSÉ DA SILVA" becomes "José Da Silva".
QString titleCase(const QString &text)
{
    QString out = text.toLower();
    bool start = true;
    for (QChar &c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        // Only a blank starts a word, so in "(ANA" the A that follows the parenthesis stays
        // lower-case.
        start = c == QLatin1Char(' ');
    }
    return out;
}

// The mod-11 check digit of CPF and CNPJ: weighted sum, remainder r, and 0 when r is 0 or 1, else
// 11 - r. Example for digits 1..9 with weights 10..2: the sum is 210, r is 1, so the digit is 0.
int checkDigit(const std::vector<int> &digits, const std::vector<int> &weights)
{
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        sum += digits[i] * weights[i];
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

// Fixed-width decimal digits, most significant first and padded with leading zeros, for example
// digitsOf(42, 5) gives 0,0,0,4,2; higher digits beyond the width are dropped.
std::vector<int> digitsOf(qint64 value, int width)
{
    std::vector<int> digits(std::size_t(width), 0);
    for (int i = width - 1; i >= 0; --i) {
        digits[std::size_t(i)] = int(value % 10);
        value /= 10;
    }
    return digits;
}

// Concatenates the digits in the half-open range [from, to) as characters.
QString joinDigits(const std::vector<int> &digits, std::size_t from, std::size_t to)
{
    QString s;
    for (std::size_t i = from; i < to; ++i)
        s += QChar(u'0' + digits[i]);
    return s;
}

// A day from 0 to 3650 days after the fixed start in the code, which spreads LANC and stay dates
// over about ten years.
QDate randomDate(Random &r)
{
    return QDate(2015, 1, 1).addDays(r.between(0, 3650));
}

/// Counts rows per table while running a prepared insert.
class Inserter {
public:
    Inserter(Database &db, GenerateReport &report) : m_db(db), m_report(report) {}
    // Builds "INSERT INTO table (a, b) VALUES (?, ?)" with one placeholder per column; values
    // passed to insert must follow this column order.
    void add(const QString &table, const QStringList &columns)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks.append(QStringLiteral("?"));
        m_statements[table] = m_db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(table, columns.join(QStringLiteral(", ")),
                                                    marks.join(QStringLiteral(", "))));
    }
    // Lets a caller check for a table before inserting into it.
    bool has(const QString &table) const { return m_statements.contains(table); }
    /// Inserts one row and returns the code it was given (its first value).
    void insert(const QString &table, const std::vector<Value> &values)
    {
        // Each call counts as one row in the report's per-table count and in its total.
        m_db.run(m_statements.value(table), values);
        ++m_report.rowsPerTable[table];
        ++m_report.totalRows;
    }
    // Per-table codes start at 1 and grow by one on each call, independent of other tables.
    int next(const QString &table) { return ++m_codes[table]; }

private:
    Database &m_db;
    GenerateReport &m_report;
    // Maps each table name to what Database::prepare returned for it; add replaces any earlier
    // entry for the same table.
    QMap<QString, int> m_statements;
    // Last code handed out per table by next.
    QMap<QString, int> m_codes;
};

// What the later steps need about a record already inserted: duplicates copy from it, and the
// reference pass reads its duplicate flag. made holds these in code order, so code c is at index
// c-1.
struct PersonRow {
    QString name;
    int city;
    // Empty when a duplicate left the document out; it is then inserted as NULL.
    QString document;
    QString phone;
    QString email; ///< companies only: their own address, which their duplicates copy
    bool duplicate = false;
};

} // namespace

std::unique_ptr<Database> createGenerated(const QString &location, const CreateOptions &create,
                                         const GenerateOptions &generate, GenerateReport *report)
{
    // Tables are created without constraints first, the rows are generated, and only then are the
    // constraints added, with their time measured separately from the generation time.
    auto db = Database::createEmpty(location, create);
    db->executeEach(schemaStatements(create.optionalTables, SchemaPart::TablesWithoutConstraints));
    GenerateReport r = hostdb::generate(*db, generate);
    QElapsedTimer timer;
    timer.start();
    db->executeEach(schemaStatements(create.optionalTables, SchemaPart::Constraints));
    // Seconds spent adding the constraints, kept apart from report.seconds, which generate
    // measured.
    r.constraintSeconds = double(timer.nsecsElapsed()) / 1e9;
    // The report is optional; the database is returned either way.
    if (report)
        *report = r;
    return db;
}

// Nine base digits plus two check digits, laid out as 000.000.000-00. Example: 123456789 gives
// 123.456.789-09, since the second digit's weighted sum is 255, r is 2, and 11 - 2 is 9.
QString formatCpf(qint64 nineDigits)
{
    std::vector<int> d = digitsOf(nineDigits, 9);
    // The second check digit is computed over the nine digits plus the first check digit, so the
    // two pushes must stay in this order.
    d.push_back(checkDigit(d, {10, 9, 8, 7, 6, 5, 4, 3, 2}));
    d.push_back(checkDigit(d, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    return joinDigits(d, 0, 3) + u'.' + joinDigits(d, 3, 6) + u'.' + joinDigits(d, 6, 9) + u'-' +
           joinDigits(d, 9, 11);
}

QString formatCnpj(qint64 eightDigits)
{
    // Eight root digits, then the branch part 0001, then two check digits: 14 digits laid out as
    // 00.000.000/0001-00.
    std::vector<int> d = digitsOf(eightDigits, 8);
    for (int x : {0, 0, 0, 1})
        d.push_back(x);
    // Weights run 5..2 then 9..2 across twelve digits; the second digit prepends a 6 and covers
    // the first check digit as well.
    d.push_back(checkDigit(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    d.push_back(checkDigit(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    return joinDigits(d, 0, 2) + u'.' + joinDigits(d, 2, 5) + u'.' + joinDigits(d, 5, 8) + u'/' +
           joinDigits(d, 8, 12) + u'-' + joinDigits(d, 12, 14);
}

// One header line, then one semicolon-separated line per pair, labelled duplicata or distinto,
// with the pair's kind last.
QString labelledText(const QList<LabelledPair> &pairs)
{
    QString text = QStringLiteral("tabela;registro;outro;relacao;tipo\n");
    for (const LabelledPair &p : pairs)
        text += QStringLiteral("%1;%2;%3;%4;%5\n")
                    .arg(p.table)
                    .arg(p.record)
                    .arg(p.other)
                    .arg(p.duplicate ? QStringLiteral("duplicata") : QStringLiteral("distinto"), p.kind);
    return text;
}

// One line per planted duplicate: table, duplicate code, original code.
QString duplicatesText(const QList<GeneratedDuplicate> &duplicates)
{
    QString text = QStringLiteral("tabela;duplicata;original\n");
    for (const GeneratedDuplicate &d : duplicates)
        text += QStringLiteral("%1;%2;%3\n").arg(d.table).arg(d.duplicate).arg(d.original);
    return text;
}

// Returns a deterministic variant of a name for the given seed, making up to eight attempts. An
// attempt counts only if its result, cut to 50 characters, differs from the name and is not blank.
QString respell(const QString &name, quint32 seed)
{
    Random r(seed);
    QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int attempt = 0; attempt < 8; ++attempt) {
        QString out;
        // Six kinds: accents stripped, case flipped, a middle word abbreviated, a connector
        // dropped, two letters swapped, a blank doubled.
        switch (r.between(0, 5)) {
        case 0:
            // A name without accents comes back unchanged, so this attempt fails and another is
            // drawn.
            out = stripAccents(name);
            break;
        case 1:
            // An all-upper name becomes title case, and any other name becomes upper case, so this
            // case always changes a name that has letters.
            out = name == name.toUpper() ? titleCase(name) : name.toUpper();
            break;
        case 2: { // a middle name abbreviated: "MARIA A. SOUZA"
            // Needs a word on each side of the abbreviated word; with fewer than three words the
            // attempt is skipped.
            if (words.size() < 3)
                continue;
            QStringList w = words;
            // Picks only inner words, so the first name and the last surname stay whole.
            const int i = r.between(1, int(w.size()) - 2);
            w[i] = w[i].left(1) + QLatin1Char('.');
            out = w.join(QLatin1Char(' '));
            break;
        }
        case 3: { // a connector left out
            QStringList w = words;
            for (int i = 1; i + 1 < w.size(); ++i) {
                // Matches the first inner word of up to three letters beginning with D, such as DA
                // or DOS; without one the name comes back unchanged and the attempt fails.
                if (w[i].size() <= 3 && w[i].startsWith(QLatin1Char('D'), Qt::CaseInsensitive)) {
                    w.removeAt(i);
                    break;
                }
            }
            out = w.join(QLatin1Char(' '));
            break;
        }
        case 4: { // two neighbouring letters swapped
            out = name;
            // Picks a position from the second character to the one before last, and swaps it with
            // the next character only when both are letters; otherwise the attempt fails.
            const int i = r.between(1, int(out.size()) - 2);
            if (out[i].isLetter() && out[i + 1].isLetter())
                std::swap(out[i], out[i + 1]);
            break;
        }
        default: // two blanks where there was one
            out = name;
            // Replaces the first blank with two blanks.
            out.replace(out.indexOf(QLatin1Char(' ')) < 0 ? 0 : out.indexOf(QLatin1Char(' ')), 1,
                        QStringLiteral("  "));
            break;
        }
        // Cut to 50 characters, the width that generate also cuts new names to.
        out = out.left(50);
        if (out != name && !out.trimmed().isEmpty())
            return out;
    }
    // Used when all eight attempts fail: the first 49 characters plus a period, so the result
    // always differs from a name without a trailing period.
    return (name.left(49) + QLatin1Char('.'));
}

// Requires an empty PESSOA table. All inserts run in one transaction, which is rolled back and the
// exception rethrown on any failure, so a failed run leaves no partial data.
GenerateReport generate(Database &db, const GenerateOptions &options)
{
    GenerateReport report;
    QElapsedTimer timer;
    timer.start();

    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA")).toInt() > 0)
        throw HostDbError(QStringLiteral("The database already holds persons; generate into an empty one"));

    Random r(options.seed);
    // Negative counts become 0. When companies is negative it defaults to a tenth of the persons,
    // but at least 1: with 1000 persons that gives 100.
    const int persons = std::max(0, options.persons);
    const int companies = options.companies >= 0 ? options.companies : std::max(1, persons / 10);
    const int lanc = std::max(0, options.lancPerPerson);
    // The percentage is held to 0..90 and then used as a probability: 12 gives 0.12.
    const double duplicateShare = std::clamp(options.duplicatePercent, 0, 90) / 100.0;
    // These three tables are optional; they get prepared statements and rows only when the
    // database has them.
    const bool hasCtrctp = db.tableExists(QStringLiteral("CTRCTP"));
    const bool hasCtrctp2 = db.tableExists(QStringLiteral("CTRCTP2"));
    const bool hasBoleto = db.tableExists(QStringLiteral("BOLETO"));

    db.begin();
    try {
        Inserter ins(db, report);
        // Every table used below is prepared before any insert, because insert looks up the
        // statement by table name.
        ins.add(QStringLiteral("PAIS"), {QStringLiteral("PAI_CODIGO"), QStringLiteral("PAI_DESCRI")});
        ins.add(QStringLiteral("UF"), {QStringLiteral("UF_CODIGO"), QStringLiteral("PAI_CODIGO"), QStringLiteral("UF_DESCRI")});
        ins.add(QStringLiteral("CIDADE"),
                {QStringLiteral("CID_CODIGO"), QStringLiteral("CID_DESCRI"), QStringLiteral("UF_CODIGO"),
                 QStringLiteral("PAI_CODIGO"), QStringLiteral("CID_DDDLOCAL"), QStringLiteral("CID_SIGLA"),
                 QStringLiteral("CID_AREA"), QStringLiteral("CID_CAPITAL"), QStringLiteral("CID_SETOR")});
        ins.add(QStringLiteral("PERFIL"), {QStringLiteral("PFL_CODIGO"), QStringLiteral("PFL_DESCRI")});
        ins.add(QStringLiteral("USUARIO"),
                {QStringLiteral("USU_CODIGO"), QStringLiteral("USU_NOME"), QStringLiteral("USU_SENHA"),
                 QStringLiteral("PFL_CODIGO"), QStringLiteral("USU_DESAVI"), QStringLiteral("USU_DESAPZ")});
        ins.add(QStringLiteral("CONHECI"), {QStringLiteral("CON_CODIGO"), QStringLiteral("CON_DESCRI")});
        ins.add(QStringLiteral("NACIONAL"), {QStringLiteral("NAC_CODIGO"), QStringLiteral("NAC_DESCRI")});
        ins.add(QStringLiteral("PROFISS"), {QStringLiteral("PRO_CODIGO"), QStringLiteral("PRO_DESCRI")});
        ins.add(QStringLiteral("PRODSERV"), {QStringLiteral("PSV_CODIGO"), QStringLiteral("PSV_DESCRI"),
                                             QStringLiteral("PSV_UNIDAD"), QStringLiteral("PSV_VALOR")});
        ins.add(QStringLiteral("PESSOA"),
                {QStringLiteral("PES_CODIGO"), QStringLiteral("PES_NOME"), QStringLiteral("PES_TIPO"),
                 QStringLiteral("PES_ENDERE"), QStringLiteral("PES_BAIRRO"), QStringLiteral("PES_CEP"),
                 QStringLiteral("PES_FONERE"), QStringLiteral("PES_FONECO"), QStringLiteral("PES_FONECE"),
                 QStringLiteral("PES_FAX"), QStringLiteral("PES_EMAIL"), QStringLiteral("PES_CNPJF"),
                 QStringLiteral("CID_CODIGO"), QStringLiteral("CON_CODIGO"), QStringLiteral("NAC_CODIGO"),
                 QStringLiteral("PRO_CODIGO")});
        ins.add(QStringLiteral("CFG"), {QStringLiteral("CFG_CODIGO"), QStringLiteral("NAC_CODIGO"),
                                        QStringLiteral("PRO_CODIGO"), QStringLiteral("MDA_CODIGO"),
                                        QStringLiteral("SET_CODGOF")});
        // Person references: table -> columns after its own code.
        const QList<QPair<QString, QStringList>> personTables = {
            {QStringLiteral("PESHOSP"), {QStringLiteral("PHO_CODIGO"), QStringLiteral("PES_CODIGO"), QStringLiteral("PHO_ENTRADA")}},
            {QStringLiteral("CONTA"), {QStringLiteral("CTA_CODIGO"), QStringLiteral("PES_CODFAT"), QStringLiteral("PES_CODAGE"), QStringLiteral("CTA_VALOR")}},
            {QStringLiteral("RESERVA"), {QStringLiteral("RES_CODIGO"), QStringLiteral("PES_CODIGO"), QStringLiteral("PES_CODFAT"), QStringLiteral("PES_CODAGE"), QStringLiteral("RES_CHEGADA"), QStringLiteral("RES_SAIDA")}},
            {QStringLiteral("LANCCON"), {QStringLiteral("LCC_CODIGO"), QStringLiteral("PES_CODIGO"), QStringLiteral("PSV_CODIGO"), QStringLiteral("LCC_DATA"), QStringLiteral("LCC_VALOR")}},
            {QStringLiteral("LANCMES"), {QStringLiteral("LCM_CODIGO"), QStringLiteral("PES_CODIGO"), QStringLiteral("PSV_CODIGO"), QStringLiteral("LCM_DATA"), QStringLiteral("LCM_VALOR")}},
            {QStringLiteral("ESTTRANSF"), {QStringLiteral("ETR_CODIGO"), QStringLiteral("PES_CODIGO")}},
            {QStringLiteral("NOTAFISC"), {QStringLiteral("NTF_CODIGO"), QStringLiteral("PES_CODDER"), QStringLiteral("PES_CODIGO"), QStringLiteral("NTF_VALOR")}},
            {QStringLiteral("BANCO"), {QStringLiteral("BAN_CODIGO"), QStringLiteral("PES_CODIGO"), QStringLiteral("BAN_DESCRI")}},
            {QStringLiteral("COMANDA"), {QStringLiteral("CMD_CODIGO"), QStringLiteral("PES_CODORI"), QStringLiteral("PES_CODTRA")}},
            {QStringLiteral("SEQCOMAN"), {QStringLiteral("SQC_CODIGO"), QStringLiteral("PES_CODIGO")}},
            {QStringLiteral("GRUPO"), {QStringLiteral("GRU_CODIGO"), QStringLiteral("PES_CODIGO"), QStringLiteral("GRU_DESCRI")}},
            {QStringLiteral("COMISPES"), {QStringLiteral("CMP_CODIGO"), QStringLiteral("PES_CODIGO"), QStringLiteral("CMP_PERCEN")}},
            {QStringLiteral("OBPESSOA"), {QStringLiteral("OBP_CODIGO"), QStringLiteral("PES_CODIGO"), QStringLiteral("OBP_TEXTO")}},
        };
        for (const auto &t : personTables)
            ins.add(t.first, t.second);
        if (hasCtrctp)
            ins.add(QStringLiteral("CTRCTP"), {QStringLiteral("CTP_CODIGO"), QStringLiteral("PES_CODIGO")});
        if (hasCtrctp2)
            ins.add(QStringLiteral("CTRCTP2"), {QStringLiteral("CT2_CODIGO"), QStringLiteral("PES_CODIGO")});
        if (hasBoleto)
            ins.add(QStringLiteral("BOLETO"), {QStringLiteral("BOL_CODIGO"), QStringLiteral("PES_CODIGO"), QStringLiteral("BOL_VALOR")});
        // Tables that reference products: each lists its code column followed by its product
        // columns.
        const QList<QPair<QString, QStringList>> productTables = {
            {QStringLiteral("SETOR"), {QStringLiteral("SET_CODIGO"), QStringLiteral("SET_DESCRI"), QStringLiteral("PSV_CODIGO")}},
            {QStringLiteral("CFGLCAAU"), {QStringLiteral("CLA_CODIGO"), QStringLiteral("PSV_CODIGO")}},
            {QStringLiteral("LANCAUTO"), {QStringLiteral("LAU_CODIGO"), QStringLiteral("PSV_CODIGO"), QStringLiteral("LAU_VALOR")}},
            {QStringLiteral("ESTMOVIM"), {QStringLiteral("EMV_CODIGO"), QStringLiteral("PSV_CODIGO"), QStringLiteral("EMV_QUANT")}},
            {QStringLiteral("STPROSER"), {QStringLiteral("STP_CODIGO"), QStringLiteral("PSV_CODIGO")}},
            {QStringLiteral("LANCDISC"), {QStringLiteral("LDI_CODIGO"), QStringLiteral("PSV_CODIGO")}},
            {QStringLiteral("ESTITEM"), {QStringLiteral("EIT_CODIGO"), QStringLiteral("PSV_CODIGO")}},
            {QStringLiteral("ESTOQUE"), {QStringLiteral("EST_CODIGO"), QStringLiteral("PSV_CODIGO"), QStringLiteral("EST_QUANT")}},
            {QStringLiteral("FICHATEC"), {QStringLiteral("FTC_CODIGO"), QStringLiteral("PSV_CODORI"), QStringLiteral("PSV_CODFTC"), QStringLiteral("FTC_QUANT")}},
        };
        for (const auto &t : productTables)
            ins.add(t.first, t.second);

        // Places.
        ins.insert(QStringLiteral("PAIS"), {1, "BRASIL"});
        ins.insert(QStringLiteral("PAIS"), {2, "ARGENTINA"});
        ins.insert(QStringLiteral("PAIS"), {3, "PORTUGAL"});
        // States are inserted with their two-letter code as UF_CODIGO and country 1.
        for (const auto &s : kStates)
            ins.insert(QStringLiteral("UF"), {s[0], 1, s[1]});
        for (int i = 0; i < count(kCities); ++i) {
            const City &c = kCities[i];
            const QString name = u(c.name);
            ins.insert(QStringLiteral("CIDADE"),
                       {i + 1, name, c.uf, 1, c.ddd, stripAccents(name).remove(u' ').left(4), u(c.uf) + QStringLiteral("01"),
                        i < 28 ? 1 : 0, (i % 5) + 1});
        }
        // A foreign city under country 2, with code one past the built-in list; persons never get
        // it, because their cities are drawn from 1..cityCount.
        ins.insert(QStringLiteral("CIDADE"), {count(kCities) + 1, "BUENOS AIRES", Value::null(), 2,
                                              Value::null(), "BUE", Value::null(), 1, Value::null()});
        // The number of cities persons can be given, which excludes the foreign city.
        const int cityCount = count(kCities);

        // Operators.
        ins.insert(QStringLiteral("PERFIL"), {1, "ADMINISTRADOR"});
        ins.insert(QStringLiteral("PERFIL"), {2, "RECEPÇÃO"});
        ins.insert(QStringLiteral("PERFIL"), {3, "CAIXA"});
        // Operator codes are taken from the table as they are, with gaps.
        for (const Operator &o : kOperators)
            ins.insert(QStringLiteral("USUARIO"),
                       {o.code, o.name, o.password, o.profile, o.discountView, o.discountTerm});

        // Lookup tables (their respellings are at the end of each list).
        for (int i = 0; i < count(kMedia); ++i)
            ins.insert(QStringLiteral("CONHECI"), {i + 1, kMedia[i]});
        for (int i = 0; i < count(kNationalities); ++i)
            ins.insert(QStringLiteral("NACIONAL"), {i + 1, kNationalities[i]});
        for (int i = 0; i < count(kProfessions); ++i)
            ins.insert(QStringLiteral("PROFISS"), {i + 1, kProfessions[i]});
        for (int i = 0; i < count(kProducts); ++i)
            ins.insert(QStringLiteral("PRODSERV"),
                       {i + 1, kProducts[i].name, kProducts[i].unit, kProducts[i].price});
        const int productCount = count(kProducts);

        // Reports each respelled lookup entry as a duplicate of its original, using codes resolved
        // by position.
        for (const LookupRespelling &l : kLookupRespellings)
            report.duplicates.append({QString::fromLatin1(l.table), lookupCode(l.table, l.respelling),
                                      lookupCode(l.table, l.original)});

        ins.insert(QStringLiteral("CFG"), {1, 1, 1, 1, Value::null()});
        // The second configuration points at respellings: nationality 22 - 3 = 19 (BRASILEIRO) and
        // profession 21 - 2 = 19 (MEDICO).
        ins.insert(QStringLiteral("CFG"), {2, count(kNationalities) - 3, count(kProfessions) - 2, 2, 1});

        // References to every product, more to the respelled ones at the end of the list.
        for (int p = 1; p <= productCount; ++p) {
            // With 25 products, products 23, 24 and 25 (the three respellings) count as respelled.
            const bool respelled = p > productCount - 3;
            // Respelled products get two passes, so every referencing table holds at least two
            // rows for each of them.
            const int n = respelled ? 2 : 1;
            for (int k = 0; k < n; ++k) {
                // Every table gets its code from next, so codes run 1, 2, 3 per table in insertion
                // order.
                ins.insert(QStringLiteral("SETOR"), {ins.next(QStringLiteral("SETOR")), QStringLiteral("SETOR ") + QString::number(p), p});
                ins.insert(QStringLiteral("CFGLCAAU"), {ins.next(QStringLiteral("CFGLCAAU")), p});
                ins.insert(QStringLiteral("LANCAUTO"), {ins.next(QStringLiteral("LANCAUTO")), p, kProducts[p - 1].price});
                ins.insert(QStringLiteral("ESTMOVIM"), {ins.next(QStringLiteral("ESTMOVIM")), p, r.between(1, 50)});
                ins.insert(QStringLiteral("STPROSER"), {ins.next(QStringLiteral("STPROSER")), p});
                ins.insert(QStringLiteral("LANCDISC"), {ins.next(QStringLiteral("LANCDISC")), p});
                ins.insert(QStringLiteral("ESTITEM"), {ins.next(QStringLiteral("ESTITEM")), p});
                ins.insert(QStringLiteral("ESTOQUE"), {ins.next(QStringLiteral("ESTOQUE")), p, r.between(0, 500)});
                // Two FICHATEC rows per pass: one where p is the origin and one where p is the
                // component, so both columns refer to every product.
                ins.insert(QStringLiteral("FICHATEC"), {ins.next(QStringLiteral("FICHATEC")), p,
                                                        r.between(1, productCount), r.between(1, 5)});
                ins.insert(QStringLiteral("FICHATEC"), {ins.next(QStringLiteral("FICHATEC")),
                                                        r.between(1, productCount), p, r.between(1, 5)});
            }
        }

        // Persons and companies; codes 1.. in insertion order, companies after persons.
        std::vector<PersonRow> made;
        made.reserve(std::size_t(persons + companies));
        // Domains already given to companies, which keeps every company's e-mail domain distinct.
        QSet<QString> companyDomains;
        const int total = persons + companies;
        // Typed as front desks type them: codes 1.. for every first record, persons first, then
        // the records typed again.
        std::vector<int> companyCodes;
        if (options.deskTyping) {
            QList<desk::City> cities;
            // The desk typist gets the same city codes (position + 1) that CIDADE holds.
            for (int i = 0; i < cityCount; ++i)
                cities.append({i + 1, u(kCities[i].name), u(kCities[i].uf), kCities[i].ddd, kCities[i].cepBase});
            // Desk typing uses the options' seed through its own generator; the lookup columns
            // below still draw from r.
            const desk::Result typed = desk::TypeAsDesks(persons, companies, options.seed, cities, 1);
            // Blank or whitespace-only text is stored as NULL, not as an empty string.
            const auto text = [](const QString &t) { return t.trimmed().isEmpty() ? Value::null() : Value(t); };
            for (const desk::Row &row : typed.rows) {
                ins.insert(QStringLiteral("PESSOA"),
                           {row.code, row.name, row.company ? "0" : "1", text(row.address), text(row.district),
                            row.postalCode ? Value(row.postalCode) : Value::null(), text(row.homePhone),
                            text(row.workPhone), text(row.mobile), text(row.fax), text(row.email), text(row.document),
                            row.city ? Value(row.city) : Value::null(),
                            r.chance(0.8) ? Value(r.between(1, count(kMedia))) : Value::null(),
                            r.chance(0.9) ? Value(r.chance(0.8) ? 1 : r.between(1, count(kNationalities))) : Value::null(),
                            r.chance(0.7) && !row.company ? Value(r.between(1, count(kProfessions))) : Value::null()});
                PersonRow made1{row.name, row.city, row.document, row.mobile, row.email, row.duplicate};
                made.push_back(made1);
                if (row.company)
                    companyCodes.push_back(row.code);
            }
            // Every typed pair goes into the labelled list; only pairs marked as duplicates also
            // go into the duplicate list.
            for (const desk::Pair &p : typed.pairs) {
                if (p.duplicate)
                    report.duplicates.append({QStringLiteral("PESSOA"), p.record, p.other});
                report.labelled.append({QStringLiteral("PESSOA"), p.record, p.other, p.duplicate, p.kind});
            }
        }
        // This loop is the generator's own path and runs only when desk typing is off; codes run
        // 1..persons for persons, then the companies.
        for (int code = 1; code <= total && !options.deskTyping; ++code) {
            const bool company = code > persons;
            // Duplicates are made only within a kind, so a company is never respelled from a
            // person.
            const int firstOfKind = company ? persons + 1 : 1;
            PersonRow row;
            // At least two earlier records of the kind must exist: with 100 persons, companies
            // start at 101, and 103 is the first company that can be a duplicate.
            bool duplicate = code - firstOfKind >= 2 && r.chance(duplicateShare);
            if (duplicate) {
                // The base is any earlier record of the kind, which may itself be a duplicate.
                const int baseCode = r.between(firstOfKind, code - 1);
                const PersonRow &base = made[std::size_t(baseCode - 1)];
                report.duplicates.append({QStringLiteral("PESSOA"), code, baseCode});
                // A fresh raw draw seeds respell, so the respelling is repeatable without
                // disturbing the rest of r's sequence.
                row.name = respell(base.name, r.raw());
                row.city = base.city;
                // Half of duplicates keep the document and 60% keep the phone; a copy left empty
                // is stored as NULL below.
                row.document = r.chance(0.5) ? base.document : QString();
                row.phone = r.chance(0.6) ? base.phone : QString();
                // Only companies hold an e-mail in PersonRow, so a company duplicate keeps its
                // original's address and a person duplicate copies an empty one.
                row.email = base.email;
                row.duplicate = true;
            } else {
                const City &city = kCities[std::size_t(r.between(0, cityCount - 1))];
                // The city's code is its position from 1, computed from the pointer into kCities.
                row.city = int(&city - kCities) + 1;
                if (company) {
                    const QString pattern = u(r.pick(kCompanyPatterns));
                    const QString first = u(r.pick(kSurnames));
                    const QString second = u(r.pick(kSurnames));
                    // A registered company's name is its own: a founder's name or two family
                    // names, not one surname that dozens of other companies bear. The extra word
                    // comes from a draw of its own, so every other generated value stays as it was.
                    Random own(options.seed * 2654435761u ^ quint32(code));
                    const QString founder = own.chance(0.5) ? u(own.pick(kFirstNames)) + u' ' + first
                                                            : first + u' ' + u(own.pick(kSurnames));
                    // Patterns with %2 take the two surnames; the others take the founder name.
                    // The name is then cut to 50 characters.
                    row.name = (pattern.contains(QLatin1String("%2")) ? pattern.arg(first, second)
                                                                      : pattern.arg(founder))
                                   .left(50);
                    // Eight random root digits between 10000000 and 99999999, formatted with the
                    // 0001 branch part.
                    row.document = formatCnpj(r.between(10000000, 99999999));
                } else {
                    QString name = u(r.pick(kFirstNames));
                    if (r.chance(0.3))
                        name += u' ' + u(r.pick(kFirstNames));
                    const int surnames = r.between(1, 3);
                    for (int s = 0; s < surnames; ++s) {
                        if (r.chance(0.35))
                            name += u' ' + u(r.pick(kConnectors));
                        name += u' ' + u(r.pick(kSurnames));
                    }
                    if (r.chance(0.1))
                        name = titleCase(name);
                    // Trimmed after the cut, since cutting at 50 characters can leave a trailing
                    // blank.
                    row.name = name.left(50).trimmed();
                    // Nine digits from a raw draw modulo 10^9; leading zeros are kept by the fixed
                    // width.
                    row.document = formatCpf(qint64(r.raw() % 1000000000u));
                }
                // A landline in the city's area code, for example "(11) 2345-0078": four digits
                // from 2000..3999, then four zero-padded digits.
                row.phone = QStringLiteral("(%1) %2-%3")
                                .arg(city.ddd)
                                .arg(r.between(2000, 3999))
                                .arg(r.between(0, 9999), 4, 10, QLatin1Char('0'));
            }
            // Only original companies get a new domain; their duplicates keep the copied address.
            if (company && !row.duplicate) {
                // A company's address is at a domain of its own, made of its name as companies
                // register them; a domain is never two companies', so a namesake takes a number.
                static const QRegularExpression notInDomain(QStringLiteral("[^a-z0-9]"));
                // The stem is the name with accents stripped, lowered, and everything outside a-z
                // and 0-9 removed, cut to 30 characters: "HOTEL SILVA" gives "hotelsilva".
                const QString stem = stripAccents(row.name).toLower().remove(notInDomain).left(30);
                QString domain = stem;
                // A taken domain gets a number, starting at 2: the second "hotelsilva" becomes
                // "hotelsilva2", the third "hotelsilva3".
                for (int n = 2; companyDomains.contains(domain); ++n)
                    domain = stem + QString::number(n);
                companyDomains.insert(domain);
                row.email = QStringLiteral("contato@") + domain + QStringLiteral(".com.br");
            }
            made.push_back(row);

            // row.city is at least 1 on both paths, because duplicates copy it from their base.
            const City &city = kCities[std::size_t(row.city - 1)];
            // The first and last words, with accents stripped and lowered, form a person's e-mail,
            // so a respelled duplicate can get a slightly different address.
            const QString plainFirst = stripAccents(row.name.section(u' ', 0, 0, QString::SectionSkipEmpty)).toLower();
            const QString plainLast = stripAccents(row.name.section(u' ', -1, -1, QString::SectionSkipEmpty)).toLower();
            static const QRegularExpression notInAddress(QStringLiteral("[^a-z0-9.@-]"));
            QString email = company ? row.email : plainFirst + u'.' + plainLast + QStringLiteral("@email.com.br");
            // Characters outside a-z, 0-9, '.', '@' and '-' are removed, and the result is cut to
            // 50 characters.
            email = email.remove(notInAddress).left(50);
            // Example: São Paulo's base 1000 gives 1000000..1000999, the eight-digit postal code
            // 01000-xxx stored without its leading zero.
            const int cep = city.cepBase * 1000 + r.between(0, 999);
            // Values inside braces are evaluated left to right, so this draw order is fixed and a
            // seed always gives the same rows.
            ins.insert(QStringLiteral("PESSOA"),
                       {code, row.name, company ? "0" : "1",
                        (u(r.pick(kStreets)) + QStringLiteral(", ") + QString::number(r.between(1, 3000))).left(50),
                        u(r.pick(kDistricts)), cep,
                        row.phone.isEmpty() ? Value::null() : Value(row.phone),
                        r.chance(0.3) ? Value(QStringLiteral("(%1) 3%2-%3").arg(city.ddd).arg(r.between(100, 999)).arg(r.between(1000, 9999))) : Value::null(),
                        r.chance(0.7) ? Value(QStringLiteral("(%1) 9%2-%3").arg(city.ddd).arg(r.between(6000, 9999)).arg(r.between(1000, 9999))) : Value::null(),
                        company && r.chance(0.4) ? Value(QStringLiteral("(%1) 3%2-0000").arg(city.ddd).arg(r.between(100, 999))) : Value::null(),
                        r.chance(0.6) ? Value(email) : Value::null(),
                        row.document.isEmpty() ? Value::null() : Value(row.document), row.city,
                        r.chance(0.8) ? Value(r.between(1, count(kMedia))) : Value::null(),
                        r.chance(0.9) ? Value(r.chance(0.8) ? 1 : r.between(1, count(kNationalities))) : Value::null(),
                        r.chance(0.7) && !company ? Value(r.between(1, count(kProfessions))) : Value::null()});
        }

        // References: every referencing table gets rows, and each respelled record has some, so
        // that unifying it has something to move.
        auto anyCompany = [&]() -> Value {
            if (options.deskTyping)
                return companyCodes.empty() ? Value::null()
                                            : Value(companyCodes[std::size_t(r.between(0, int(companyCodes.size()) - 1))]);
            return companies > 0 ? Value(persons + r.between(1, companies)) : Value::null();
        };
        // Any record, person or company, including duplicates; NULL when there are no records.
        auto anyPerson = [&]() -> Value { return total > 0 ? Value(r.between(1, total)) : Value::null(); };
        for (int code = 1; code <= total; ++code) {
            // Duplicates are always rich, and 30% of the others are; for a duplicate the chance is
            // not drawn.
            const bool rich = made[std::size_t(code - 1)].duplicate || r.chance(0.3);
            for (int k = 0; k < lanc; ++k) {
                const QDate day = randomDate(r);
                const int product = r.between(1, productCount);
                // LANCCON takes one to three times the product's price; the matching LANCMES row
                // is dated one day later at the plain price.
                ins.insert(QStringLiteral("LANCCON"), {ins.next(QStringLiteral("LANCCON")), code, product, day,
                                                       kProducts[product - 1].price * r.between(1, 3)});
                ins.insert(QStringLiteral("LANCMES"), {ins.next(QStringLiteral("LANCMES")), code, product,
                                                       day.addDays(1), kProducts[product - 1].price});
            }
            // Rich records always get a stay and a reservation; the rest get them with a 30%
            // chance.
            if (rich || r.chance(0.3)) {
                const QDate arrival = randomDate(r);
                ins.insert(QStringLiteral("PESHOSP"), {ins.next(QStringLiteral("PESHOSP")), code, arrival});
                ins.insert(QStringLiteral("RESERVA"), {ins.next(QStringLiteral("RESERVA")), code,
                                                       r.chance(0.5) ? Value(code) : anyCompany(),
                                                       r.chance(0.3) ? anyCompany() : Value::null(), arrival,
                                                       arrival.addDays(r.between(1, 10))});
            }
            // Rich records also get an account, an invoice, a command and a remark, so any
            // duplicate has rows in these tables for unifying to move.
            if (rich) {
                ins.insert(QStringLiteral("CONTA"), {ins.next(QStringLiteral("CONTA")), code,
                                                     r.chance(0.4) ? anyCompany() : Value::null(),
                                                     double(r.between(100, 500000)) / 100.0});
                ins.insert(QStringLiteral("NOTAFISC"), {ins.next(QStringLiteral("NOTAFISC")),
                                                        r.chance(0.3) ? anyPerson() : Value::null(), code,
                                                        double(r.between(100, 500000)) / 100.0});
                ins.insert(QStringLiteral("COMANDA"), {ins.next(QStringLiteral("COMANDA")), code,
                                                       r.chance(0.2) ? anyPerson() : Value::null()});
                ins.insert(QStringLiteral("OBPESSOA"), {ins.next(QStringLiteral("OBPESSOA")), code,
                                                        "Cliente prefere apartamento no térreo."});
            }
            if (r.chance(0.05))
                ins.insert(QStringLiteral("ESTTRANSF"), {ins.next(QStringLiteral("ESTTRANSF")), code});
            if (r.chance(0.03))
                ins.insert(QStringLiteral("BANCO"), {ins.next(QStringLiteral("BANCO")), code, "CONTA CORRENTE"});
            if (r.chance(0.05))
                ins.insert(QStringLiteral("SEQCOMAN"), {ins.next(QStringLiteral("SEQCOMAN")), code});
            if (r.chance(0.03))
                ins.insert(QStringLiteral("GRUPO"), {ins.next(QStringLiteral("GRUPO")), code, "GRUPO EXCURSÃO"});
            // Commission rows are ten times as likely for companies (0.5) as for persons (0.05),
            // and their percentage lies between 0.00 and 15.00.
            if (r.chance(code > persons ? 0.5 : 0.05))
                ins.insert(QStringLiteral("COMISPES"), {ins.next(QStringLiteral("COMISPES")), code,
                                                        double(r.between(0, 1500)) / 100.0});
            // hasCtrctp is checked first, so when the table is absent no chance is drawn for it.
            if (hasCtrctp && r.chance(0.05))
                ins.insert(QStringLiteral("CTRCTP"), {ins.next(QStringLiteral("CTRCTP")), code});
            if (hasCtrctp2 && r.chance(0.05))
                ins.insert(QStringLiteral("CTRCTP2"), {ins.next(QStringLiteral("CTRCTP2")), code});
            if (hasBoleto && r.chance(0.05))
                ins.insert(QStringLiteral("BOLETO"), {ins.next(QStringLiteral("BOLETO")), code,
                                                      double(r.between(100, 100000)) / 100.0});
        }
        // Commits only after every row is in; any exception above reaches the rollback instead.
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    // Covers the preparation and all inserts, but not the constraints createGenerated adds
    // afterwards.
    report.seconds = double(timer.nsecsElapsed()) / 1e9;
    return report;
}

} // namespace hostdb
