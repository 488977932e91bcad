/*
 * Generates a synthetic set of host records typed the way front desks type them, together with
 * labelled pairs: duplicates of one person or company, and pairs that only look alike. TypeAsDesks
 * first builds Entity values, people and companies as they are, in groups made to yield hard
 * negatives (namesakes, households, agency guests, placeholder CPFs, branches, namesake
 * companies), then fills up to a target count. A Typist then writes one desk::Row per entity,
 * persons before companies, and types a share of them again with name variations and with fields
 * dropped or changed. Every draw comes from the Typist's seeded Random, which the free functions
 * receive by reference, or from two shuffles seeded from the same seed. Pair labels are the names
 * VariationKinds and HardNegativeKinds list.
 */
#include "DeskTyping.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace hostdb::desk {

namespace {

// ---- Pools -----------------------------------------------------------------------------------
// Names as Brazilian guests bear them, the most frequent first (they are drawn with falling
// weights). Some are rare on purpose, and some are not in any list a program might keep.

const char *const MaleNames[] = {
    "JOSÉ", "JOÃO", "ANTÔNIO", "FRANCISCO", "CARLOS", "PAULO", "PEDRO", "LUCAS", "LUIZ", "MARCOS",
    "LUÍS", "GABRIEL", "RAFAEL", "DANIEL", "MARCELO", "BRUNO", "EDUARDO", "FELIPE", "RAIMUNDO", "RODRIGO",
    "MANOEL", "MATEUS", "ANDRÉ", "FERNANDO", "FÁBIO", "LEONARDO", "GUSTAVO", "GUILHERME", "LEANDRO", "TIAGO",
    "ANDERSON", "RICARDO", "MÁRCIO", "JORGE", "SEBASTIÃO", "ALEXANDRE", "ROBERTO", "EDSON", "DIEGO", "VITOR",
    "SÉRGIO", "CLÁUDIO", "MATHEUS", "THIAGO", "GERALDO", "ADRIANO", "LUCIANO", "JÚLIO", "RENATO", "ALEX",
    "VINÍCIUS", "ROGÉRIO", "SAMUEL", "RONALDO", "MÁRIO", "FLÁVIO", "DOUGLAS", "IGOR", "DAVI", "BENEDITO",
    "JOAQUIM", "HEITOR", "ARTHUR", "BERNARDO", "MIGUEL", "ENZO", "CAUÃ", "OTÁVIO", "CÉSAR", "HENRIQUE",
    "ODAIR", "NIVALDO", "JOSIVAL", "ERIVALDO", "GENIVAL", "ADEMAR", "DORIVAL", "WANDERSON", "CLEITON", "JHONATAN",
    "KLEBER", "ELISEU", "ISMAEL", "NATANAEL", "ROMÁRIO", "EDVALDO", "VALMIR", "DIONÍSIO", "ARLINDO", "WELLINGTON",
};

const char *const FemaleNames[] = {
    "MARIA", "ANA", "FRANCISCA", "ANTÔNIA", "ADRIANA", "JULIANA", "MÁRCIA", "FERNANDA", "PATRÍCIA", "ALINE",
    "SANDRA", "CAMILA", "AMANDA", "BRUNA", "JÉSSICA", "LETÍCIA", "JÚLIA", "LUCIANA", "VANESSA", "MÔNICA",
    "BEATRIZ", "GABRIELA", "RAFAELA", "DANIELA", "PAULA", "CARLA", "MARIANA", "LARISSA", "LAURA", "ALICE",
    "HELENA", "ISABELA", "LUIZA", "MANUELA", "CLARA", "CECÍLIA", "VALENTINA", "SOFIA", "HELOÍSA", "VITÓRIA",
    "APARECIDA", "CONCEIÇÃO", "TEREZA", "RITA", "ROSÂNGELA", "REGINA", "RENATA", "SIMONE", "CLÁUDIA", "CRISTINA",
    "TATIANA", "CAROLINA", "PRISCILA", "DÉBORA", "ELIANE", "FABIANA", "SÍLVIA", "SÔNIA", "VERA", "LÚCIA",
    "JOSELI", "MARLUCE", "ELIZETE", "NEUSA", "TEREZINHA", "CLEIDE", "ROSIMEIRE", "LUCINÉIA", "GEISA", "KETLIN",
    "THAYNARA", "RAYANE", "EDILEUSA", "IVONETE", "ZILDA", "DALVA", "CREUSA", "MARINALVA", "SIRLENE", "ELIZABETH",
};

// Second given names that make compound names.
const char *const MaleSeconds[] = {"CARLOS", "PEDRO", "PAULO", "ANTÔNIO", "ROBERTO", "LUIZ", "EDUARDO", "HENRIQUE",
                                   "VITOR", "GABRIEL", "MIGUEL", "RICARDO", "FRANCISCO", "AUGUSTO", "CÉSAR", "LUCAS"};
// Some seconds are several words (DE FÁTIMA); givenName's result is split on blanks, so their
// particle becomes a given word of its own, which isParticle then recognises.
const char *const FemaleSeconds[] = {"APARECIDA", "JOSÉ", "DE FÁTIMA", "DAS GRAÇAS", "EDUARDA", "CLARA", "LUIZA",
                                     "FERNANDA", "HELENA", "JÚLIA", "CECÍLIA", "DE LOURDES", "DO CARMO", "PAULA",
                                     "CAROLINA", "BEATRIZ", "CRISTINA", "LÚCIA"};

// Drawn with common, so the first entries dominate; the entries particleOf knows may gain their
// particle, and emailOf drops the apostrophe of D'ÁVILA.
const char *const Surnames[] = {
    "SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA", "ALVES", "PEREIRA", "LIMA", "GOMES",
    "COSTA", "RIBEIRO", "MARTINS", "CARVALHO", "ALMEIDA", "LOPES", "SOARES", "FERNANDES", "VIEIRA", "BARBOSA",
    "ROCHA", "DIAS", "NASCIMENTO", "ANDRADE", "MOREIRA", "NUNES", "MARQUES", "MACHADO", "MENDES", "FREITAS",
    "CARDOSO", "RAMOS", "GONÇALVES", "SANTANA", "TEIXEIRA", "ARAÚJO", "CAVALCANTI", "PINTO", "CAMPOS", "CORREIA",
    "MONTEIRO", "MOURA", "BATISTA", "MIRANDA", "REIS", "FARIAS", "BEZERRA", "MELO", "BARROS", "CASTRO",
    "PIRES", "CUNHA", "DUARTE", "AZEVEDO", "BORGES", "SALES", "COELHO", "MOTA", "PEIXOTO", "XAVIER",
    "TAVARES", "BRITO", "FONSECA", "MATOS", "SIQUEIRA", "AGUIAR", "VASCONCELOS", "FIGUEIREDO", "QUEIROZ", "BRANDÃO",
    "MAGALHÃES", "GUIMARÃES", "PACHECO", "LEITE", "PRADO", "SAMPAIO", "ASSIS", "CORDEIRO", "VIANA", "ABREU",
    "LACERDA", "MEDEIROS", "FRANCO", "SEIXAS", "HOLANDA", "ALBUQUERQUE", "NOGUEIRA", "BITTENCOURT", "ESTEVES", "TORRES",
    "VALENTE", "ROSA", "FRANÇA", "LEMOS", "SOBRAL", "DANTAS", "FALCÃO", "GUSMÃO", "LEÃO", "ASSUNÇÃO",
    "CONCEIÇÃO", "JESUS", "PAIVA", "AMARAL", "ANTUNES", "BRAGA", "CHAVES", "DAMASCENO", "ESPÍNDOLA", "FAGUNDES",
    "GALVÃO", "JARDIM", "LOBATO", "MAIA", "NEVES", "ORTIZ", "PASSOS", "QUINTANILHA", "RESENDE", "SERRANO",
    "TOLEDO", "VELOSO", "WERNECK", "ZANETTI", "MÜLLER", "SCHMIDT", "YAMAMOTO", "NAKAMURA", "ROSSI", "D'ÁVILA",
};

// Surnames that usually take a particle, and which.
const char *particleOf(const QString &surname)
{
    // Looked up by the bare surname; nullptr means the surname never takes a particle.
    static const QHash<QString, const char *> particles = {
        {QStringLiteral("SILVA"), "DA"},        {QStringLiteral("SANTOS"), "DOS"},  {QStringLiteral("SOUZA"), "DE"},
        {QStringLiteral("OLIVEIRA"), "DE"},     {QStringLiteral("JESUS"), "DE"},    {QStringLiteral("CONCEIÇÃO"), "DA"},
        {QStringLiteral("NASCIMENTO"), "DO"},   {QStringLiteral("ASSUNÇÃO"), "DA"}, {QStringLiteral("CUNHA"), "DA"},
        {QStringLiteral("ALMEIDA"), "DE"},      {QStringLiteral("PAULA"), "DE"},    {QStringLiteral("ASSIS"), "DE"},
        {QStringLiteral("ANDRADE"), "DE"},      {QStringLiteral("ROSA"), "DA"},     {QStringLiteral("MOTA"), "DA"},
    };
    return particles.value(surname, nullptr);
}

// Nicknames desks type for a name. A few are rare enough to be in no list a program keeps
// (ZEQUINHA, NANDINHO, GUGU).
const QHash<QString, QStringList> &nicknames()
{
    // Keyed by the first given name exactly as the pools spell it, accents included, since
    // withNickname looks up the untyped name.
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("JOSÉ"), {QStringLiteral("ZÉ"), QStringLiteral("ZECA"), QStringLiteral("ZEQUINHA")}},
        {QStringLiteral("BEATRIZ"), {QStringLiteral("BIA")}},
        {QStringLiteral("EDUARDO"), {QStringLiteral("DUDU")}},
        {QStringLiteral("FRANCISCO"), {QStringLiteral("CHICO")}},
        {QStringLiteral("ANTÔNIO"), {QStringLiteral("TONHO"), QStringLiteral("TONINHO")}},
        {QStringLiteral("FERNANDO"), {QStringLiteral("NANDO"), QStringLiteral("NANDINHO")}},
        {QStringLiteral("FERNANDA"), {QStringLiteral("NANDA")}},
        {QStringLiteral("GUSTAVO"), {QStringLiteral("GUGA"), QStringLiteral("GUGU")}},
        {QStringLiteral("ROBERTO"), {QStringLiteral("BETO")}},
        {QStringLiteral("APARECIDA"), {QStringLiteral("CIDA")}},
        {QStringLiteral("GABRIELA"), {QStringLiteral("GABI")}},
        {QStringLiteral("RAFAEL"), {QStringLiteral("RAFA")}},
        {QStringLiteral("DANIELA"), {QStringLiteral("DANI")}},
        {QStringLiteral("TATIANA"), {QStringLiteral("TATI")}},
        {QStringLiteral("PATRÍCIA"), {QStringLiteral("PATY")}},
        {QStringLiteral("FELIPE"), {QStringLiteral("LIPE")}},
        {QStringLiteral("GUILHERME"), {QStringLiteral("GUI")}},
        {QStringLiteral("SEBASTIÃO"), {QStringLiteral("TIÃO")}},
        {QStringLiteral("JOAQUIM"), {QStringLiteral("QUIM")}},
        {QStringLiteral("CAROLINA"), {QStringLiteral("CAROL")}},
        {QStringLiteral("BENEDITO"), {QStringLiteral("DITO")}},
        {QStringLiteral("RAIMUNDO"), {QStringLiteral("MUNDINHO")}},
        {QStringLiteral("MANOEL"), {QStringLiteral("NECO")}},
        {QStringLiteral("ALEXANDRE"), {QStringLiteral("XANDE")}},
        {QStringLiteral("ELIZABETH"), {QStringLiteral("BETH")}},
        {QStringLiteral("HELENA"), {QStringLiteral("LENA")}},
        {QStringLiteral("VINÍCIUS"), {QStringLiteral("VINI")}},
        {QStringLiteral("JULIANA"), {QStringLiteral("JU")}},
        {QStringLiteral("MARCOS"), {QStringLiteral("MARQUINHOS")}},
        {QStringLiteral("PAULO"), {QStringLiteral("PAULINHO")}},
        {QStringLiteral("CARLOS"), {QStringLiteral("CARLINHOS")}},
        {QStringLiteral("LEONARDO"), {QStringLiteral("LEO")}},
        {QStringLiteral("MANUELA"), {QStringLiteral("MANU")}},
        {QStringLiteral("ISABELA"), {QStringLiteral("BEL"), QStringLiteral("ISA")}},
    };
    return table;
}

// How desks shorten a word of a person's name.
const QHash<QString, QStringList> &personAbbreviations()
{
    // Keys are whole words of the full name, so JUNIOR and FILHO also match a generational suffix.
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("FRANCISCO"), {QStringLiteral("FCO.")}},
        {QStringLiteral("FRANCISCA"), {QStringLiteral("FCA.")}},
        {QStringLiteral("MARIA"), {QStringLiteral("Mª"), QStringLiteral("MA.")}},
        {QStringLiteral("APARECIDA"), {QStringLiteral("APDA."), QStringLiteral("APAR.")}},
        {QStringLiteral("ANTÔNIO"), {QStringLiteral("ANT.")}},
        {QStringLiteral("JUNIOR"), {QStringLiteral("JR."), QStringLiteral("JR")}},
        {QStringLiteral("SEBASTIÃO"), {QStringLiteral("SEBAST.")}},
        {QStringLiteral("FILHO"), {QStringLiteral("FO.")}},
    };
    return table;
}

// A company's words and the short forms desks and invoices give them.
const QHash<QString, QStringList> &companyForms()
{
    // & and E map to each other; each word is looked up once per pass, so a replaced & is not
    // turned back in the same call.
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("COMÉRCIO"), {QStringLiteral("COM."), QStringLiteral("COM")}},
        {QStringLiteral("COMPANHIA"), {QStringLiteral("CIA."), QStringLiteral("CIA")}},
        {QStringLiteral("INDÚSTRIA"), {QStringLiteral("IND."), QStringLiteral("IND")}},
        {QStringLiteral("REPRESENTAÇÕES"), {QStringLiteral("REPRES."), QStringLiteral("REPR.")}},
        {QStringLiteral("LTDA"), {QStringLiteral("LIMITADA"), QStringLiteral("LTDA.")}},
        {QStringLiteral("&"), {QStringLiteral("E")}},
        {QStringLiteral("E"), {QStringLiteral("&")}},
        {QStringLiteral("DISTRIBUIDORA"), {QStringLiteral("DIST.")}},
        {QStringLiteral("TRANSPORTES"), {QStringLiteral("TRANSP.")}},
        {QStringLiteral("S/A"), {QStringLiteral("S.A."), QStringLiteral("SA")}},
    };
    return table;
}

// They fill %3 of the company patterns, name the hotel and inn namesakes, and, with accents and
// blanks removed, the agencies' mail domains.
const char *const FantasyWords[] = {
    "SOL", "MAR AZUL", "ESTRELA", "CENTRAL", "PALACE", "PLAZA", "BRASIL", "NORDESTE", "ATLÂNTICO", "PRIMAVERA",
    "IPÊ", "AURORA", "HORIZONTE", "PARAÍSO", "MONTE VERDE", "VALE DO SOL", "SERRA AZUL", "TROPICAL", "IMPERIAL", "REAL",
    "BOA VISTA", "PORTO BELO", "VILA RICA", "NOVA ERA", "SÃO JORGE", "SANTA LUZIA", "ALVORADA", "CRISTAL", "ORIENTE",
    "GIRASSOL", "ARCO-ÍRIS", "CARAVELA", "PANORAMA", "BANDEIRANTE", "PIONEIRO", "TRIUNFO", "VITÓRIA RÉGIA", "JACARANDÁ",
};

// Company names: %1 a family name, %2 another, %3 a fantasy word.
const char *const CompanyPatterns[] = {
    "HOTEL %3",
    "POUSADA %3",
    "%1 & %2 LTDA",
    "%1 COMÉRCIO DE ALIMENTOS LTDA",
    "%3 COMÉRCIO E REPRESENTAÇÕES LTDA",
    "AGÊNCIA %3 VIAGENS E TURISMO LTDA",
    "%3 TURISMO LTDA",
    "INDÚSTRIA DE MÓVEIS %1 LTDA",
    "COMPANHIA %3 DE TRANSPORTES",
    "%1 REPRESENTAÇÕES COMERCIAIS LTDA",
    "CONSTRUTORA %1 S/A",
    "%3 DISTRIBUIDORA DE BEBIDAS LTDA",
    "%1 ENGENHARIA LTDA",
    "%1 & CIA LTDA",
    "TRANSPORTADORA %3 LTDA",
    "%3 EVENTOS LTDA",
    "LABORATÓRIO %1 LTDA",
    "%1 E %2 ADVOGADOS ASSOCIADOS",
    "%3 INFORMÁTICA EIRELI",
    "RESTAURANTE %3",
    "%1 INDÚSTRIA E COMÉRCIO DE CONFECÇÕES LTDA",
    "AUTO PEÇAS %3 LTDA",
};

// Words a company's name is typed with or without.
const char *const DescriptiveWords[] = {"TURISMO", "VIAGENS", "HOTELARIA", "EVENTOS", "SERVIÇOS", "COMERCIAL",
                                        "EMPREENDIMENTOS", "PARTICIPAÇÕES", "BRASIL"};

// settle picks one per entity; type may shorten AVENIDA to AV. and RUA to R. on a record.
const char *const Streets[] = {
    "RUA DAS FLORES", "AVENIDA BRASIL", "RUA SÃO JOÃO", "RUA XV DE NOVEMBRO", "AVENIDA GETÚLIO VARGAS",
    "RUA TIRADENTES", "RUA DA CONCEIÇÃO", "RUA SETE DE SETEMBRO", "AVENIDA PAULISTA", "RUA AUGUSTA",
    "AVENIDA ATLÂNTICA", "RUA DOM PEDRO II", "TRAVESSA DO COMÉRCIO", "RUA JOSÉ DE ALENCAR", "AVENIDA BEIRA-MAR",
    "RUA MARECHAL DEODORO", "ALAMEDA SANTOS", "RUA DO ROSÁRIO", "RUA DOS ANDRADAS", "RUA VOLUNTÁRIOS DA PÁTRIA",
    "AVENIDA SANTOS DUMONT", "RUA BARÃO DO RIO BRANCO", "RUA CORONEL FERNANDES", "RUA PADRE ANCHIETA",
};

// type cuts the district to 30 characters on a record.
const char *const Districts[] = {"CENTRO", "JARDIM AMÉRICA", "VILA MARIANA", "COPACABANA", "BOA VIAGEM", "SAVASSI",
                                 "MOINHOS DE VENTO", "BATEL", "PITUBA", "MEIRELES", "JARDIM BOTÂNICO", "SANTA CECÍLIA",
                                 "IPANEMA", "BELA VISTA", "SÃO CRISTÓVÃO", "PRAIA DO CANTO"};

// Domains for the personal addresses emailOf builds and for the household mailboxes.
const char *const Providers[] = {"gmail.com", "hotmail.com", "yahoo.com.br", "uol.com.br", "bol.com.br",
                                 "terra.com.br", "outlook.com", "ig.com.br", "globo.com"};

// Placeholder CPFs with right check digits that desks type to get past the field.
const char *const PlaceholderCpfs[] = {"123.456.789-09", "111.444.777-35", "012.345.678-90", "987.654.321-00"};

// Twins' first names: alike, yet two people.
const char *const TwinNames[][2] = {
    {"GABRIEL", "GABRIELA"}, {"ANA CLARA", "ANA LUIZA"}, {"PEDRO HENRIQUE", "PAULO HENRIQUE"},
    {"JOÃO PEDRO", "JOÃO PAULO"}, {"LUCAS", "MATEUS"}, {"MARIA EDUARDA", "MARIA FERNANDA"},
    {"RAFAEL", "RAFAELA"}, {"DANIEL", "DANIELA"}, {"ARTHUR", "HEITOR"}, {"JÚLIA", "JÚLIO"},
    {"MARIA CLARA", "MARIA CECÍLIA"}, {"CAIO", "CAUÃ"},
};

// ---- Randomness ------------------------------------------------------------------------------

class Random {
public:
    // One Mersenne Twister per Typist; every draw advances it, so the order of the calls decides
    // the output for a given seed.
    explicit Random(unsigned seed) : m_engine(seed) {}
    // Inclusive at both ends, as uniform_int_distribution is; low must not exceed high.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    // True with probability p: chance(0.35) holds about 35 times in 100.
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine) < p; }
    template <typename T, std::size_t N>
    const T &pick(const T (&items)[N])
    {
        // Uniform over all N items of a fixed array.
        return items[std::size_t(between(0, int(N) - 1))];
    }
    /// An item with falling weights: the first items far more often than the last (Zipf).
    template <typename T, std::size_t N>
    const T &common(const T (&items)[N])
    {
        // One weight table per array type and size, built on the first call: item i weighs
        // 1/(i+1)^0.9, so the first weighs 1, the second about 0.54, the tenth about 0.13.
        static const std::vector<double> weights = [] {
            std::vector<double> w;
            for (std::size_t i = 0; i < N; ++i)
                w.push_back(1.0 / std::pow(double(i + 1), 0.9));
            return w;
        }();
        // discrete_distribution normalises the weights, so they need not sum to 1.
        std::discrete_distribution<std::size_t> d(weights.begin(), weights.end());
        return items[d(m_engine)];
    }
    // Uniform over a list, which must not be empty.
    QString pickOf(const QStringList &items) { return items.at(between(0, int(items.size()) - 1)); }

private:
    std::mt19937 m_engine;
};

// The pools are UTF-8 literals; this keeps their accents in the QString.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QString stripAccents(const QString &text)
{
    // from and to pair up by position, 52 characters each; ª maps to A, so Mª becomes MA.
    static const QString from = QStringLiteral("ÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝàáâãäçèéêëìíîïñòóôõöùúûüýÿª");
    static const QString to = QStringLiteral("AAAAACEEEEIIIINOOOOOUUUUYaaaaaceeeeiiiinooooouuuuyyA");
    QString out = text;
    for (QChar &c : out) {
        // Nothing below U+00AA is in the table, so plain ASCII skips the lookup.
        if (c.unicode() < 0xAA)
            continue;
        const qsizetype i = from.indexOf(c);
        if (i >= 0)
            c = to[i];
    }
    return out;
}

QString titleCase(const QString &text)
{
    // Lowers everything, then raises the first letter after each blank: MARIA DA SILVA becomes
    // Maria Da Silva, and the particle pass below turns it into Maria da Silva.
    QString out = text.toLower();
    bool start = true;
    for (QChar &c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        // start is true only right after a blank, so a letter after an apostrophe or hyphen stays
        // lower case: D'ÁVILA becomes D'ávila.
        start = c == QLatin1Char(' ');
    }
    // Particles stay in lower case, as people write them.
    for (const char *p : {" Da ", " De ", " Do ", " Das ", " Dos ", " E "})
        out.replace(u(p), u(p).toLower());
    return out;
}

int checkDigit(const std::vector<int> &digits, const std::vector<int> &weights)
{
    // Weighted sum modulo 11, as the CPF and CNPJ check digits are computed: a sum of 130 leaves 9
    // and gives 11 - 9 = 2, while a remainder of 0 or 1 gives 0. weights must be at least as long
    // as digits.
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        sum += digits[i] * weights[i];
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

QString digitsText(const std::vector<int> &d, std::size_t from, std::size_t to)
{
    QString s;
    // Digits from index from up to, but not including, to, as characters for the punctuated
    // formats.
    for (std::size_t i = from; i < to; ++i)
        s += QChar(u'0' + d[i]);
    return s;
}

QString newCpf(Random &r)
{
    // Nine random digits, then two check digits, the second computed over the first ten; formatted
    // as ddd.ddd.ddd-dd.
    std::vector<int> d;
    for (int i = 0; i < 9; ++i)
        d.push_back(r.between(0, 9));
    d.push_back(checkDigit(d, {10, 9, 8, 7, 6, 5, 4, 3, 2}));
    d.push_back(checkDigit(d, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    return digitsText(d, 0, 3) + u'.' + digitsText(d, 3, 6) + u'.' + digitsText(d, 6, 9) + u'-' + digitsText(d, 9, 11);
}

QString cnpjOf(const std::vector<int> &root, int branch)
{
    // Eight root digits, four for the branch (1 gives 0001, 2 gives 0002), then two check digits,
    // so a head office and its branch share the root but differ in the last six digits.
    std::vector<int> d = root;
    for (int x : {branch / 1000 % 10, branch / 100 % 10, branch / 10 % 10, branch % 10})
        d.push_back(x);
    d.push_back(checkDigit(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    d.push_back(checkDigit(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    return digitsText(d, 0, 2) + u'.' + digitsText(d, 2, 5) + u'.' + digitsText(d, 5, 8) + u'/' + digitsText(d, 8, 12)
        + u'-' + digitsText(d, 12, 14);
}

/// A document as a desk types it: with or without its punctuation; now and then with a slip of
/// one digit (its check digits then fail).
QString typedDocument(const QString &document, Random &r, bool slip)
{
    // Works on the punctuated form; a slip only ever touches a digit position, never a dot, dash
    // or slash.
    QString out = document;
    if (slip) {
        QList<qsizetype> digits;
        for (qsizetype i = 0; i < out.size(); ++i)
            if (out[i].isDigit())
                digits << i;
        const qsizetype at = digits.at(r.between(0, int(digits.size()) - 1));
        // Adds 1 to 9 modulo 10, so the digit always changes: a 7 with a draw of 5 becomes 2.
        out[at] = QChar(u'0' + (out[at].digitValue() + r.between(1, 9)) % 10);
    }
    // About a third of the time the dots, dash and slash go.
    if (r.chance(0.35))
        out.remove(u'.').remove(u'-').remove(u'/');
    return out;
}

// ---- Phones ----------------------------------------------------------------------------------

/// A line: its area and subscriber number (eight digits; a mobile also with its ninth).
struct Line {
    int area = 0;
    QString number; ///< eight digits
    bool mobile = false;
    // A Line without a number stands for no line at all; typedLine gives an empty text for it.
    bool empty() const { return number.isEmpty(); }
};

Line newLandline(Random &r, int area)
{
    // First digit 2 to 5, then seven zero-padded digits: draws of 3 and 45 give 30000045.
    return {area, QString::number(r.between(2, 5)) + QStringLiteral("%1").arg(r.between(0, 9999999), 7, 10, QLatin1Char('0')),
            false};
}

Line newMobile(Random &r, int area)
{
    // Mobiles start at 6 to 9 and hold eight digits here; typedLine adds the leading 9 when the
    // record is typed with the ninth digit.
    return {area, QString::number(r.between(6, 9)) + QStringLiteral("%1").arg(r.between(0, 9999999), 7, 10, QLatin1Char('0')),
            true};
}

/// A line as a desk types it: with or without the area, with +55, a mobile with or without its
/// ninth digit, an extension now and then.
QString typedLine(const Line &line, Random &r, bool ninth, bool extension)
{
    if (line.empty())
        return QString();
    QString number = line.number;
    if (line.mobile && ninth)
        number.prepend(u'9');
    // The last four digits follow a dash: 91234567 gives 9123-4567, and with the ninth digit
    // 99123-4567.
    const QString dashed = number.left(number.size() - 4) + u'-' + number.right(4);
    QString text;
    // Cases 0 to 6 each come one time in ten and the (area) form three in ten; only the bare area
    // form and the 0XX form leave the dash out.
    switch (r.between(0, 9)) {
    case 0: text = dashed; break;
    case 1: text = QStringLiteral("%1 %2").arg(line.area).arg(dashed); break;
    case 2: text = QStringLiteral("%1%2").arg(line.area).arg(number); break;
    case 3: text = QStringLiteral("+55 %1 %2").arg(line.area).arg(dashed); break;
    case 4: text = QStringLiteral("(0%1) %2").arg(line.area).arg(dashed); break;
    case 5: text = QStringLiteral("0XX%1 %2").arg(line.area).arg(number); break;
    case 6: text = QStringLiteral("(%1)%2").arg(line.area).arg(dashed); break;
    default: text = QStringLiteral("(%1) %2").arg(line.area).arg(dashed); break;
    }
    // Only landlines get an extension, appended when the whole fits in 20 characters, else after
    // the bare dashed number: (21) 3000-0045 plus RAMAL 123 would make 24, so the text becomes
    // 3000-0045 RAMAL 123, 19; when neither fits, no extension.
    if (extension && !line.mobile) {
        const int e = r.between(10, 899);
        const QString ext = r.chance(0.5) ? QStringLiteral(" R.%1").arg(e) : QStringLiteral(" RAMAL %1").arg(e);
        if (text.size() + ext.size() <= 20)
            text += ext;
        else if (dashed.size() + ext.size() <= 20)
            text = dashed + ext;
    }
    // The result never exceeds 20 characters, the same limit the extension check uses.
    return text.left(20);
}

// ---- Names -----------------------------------------------------------------------------------

/// A person: given names, surnames (each with its particle, if any) and a generational suffix.
struct PersonName {
    QStringList given;
    QStringList surnames; ///< "DA SILVA", "PEREIRA"
    // A generational word after the surnames; set only on a son named after his father.
    QString suffix;
    bool female = false;

    // Given names, surnames and suffix joined by single blanks; a surname with a particle stays
    // one list entry but becomes two words here.
    QString full() const
    {
        QStringList words = given + surnames;
        if (!suffix.isEmpty())
            words << suffix;
        return words.join(u' ');
    }
};

QString givenName(Random &r, bool female, bool compound)
{
    // The first given name is drawn by frequency, the second uniformly.
    QString name = female ? u(r.common(FemaleNames)) : u(r.common(MaleNames));
    if (compound) {
        const QString second = female ? u(r.pick(FemaleSeconds)) : u(r.pick(MaleSeconds));
        // A second that ends like the first is left out, so CARLOS never becomes CARLOS CARLOS.
        if (!second.endsWith(name))
            name += u' ' + second;
    }
    return name;
}

QString surname(Random &r)
{
    // A surname particleOf knows takes its particle six times in ten: SILVA or DA SILVA.
    const QString s = u(r.common(Surnames));
    if (const char *p = particleOf(s); p && r.chance(0.6))
        return u(p) + u' ' + s;
    return s;
}

PersonName newPersonName(Random &r, bool female)
{
    PersonName n;
    n.female = female;
    // Compound given names for 35% of women and 25% of men.
    n.given = givenName(r, female, r.chance(female ? 0.35 : 0.25)).split(u' ');
    // One surname 15% of the time, two about 64% (0.85 times 0.75), three about 21%.
    const int count = r.chance(0.15) ? 1 : (r.chance(0.75) ? 2 : 3);
    for (int i = 0; i < count; ++i) {
        QString s = surname(r);
        // A surname drawn twice is skipped, not redrawn, so a name may end with fewer surnames
        // than drawn, yet never with none, since the first always fits.
        if (n.surnames.contains(s))
            continue;
        n.surnames << s;
    }
    return n;
}

/// A name long enough to be cut at the column's width.
PersonName longPersonName(Random &r, bool female)
{
    PersonName n;
    // Up to 20 tries at a compound given name with at least four surnames (repeats allowed here)
    // whose full form passes 52 characters; the last try is returned even when it is shorter.
    for (int attempt = 0; attempt < 20; ++attempt) {
        n = newPersonName(r, female);
        n.given = givenName(r, female, true).split(u' ');
        while (n.surnames.size() < 4)
            n.surnames << surname(r);
        if (n.full().size() > 52)
            return n;
    }
    return n;
}

/// A name as a desk types it: capitals (now and then as written by hand), accents kept or not,
/// blanks doubled now and then.
QString deskName(QString name, Random &r, bool accents)
{
    // Accents are stripped when the caller's own draw says so.
    if (!accents)
        name = stripAccents(name);
    // Six records in a hundred in title case, particles in lower case.
    if (r.chance(0.06))
        name = titleCase(name);
    // Three in a hundred get their first blank doubled; a name of one word has no blank and stays
    // as it is.
    if (r.chance(0.03)) {
        const qsizetype blank = name.indexOf(u' ');
        if (blank > 0)
            name.insert(blank, u' ');
    }
    return name;
}

/// The words of a name with the particles counted as words of their own.
QStringList wordsOf(const QString &name)
{
    // Split on blanks with empty parts dropped, so a doubled blank yields no empty word.
    return name.split(u' ', Qt::SkipEmptyParts);
}

bool isParticle(const QString &w)
{
    // Particles in capitals only; text that titleCase lowered does not match.
    return w == QLatin1String("DA") || w == QLatin1String("DE") || w == QLatin1String("DO") || w == QLatin1String("DAS")
        || w == QLatin1String("DOS") || w == QLatin1String("E");
}

/// One letter changed, dropped or added in a short word or in the first word.
QString oneLetter(const QString &name, Random &r)
{
    // An empty result makes typeAgain label the duplicate acentos instead.
    QStringList words = wordsOf(name);
    QList<int> candidates;
    // A candidate is a non-particle of at least three letters that is either the first word or
    // shorter than six: in ANA DA SILVA, ANA and SILVA qualify.
    for (int i = 0; i < words.size(); ++i)
        if (!isParticle(words[i]) && words[i].size() >= 3 && (i == 0 || words[i].size() < 6))
            candidates << i;
    if (candidates.isEmpty())
        return QString();
    const int i = candidates.at(r.between(0, int(candidates.size()) - 1));
    QString w = words[i];
    // Inside the word: a desk slips there; the last letter would change a gender.
    const int at = r.between(1, int(w.size()) - 2);
    static const QString letters = QStringLiteral("ABCDEFGILMNOPRSTUVZ");
    // Equal odds of a changed, dropped or added letter; a changed letter is redrawn until it
    // differs, so the word always changes.
    switch (r.between(0, 2)) {
    case 0: {
        QChar c;
        do
            c = letters.at(r.between(0, int(letters.size()) - 1));
        while (c == w[at]);
        w[at] = c;
        break;
    }
    case 1: w.remove(at, 1); break;
    default: w.insert(at, letters.at(r.between(0, int(letters.size()) - 1))); break;
    }
    words[i] = w;
    return words.join(u' ');
}

/// A slip any name may carry: two letters swapped, a letter doubled or missing in a long word,
/// a letter written as it sounds (SOUZA/SOUSA, LUIZ/LUIS).
QString slip(const QString &name, Random &r)
{
    // Up to ten random words are tried; a try on a particle or a word under four letters, one that
    // fails its case's own condition, or one that leaves the word as it was is spent.
    QStringList words = wordsOf(name);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int i = r.between(0, int(words.size()) - 1);
        QString w = words[i];
        if (isParticle(w) || w.size() < 4)
            continue;
        switch (r.between(0, 3)) {
        case 0: { // two neighbours swapped
            const int at = r.between(1, int(w.size()) - 2);
            // at runs from 1 to size - 2, so the first letter never moves and the pair stays
            // inside the word.
            std::swap(w[at], w[at + 1]);
            break;
        }
        case 1: { // a letter missing in a long word that is not the first
            // Only words of seven letters or more after the first; the removed letter is neither
            // the first nor one of the last two.
            if (i == 0 || w.size() < 7)
                continue;
            w.remove(r.between(1, int(w.size()) - 3), 1);
            break;
        }
        case 2: { // a letter doubled
            if (i == 0)
                continue;
            // The first word is spared, and a non-letter such as the apostrophe of D'ÁVILA is not
            // doubled.
            const int at = r.between(1, int(w.size()) - 3);
            if (!w[at].isLetter())
                continue;
            w.insert(at, w[at]);
            break;
        }
        default: { // as it sounds
            // Tried in order and the first match wins; Z to S comes before S to Z, so SOUZA
            // becomes SOUSA, while SOUSA, having no Z, becomes SOUZA.
            static const QList<QPair<QString, QString>> sounds = {
                {QStringLiteral("Z"), QStringLiteral("S")},   {QStringLiteral("SS"), QStringLiteral("Ç")},
                {QStringLiteral("TH"), QStringLiteral("T")},  {QStringLiteral("Y"), QStringLiteral("I")},
                {QStringLiteral("PH"), QStringLiteral("F")},  {QStringLiteral("LL"), QStringLiteral("L")},
                {QStringLiteral("TT"), QStringLiteral("T")},  {QStringLiteral("W"), QStringLiteral("V")},
                {QStringLiteral("S"), QStringLiteral("Z")},
            };
            bool changed = false;
            for (const auto &[from, to] : sounds) {
                // The search starts at the second letter, and a match is applied only when it
                // starts before the last letter.
                const qsizetype at = w.indexOf(from, 1);
                if (at > 0 && at < w.size() - 1) {
                    w.replace(at, from.size(), to);
                    changed = true;
                    break;
                }
            }
            if (!changed)
                continue;
            break;
        }
        }
        // Swapping two equal letters leaves the word as it was; that try is spent.
        if (w == words[i])
            continue;
        words[i] = w;
        return words.join(u' ');
    }
    // Empty when no try changed a word.
    return QString();
}

// ---- Entities --------------------------------------------------------------------------------

/// A person or a company as it is, before any desk types it.
struct Entity {
    bool company = false;
    PersonName person;
    QString companyName;
    QString document;   ///< empty: none
    int city = 0;       ///< index into the cities, from 1; 0: none
    QString street;
    // House number, 1 to 3500 from settle.
    int number = 0;
    QString complement;
    // The city's cepBase times 1000 plus three random digits.
    int postalCode = 0;
    QString district;
    // Shared by a couple and their children.
    Line home;
    // Typed with or without its ninth digit, depending on mobileBeforeNinth and whether the record
    // is a duplicate.
    Line mobile;
    bool mobileBeforeNinth = false; ///< first registered when mobiles had eight digits
    Line work;
    QString email;
    /// Contacts its records carry instead of (or besides) its own: an agency's.
    Line agencyPhone;
    // Replaces the row's e-mail seven times in ten.
    QString agencyEmail;
    QString placeholder; ///< a placeholder CPF typed on its records
    QString othersDocument; ///< a husband's CPF typed on this wife's records
    // The first code is the original record that every duplicate and every negative pairs with;
    // empty when the entity got no record.
    QList<int> records;  ///< codes
};

// Built from the first given name and the last word of the last surname, without accents and in
// lower case; Typist::unique makes the result distinct.
QString emailOf(const PersonName &n, Random &r)
{
    const QString first = stripAccents(n.given.first()).toLower();
    // section(-1) drops the particle, and the apostrophe goes, so D'ÁVILA gives davila.
    QString last = stripAccents(n.surnames.last().section(u' ', -1)).toLower();
    last.remove(u'\'');
    switch (r.between(0, 5)) {
    case 0: return first + u'.' + last + u'@' + u(r.pick(Providers));
    case 1: return first + last + QString::number(r.between(1, 99)) + u'@' + u(r.pick(Providers));
    case 2: return first + u'_' + last + u'@' + u(r.pick(Providers));
    case 3: return first.left(1) + last + QString::number(r.between(60, 99)) + u'@' + u(r.pick(Providers));
    case 4: return first + QString::number(r.between(100, 9999)) + u'@' + u(r.pick(Providers));
    default: return last + u'.' + first + u'@' + u(r.pick(Providers));
    }
}

class Typist {
public:
    // Keeps its own copy of the cities; codes start at firstCode and rise by one per typed record.
    Typist(unsigned seed, const QList<City> &cities, int firstCode) : r(seed), m_cities(cities), m_next(firstCode) {}

    // Public so that TypeAsDesks draws from the same stream as the Typist.
    Random r;

    /// An e-mail address nobody else has: a mailbox belongs to one person or company.
    QString unique(QString email)
    {
        // Digits go in just before the @ until the address is free, each new one ahead of the
        // last: name@x, then name7@x, then name37@x. An address without @ is recorded as it is.
        const qsizetype at = email.indexOf(u'@');
        while (at > 0 && m_emails.contains(email))
            email.insert(at, QChar(u'0' + r.between(0, 9)));
        m_emails.insert(email);
        return email;
    }

    // City indexes count from 1, so index 0, no city, must not reach here.
    const City &city(int index) const { return m_cities.at(index - 1); }
    int anyCity() { return r.between(1, int(m_cities.size())); }
    // Redraws until the city differs from not_, unless there is only one city, which is then
    // returned.
    int otherCity(int not_) {
        int c = anyCity();
        while (c == not_ && m_cities.size() > 1)
            c = anyCity();
        return c;
    }

    /// Gives the entity a home: city, address, postal code and a home line.
    void settle(Entity &e, int cityIndex)
    {
        // Overwrites city, address and postal code; the home line is replaced only when the 45%
        // draw hits, so an entity settled again may keep the one it had.
        e.city = cityIndex;
        const City &c = city(cityIndex);
        e.street = u(r.pick(Streets));
        e.number = r.between(1, 3500);
        // Tens from 1 to 40 plus a last digit from 1 to 4: draws of 23 and 2 give AP 232.
        e.complement = r.chance(0.35) ? QStringLiteral("AP %1").arg(r.between(1, 40) * 10 + r.between(1, 4)) : QString();
        // Every postal code of a city shares its cepBase, followed by three random digits.
        e.postalCode = c.cepBase * 1000 + r.between(0, 999);
        e.district = u(r.pick(Districts));
        if (r.chance(0.45))
            e.home = newLandline(r, c.ddd);
    }

    Entity newPerson(bool female, int cityIndex = -1)
    {
        Entity e;
        // Four in a hundred get a name long enough to be cut.
        e.person = r.chance(0.04) ? longPersonName(r, female) : newPersonName(r, female);
        if (r.chance(0.72))
            e.document = newCpf(r);
        // A cityIndex of 0 or below draws a random city.
        settle(e, cityIndex > 0 ? cityIndex : anyCity());
        if (r.chance(0.85)) {
            e.mobile = newMobile(r, city(e.city).ddd);
            // Of those with a mobile, 30% were first registered before the ninth digit.
            e.mobileBeforeNinth = r.chance(0.3);
        }
        if (r.chance(0.2))
            e.work = newLandline(r, city(e.city).ddd);
        // Six in ten have an e-mail, made unique.
        if (r.chance(0.6))
            e.email = unique(emailOf(e.person, r));
        return e;
    }

    /// A record of the entity as a desk types it; the name given, or the entity's own.
    desk::Row type(const Entity &e, const QString &name, bool again)
    {
        // Turns an entity into one row; again marks a duplicate, which changes how the mobile's
        // ninth digit is typed, while every other difference of a duplicate is the caller's.
        desk::Row row;
        // Codes follow the call order, so whoever is typed first gets the lower code.
        row.code = m_next++;
        row.company = e.company;
        // Cut at 50 characters, then trimmed, so a cut that lands after a word leaves no trailing
        // blank.
        row.name = name.left(50).trimmed();
        row.duplicate = again;
        row.city = e.city;
        // No city means no address, district or postal code on the row, even when the entity has a
        // street.
        if (e.city && e.street.size()) {
            QString street = e.street;
            if (r.chance(0.3))
                street.replace(QStringLiteral("AVENIDA"), QStringLiteral("AV.")).replace(QStringLiteral("RUA "), QStringLiteral("R. "));
            // Seven in ten with a comma before the number.
            QString address = r.chance(0.7) ? QStringLiteral("%1, %2").arg(street).arg(e.number)
                                            : QStringLiteral("%1 %2").arg(street).arg(e.number);
            if (!e.complement.isEmpty() && r.chance(0.7))
                address += (r.chance(0.5) ? QStringLiteral(" ") : QStringLiteral(" - ")) + e.complement;
            row.address = address.left(50);
            row.district = e.district.left(30);
            // Fifteen in a hundred leave the postal code out as 0.
            row.postalCode = r.chance(0.85) ? e.postalCode : 0;
        }
        // The ninth digit: a mobile first registered before it was added is typed without it,
        // and with it afterwards.
        const bool ninth = e.mobileBeforeNinth ? again : true;
        row.mobile = typedLine(e.mobile, r, ninth, false);
        row.homePhone = typedLine(e.home, r, false, false);
        row.workPhone = typedLine(e.work, r, false, r.chance(0.4));
        row.email = e.email;
        if (!row.email.isEmpty() && r.chance(0.25))
            row.email = row.email.toUpper();
        row.document = e.document.isEmpty() ? QString() : typedDocument(e.document, r, false);
        // The overrides run in this order: an agency line replaces the home or the work phone at
        // even odds, and a spouse's CPF wins over a placeholder, which wins over the entity's own
        // document.
        if (!e.agencyPhone.empty())
            (r.chance(0.5) ? row.workPhone : row.homePhone) = typedLine(e.agencyPhone, r, false, r.chance(0.3));
        if (!e.agencyEmail.isEmpty() && r.chance(0.7))
            row.email = e.agencyEmail;
        if (!e.placeholder.isEmpty())
            row.document = e.placeholder;
        if (!e.othersDocument.isEmpty())
            row.document = typedDocument(e.othersDocument, r, false);
        return row;
    }

private:
    QList<City> m_cities;
    // The next code to hand out.
    int m_next;
    // Every address unique has handed out, including ones a row later replaced.
    QSet<QString> m_emails;
};

/// Which given names may be swapped for a nickname, an abbreviation and the like: the words
/// of the name with a table entry.
QString withNickname(const PersonName &n, Random &r)
{
    // Empty when the first given name has no nickname; the MARIA LUIZA and MARIA EDUARDA forms
    // replace both given names and leave any suffix out.
    const auto &table = nicknames();
    if (n.given.size() >= 2 && n.given[0] == QLatin1String("MARIA")) {
        if (n.given[1] == QLatin1String("LUIZA"))
            return (QStringList{QStringLiteral("MALU")} + n.surnames).join(u' ');
        if (n.given[1] == QLatin1String("EDUARDA"))
            return (QStringList{r.chance(0.5) ? QStringLiteral("MADU") : QStringLiteral("DUDA")} + n.surnames).join(u' ');
    }
    if (!table.contains(n.given.first()))
        return QString();
    PersonName out = n;
    // A random nickname of the first given name: JOSÉ may become ZÉ, ZECA or ZEQUINHA.
    out.given[0] = r.pickOf(table.value(n.given.first()));
    // A nickname usually stands alone: the second given name goes with it.
    if (out.given.size() > 1 && r.chance(0.6))
        out.given = QStringList{out.given.first()};
    return out.full();
}

QString withAbbreviation(const PersonName &n, Random &r)
{
    // Each word with a table entry is shortened eight times in ten: FRANCISCO to FCO., JUNIOR to
    // JR. or JR.
    QStringList words = wordsOf(n.full());
    bool changed = false;
    const auto &table = personAbbreviations();
    for (int i = 0; i < words.size(); ++i) {
        if (table.contains(words[i]) && r.chance(0.8)) {
            words[i] = r.pickOf(table.value(words[i]));
            changed = true;
        }
    }
    // Middle names as initials, particles shortened or dropped.
    for (int i = 1; i + 1 < words.size(); ++i) {
        // Middle particles: three in ten become an initial with a dot or vanish; the first and
        // last words are never touched here.
        if (isParticle(words[i])) {
            if (r.chance(0.3)) {
                words[i] = r.chance(0.5) ? words[i].left(1) + u'.' : QString();
                changed = true;
            }
            continue;
        }
        // At most one middle word becomes an initial, and only while nothing else has changed: in
        // ANA PAULA DE SOUZA LIMA a hit on PAULA gives ANA P. DE SOUZA LIMA.
        if (!changed && r.chance(0.5) && !words[i].endsWith(u'.')) {
            words[i] = words[i].left(1) + u'.';
            changed = true;
        }
    }
    // Vanished particles leave empty words, removed before joining; an empty result means nothing
    // changed.
    words.removeAll(QString());
    return changed ? words.join(u' ') : QString();
}

/// The name cut at the column's width, against the same name abbreviated so that it fits.
QString abbreviatedToFit(const PersonName &n)
{
    // Middle words become initials from the left, then middle particles go, each step only while
    // the joined name still passes 50 characters; the first and last words stay whole, so the
    // result may still pass 50, and type then cuts it.
    QStringList words = wordsOf(n.full());
    for (int i = 1; i + 1 < words.size() && words.join(u' ').size() > 50; ++i)
        if (!isParticle(words[i]))
            words[i] = words[i].left(1) + u'.';
    for (int i = 1; i + 1 < words.size() && words.join(u' ').size() > 50; ++i)
        if (isParticle(words[i]))
            words[i].clear();
    words.removeAll(QString());
    return words.join(u' ');
}

/// A first or a last name more or less.
QString withNameMoreOrLess(const PersonName &n, Random &r)
{
    // Empty when the chosen change does not apply, such as leaving out the only given name; a
    // suffix blocks both changes at the end of the surnames.
    PersonName out = n;
    switch (r.between(0, 3)) {
    case 0: // the first name left out: a person who goes by the second
        if (out.given.size() < 2)
            return QString();
        out.given.removeFirst();
        break;
    case 1: // the last surname left out
        if (out.surnames.size() < 2 || !out.suffix.isEmpty())
            return QString();
        out.surnames.removeLast();
        break;
    case 2: // a surname added (a married name)
        if (!out.suffix.isEmpty())
            return QString();
        out.surnames << surname(r);
        break;
    default: // a middle name added or left out
        // Leaves out the last given name when there are two or more, else the first surname; one
        // given name with one surname has nothing to lose.
        if (out.given.size() >= 2)
            out.given.removeLast();
        else if (out.surnames.size() >= 2)
            out.surnames.removeFirst();
        else
            return QString();
        break;
    }
    return out.full();
}

QString withWordsRunTogether(const PersonName &n, Random &r)
{
    // Joins a middle word with the next one when it is a particle or a given name of at most six
    // letters; given names come first in full(), so an index below given.size() is a given name.
    // MARIA DA SILVA LIMA may become MARIA DASILVA LIMA.
    QStringList words = wordsOf(n.full());
    QList<int> at;
    for (int i = 1; i + 1 < words.size(); ++i)
        if (isParticle(words[i]) || (i < int(n.given.size()) && words[i].size() <= 6))
            at << i;
    if (at.isEmpty())
        return QString();
    const int i = at.at(r.between(0, int(at.size()) - 1));
    words[i] += words[i + 1];
    words.removeAt(i + 1);
    return words.join(u' ');
}

QString withSurnameFirst(const PersonName &n, Random &r)
{
    // Empty with a suffix or without surnames.
    if (n.surnames.isEmpty() || !n.suffix.isEmpty())
        return QString();
    const QString last = n.surnames.last().section(u' ', -1);
    QStringList rest = n.given;
    for (int i = 0; i + 1 < n.surnames.size(); ++i)
        rest << n.surnames[i];
    // The last word of the last surname goes first, its particle dropped, and the other surnames
    // follow the given names: JOÃO with DE SOUZA and DA SILVA gives SILVA, JOÃO DE SOUZA, with the
    // comma seven times in ten.
    return last + (r.chance(0.7) ? QStringLiteral(", ") : QStringLiteral(" ")) + rest.join(u' ');
}

QString companyVariant(const QString &name, Random &r, bool descriptive)
{
    // descriptive selects between two kinds of change; in either, the first word stays.
    QStringList words = wordsOf(name);
    if (descriptive) {
        // A descriptive word more or less.
        QList<int> removable;
        for (int i = 1; i < words.size(); ++i)
            for (const char *d : DescriptiveWords)
                if (words[i] == u(d))
                    removable << i;
        if (!removable.isEmpty() && r.chance(0.5)) {
            words.removeAt(removable.at(r.between(0, int(removable.size()) - 1)));
        } else {
            // A new descriptive word goes before a final LTDA or S/A, else at the end: SOL TURISMO
            // LTDA may become SOL LTDA or SOL TURISMO SERVIÇOS LTDA.
            const int at = words.last() == QLatin1String("LTDA") || words.last() == QLatin1String("S/A") ? int(words.size()) - 1
                                                                                                         : int(words.size());
            words.insert(at, u(r.pick(DescriptiveWords)));
        }
        return words.join(u' ');
    }
    const auto &forms = companyForms();
    bool changed = false;
    // Each known word changes seven times in ten: SILVA & SOUZA LTDA may become SILVA E SOUZA
    // LIMITADA.
    for (int i = 0; i < words.size(); ++i)
        if (forms.contains(words[i]) && r.chance(0.7)) {
            words[i] = r.pickOf(forms.value(words[i]));
            changed = true;
        }
    // With no form changed, a final LTDA or S/A is dropped; only when there is none either is the
    // result empty.
    if (!changed && (words.last() == QLatin1String("LTDA") || words.last() == QLatin1String("S/A"))) {
        words.removeLast();
        changed = true;
    }
    return changed ? words.join(u' ') : QString();
}

} // namespace

// Labels a duplicate's pair may carry, joined by + when several apply, in the order typeAgain adds
// them.
QStringList VariationKinds()
{
    return {QStringLiteral("acentos"),      QStringLiteral("nono-digito"),  QStringLiteral("abreviacao"),
            QStringLiteral("apelido"),      QStringLiteral("nome-cortado"), QStringLiteral("nome-a-mais"),
            QStringLiteral("uma-letra"),    QStringLiteral("emendadas"),    QStringLiteral("ordem"),
            QStringLiteral("digitacao"),    QStringLiteral("sem-cidade"),   QStringLiteral("forma-empresa"),
            QStringLiteral("palavra-descritiva")};
}

// Labels of pairs that look alike yet are two people or two companies; each group TypeAsDesks
// builds uses one.
QStringList HardNegativeKinds()
{
    return {QStringLiteral("homonimo-outra-cidade"), QStringLiteral("homonimo-mesma-cidade"),
            QStringLiteral("homonimo-sem-cidade"),   QStringLiteral("pai-e-filho"),
            QStringLiteral("conjuges"),              QStringLiteral("gemeos"),
            QStringLiteral("irmaos"),                QStringLiteral("mae-e-filha"),
            QStringLiteral("agencia"),               QStringLiteral("cpf-generico"),
            QStringLiteral("cpf-do-conjuge"),        QStringLiteral("filial"),
            QStringLiteral("homonimo-empresa")};
}

// persons and companies are the numbers of rows wanted of each; pairs refer to row codes, never to
// entity indexes.
Result TypeAsDesks(int persons, int companies, unsigned seed, const QList<City> &cities, int firstCode)
{
    Result result;
    Typist t(seed, cities, firstCode);
    Random &r = t.r;
    std::vector<Entity> entities;
    // Two entity indexes that must stay apart, resolved to their first records' codes at the end.
    struct Negative {
        std::size_t a;
        std::size_t b;
        QString kind;
    };
    QList<Negative> negatives;
    // Group counts are given for 4000 persons and scale with persons: at 2000, times(45) is
    // lround(22.5) = 23 and times(110) is 55; a negative result becomes 0.
    const double scale = persons / 4000.0;
    const auto times = [&](double atFourThousand) { return std::max(0, int(std::lround(atFourThousand * scale))); };

    // ---- Persons that look alike without being one ----
    // Namesakes: a common name in other cities, in one city, and one without a city.
    static const char *const CommonNames[][3] = {
        {"MARIA", "DA SILVA", "F"},           {"JOSÉ", "DOS SANTOS", "M"},       {"ANA PAULA", "DE SOUZA", "F"},
        {"JOÃO", "DA SILVA", "M"},            {"ANTÔNIO", "PEREIRA", "M"},       {"FRANCISCO", "DE OLIVEIRA", "M"},
        {"CARLOS HENRIQUE", "ALMEIDA", "M"},  {"MARIA APARECIDA", "DOS SANTOS", "F"}, {"PAULO ROBERTO", "LIMA", "M"},
        {"ANA MARIA", "FERREIRA", "F"},       {"LUCAS", "RODRIGUES", "M"},       {"PEDRO HENRIQUE", "COSTA", "M"},
        {"MARCOS ANTÔNIO", "SOUZA", "M"},     {"JULIANA", "ALVES", "F"},         {"FERNANDA", "GOMES", "F"},
        {"LUIZ CARLOS", "RIBEIRO", "M"},      {"JOSÉ CARLOS", "MARTINS", "M"},   {"ADRIANA", "CARVALHO", "F"},
        {"RAFAEL", "BARBOSA", "M"},
    };
    // Each holder is a full random person, with its own CPF, contacts and city, that then takes
    // the fixed common name, so only the name matches.
    for (int i = 0; i < times(45); ++i) {
        const auto &common = CommonNames[r.between(0, int(std::size(CommonNames)) - 1)];
        PersonName name;
        name.given = u(common[0]).split(u' ');
        name.surnames = QStringList{u(common[1])};
        name.female = common[2][0] == 'F';
        // Two holders, or three in three cases out of ten.
        const int holders = r.chance(0.3) ? 3 : 2;
        // For kinds 6 and 7 the second holder shares the first's city; every other holder that
        // drew the first's city moves elsewhere.
        const int kind = r.between(0, 9); // 0..5 other cities, 6..7 one city, 8..9 one without a city
        const std::size_t first = entities.size();
        int firstCity = 0;
        for (int h = 0; h < holders; ++h) {
            Entity e = t.newPerson(name.female);
            e.person = name;
            if (h == 0)
                firstCity = e.city;
            else if (kind >= 6 && kind <= 7 && h == 1)
                t.settle(e, firstCity);
            else if (e.city == firstCity)
                t.settle(e, t.otherCity(firstCity));
            // For kinds 8 and 9 the last holder loses the city, so type writes no address for it.
            if (kind >= 8 && h == holders - 1)
                e.city = 0;
            entities.push_back(e);
        }
        const QString label = kind <= 5 ? QStringLiteral("homonimo-outra-cidade")
                              : kind <= 7 ? QStringLiteral("homonimo-mesma-cidade")
                                          : QStringLiteral("homonimo-sem-cidade");
        // Every pair within the group becomes a negative with the group's label: three holders
        // give three pairs.
        for (std::size_t a = first; a < entities.size(); ++a)
            for (std::size_t b = a + 1; b < entities.size(); ++b)
                negatives.append({a, b, label});
    }

    // Households: a couple sharing a home line, an address and now and then an e-mail, with
    // children: a son named after his father, twins, siblings, a daughter named like her mother.
    for (int i = 0; i < times(110); ++i) {
        // The wife lives in his city and takes his address, so the couple's records share street,
        // number, complement, postal code and district.
        Entity husband = t.newPerson(false);
        Entity wife = t.newPerson(true, husband.city);
        wife.street = husband.street;
        wife.number = husband.number;
        wife.complement = husband.complement;
        wife.postalCode = husband.postalCode;
        wife.district = husband.district;
        // A home line is created when he has none, so the couple always shares one.
        if (husband.home.empty())
            husband.home = newLandline(r, t.city(husband.city).ddd);
        wife.home = husband.home;
        // She took his last surname.
        if (r.chance(0.6) && !husband.person.surnames.isEmpty())
            wife.person.surnames.append(husband.person.surnames.last());
        if (r.chance(0.45)) {
            // A family mailbox, familia., then the accent-free surname, at a provider; made
            // unique, so two families of one surname get different ones.
            const QString family = t.unique(QStringLiteral("familia.%1@%2")
                                       .arg(stripAccents(husband.person.surnames.last().section(u' ', -1)).toLower().remove(u'\''),
                                            u(r.pick(Providers))));
            husband.email = family;
            wife.email = family;
        }
        // h is the husband's index and h + 1 the wife's, for the pairs below.
        const std::size_t h = entities.size();
        entities.push_back(husband);
        entities.push_back(wife);
        negatives.append({h, h + 1, QStringLiteral("conjuges")});
        // The husband must have a CPF for her records to carry; it is set on the stored entity,
        // since the vector holds its own copy.
        if (husband.document.isEmpty())
            entities[h].document = newCpf(r);
        // Now and then the desk typed his CPF on her record.
        if (r.chance(0.2)) {
            // Her records then show his CPF, since type lets othersDocument override hers, and the
            // same pair gets a second negative.
            entities[h + 1].othersDocument = entities[h].document;
            negatives.append({h, h + 1, QStringLiteral("cpf-do-conjuge")});
        }

        // Parents give their children names of their own: no two people of a home bear one name.
        QSet<QString> names{stripAccents(husband.person.full()), stripAccents(wife.person.full())};
        // Only one son per household gets the father's name with a suffix.
        bool namedAfterFather = false;
        // Each child shares the father's city, address and home line; the name is made unique in
        // the home first, and the new entity's index is returned for pairing.
        const auto child = [&](PersonName name) {
            // Up to 20 redraws of the given names while the accent-free full name matches someone
            // in the home; after that the name is kept even when it still does.
            for (int attempt = 0; attempt < 20 && names.contains(stripAccents(name.full())); ++attempt)
                name.given = givenName(r, name.female, r.chance(0.3)).split(u' ');
            names.insert(stripAccents(name.full()));
            Entity c = t.newPerson(name.female, husband.city);
            c.person = name;
            c.street = husband.street;
            c.number = husband.number;
            c.complement = husband.complement;
            c.postalCode = husband.postalCode;
            c.district = husband.district;
            c.home = husband.home;
            // Half the children lose the CPF newPerson may have drawn.
            if (r.chance(0.5))
                c.document.clear(); // a minor, often without a CPF
            entities.push_back(c);
            return entities.size() - 1;
        };
        // Zero to three children, each of the five kinds below at equal odds.
        const int children = r.between(0, 3);
        // The wife's first surname and the husband's last, repeats removed, so when they are the
        // same the child bears one surname.
        const auto surnamesOf = [&] {
            QStringList s;
            if (!wife.person.surnames.isEmpty())
                s << wife.person.surnames.first();
            s << husband.person.surnames.last();
            s.removeDuplicates();
            return s;
        };
        for (int c = 0; c < children; ++c) {
            switch (r.between(0, 4)) {
            case 0: { // a son named after his father
                PersonName son = husband.person;
                static const char *const suffixes[] = {"JUNIOR", "FILHO", "NETO", "SOBRINHO"};
                // Eight in ten, while no son bears the father's name yet, the suffix is added;
                // otherwise the son gets a common male given name and keeps his father's surnames,
                // still paired as father and son.
                if (r.chance(0.8) && !namedAfterFather) {
                    son.suffix = u(r.pick(suffixes));
                    namedAfterFather = true;
                } else {
                    son.given = QStringList{u(r.common(MaleNames))};
                }
                negatives.append({h, child(son), QStringLiteral("pai-e-filho")});
                break;
            }
            case 1: { // twins
                const auto &pair = TwinNames[r.between(0, int(std::size(TwinNames)) - 1)];
                PersonName a;
                a.given = u(pair[0]).split(u' ');
                a.surnames = surnamesOf();
                // Gender is read from the first given name, ending in A or being MARIA: GABRIEL
                // and GABRIELA give a boy and a girl, CAIO and CAUÃ two boys.
                a.female = a.given.first().endsWith(u'A') || a.given.first() == QLatin1String("MARIA");
                PersonName b = a;
                b.given = u(pair[1]).split(u' ');
                b.female = b.given.first().endsWith(u'A') || b.given.first() == QLatin1String("MARIA");
                const std::size_t x = child(a);
                const std::size_t y = child(b);
                negatives.append({x, y, QStringLiteral("gemeos")});
                break;
            }
            case 2: { // siblings, now and then with the same given names in another order
                PersonName a = newPersonName(r, r.chance(0.5));
                a.surnames = surnamesOf();
                PersonName b = newPersonName(r, r.chance(0.5));
                b.surnames = a.surnames;
                // A quarter of sibling pairs become JOSÉ MARIA and MARIA JOSÉ, the same words in
                // another order.
                if (r.chance(0.25)) {
                    a.given = QStringList{QStringLiteral("JOSÉ"), QStringLiteral("MARIA")};
                    a.female = false;
                    b.given = QStringList{QStringLiteral("MARIA"), QStringLiteral("JOSÉ")};
                    b.female = true;
                }
                const std::size_t x = child(a);
                const std::size_t y = child(b);
                negatives.append({x, y, QStringLiteral("irmaos")});
                break;
            }
            case 3: { // a daughter named like her mother
                PersonName d = wife.person;
                // The mother's first given name plus a second, drawn until the daughter's given
                // names differ from the mother's and do not repeat a word: a mother ANA may have a
                // daughter ANA CLARA.
                do
                    d.given = QStringList{wife.person.given.first(), u(r.pick(FemaleSeconds))};
                while (d.given.join(u' ') == wife.person.given.join(u' ') || d.given[1] == d.given[0]);
                negatives.append({h + 1, child(d), QStringLiteral("mae-e-filha")});
                break;
            }
            // A child with no pair of its own; its name still joins the home's set.
            default: {
                PersonName k = newPersonName(r, r.chance(0.5));
                k.surnames = surnamesOf();
                child(k);
                break;
            }
            }
        }
    }

    // Guests booked through travel agencies: the agency's phone and e-mail on their records.
    const int agencies = times(8);
    // Guests live anywhere; only the agency's line, with the agency's area code, and six times in
    // ten its mailbox sit on their records.
    for (int a = 0; a < agencies; ++a) {
        const int city = t.anyCity();
        const Line phone = newLandline(r, t.city(city).ddd);
        const QString email = QStringLiteral("reservas@%1turismo.com.br").arg(stripAccents(u(r.pick(FantasyWords))).toLower().remove(u' '));
        const std::size_t first = entities.size();
        const int guests = r.between(4, 18);
        for (int g = 0; g < guests; ++g) {
            Entity e = t.newPerson(r.chance(0.5));
            e.agencyPhone = phone;
            if (r.chance(0.6))
                e.agencyEmail = email;
            entities.push_back(e);
        }
        // Each guest is paired with the next three of the same agency: five guests give 9 pairs.
        for (std::size_t x = first; x < entities.size(); ++x)
            for (std::size_t y = x + 1; y < entities.size() && y < x + 4; ++y)
                negatives.append({x, y, QStringLiteral("agencia")});
    }

    // Placeholder CPFs typed on strangers.
    for (const char *placeholder : PlaceholderCpfs) {
        // Each placeholder CPF goes on the records of several strangers, and every pair of them is
        // a negative.
        const std::size_t first = entities.size();
        // A draw of 3 to 7 scaled like the groups above, never below 2: at 2000 persons a draw of
        // 3 gives lround(1.5) = 2.
        const int holders = std::max(2, times(r.between(3, 7)));
        for (int g = 0; g < holders; ++g) {
            Entity e = t.newPerson(r.chance(0.5));
            e.placeholder = u(placeholder);
            entities.push_back(e);
        }
        for (std::size_t x = first; x < entities.size(); ++x)
            for (std::size_t y = x + 1; y < entities.size(); ++y)
                negatives.append({x, y, QStringLiteral("cpf-generico")});
    }

    // Everybody else.
    const std::size_t personEntities = std::size_t(std::max(0, int(std::lround(persons / 1.15))));
    // Random persons fill up to persons / 1.15 entities, 3478 for 4000, leaving the remaining
    // person rows to duplicates; when the groups above already reach that number, none is added.
    while (entities.size() < personEntities)
        entities.push_back(t.newPerson(r.chance(0.5)));

    // ---- Companies ----
    const std::size_t companyStart = entities.size();
    // Every company gets a work line, a mobile three times in ten, a CNPJ 95 times in 100 from the
    // given root and branch, and a contato@ mailbox made unique.
    const auto newCompany = [&](const QString &name, int city, const std::vector<int> &root, int branch) {
        Entity e;
        e.company = true;
        e.companyName = name;
        t.settle(e, city);
        e.work = newLandline(r, t.city(city).ddd);
        if (r.chance(0.3))
            e.mobile = newMobile(r, t.city(city).ddd);
        if (r.chance(0.95))
            e.document = cnpjOf(root, branch);
        // The domain keeps only the letters a to z of the accent-free, lower-case name, at most 24
        // of them: HOTEL SOL gives hotelsol.
        QString domain = stripAccents(name).toLower();
        domain.remove(QRegularExpression(QStringLiteral("[^a-z]")));
        e.email = t.unique(QStringLiteral("contato@%1.com.br").arg(domain.left(24)));
        return e;
    };
    const auto newRoot = [&] {
        // A fresh eight-digit CNPJ root on each call.
        std::vector<int> root;
        for (int i = 0; i < 8; ++i)
            root.push_back(r.between(0, 9));
        return root;
    };
    // Fills a pattern with two surnames drawn independently, which can be the same one, and a
    // fantasy word.
    const auto companyName = [&] {
        QString name = u(r.pick(CompanyPatterns));
        name.replace(QStringLiteral("%1"), u(r.common(Surnames)));
        name.replace(QStringLiteral("%2"), u(r.common(Surnames)));
        name.replace(QStringLiteral("%3"), u(r.pick(FantasyWords)));
        return name;
    };
    // Companies fill up to companies / 1.15 entities, 348 for 400, leaving the remaining company
    // rows to duplicates.
    const std::size_t companyEntities = std::size_t(std::max(0, int(std::lround(companies / 1.15))));
    // Branches: one company in two cities, one CNPJ root; and namesakes of other companies.
    for (int i = 0; i < std::max(0, int(std::lround(companies / 400.0 * 15))); ++i) {
        // Fifteen pairs per 400 companies: a head office as branch 1 and a branch as branch 2,
        // with one name and one CNPJ root.
        const QString name = companyName();
        const std::vector<int> root = newRoot();
        const int city = t.anyCity();
        Entity head = newCompany(name, city, root, 1);
        // The branch sits in another city eight times in ten, else in the head office's.
        Entity branch = newCompany(name, r.chance(0.8) ? t.otherCity(city) : city, root, 2);
        // Four in ten branches use the head office's mailbox; the address unique drew for the
        // branch stays taken.
        if (r.chance(0.4))
            branch.email = head.email;
        const std::size_t x = entities.size();
        entities.push_back(head);
        entities.push_back(branch);
        negatives.append({x, x + 1, QStringLiteral("filial")});
    }
    // Ten hotel or inn namesakes per 400 companies: one name, unrelated CNPJ roots, different
    // cities.
    for (int i = 0; i < std::max(0, int(std::lround(companies / 400.0 * 10))); ++i) {
        const QString name = r.chance(0.5) ? QStringLiteral("HOTEL %1").arg(u(r.pick(FantasyWords)))
                                           : QStringLiteral("POUSADA %1").arg(u(r.pick(FantasyWords)));
        const std::size_t x = entities.size();
        const int city = t.anyCity();
        entities.push_back(newCompany(name, city, newRoot(), 1));
        entities.push_back(newCompany(name, t.otherCity(city), newRoot(), 1));
        negatives.append({x, x + 1, QStringLiteral("homonimo-empresa")});
    }
    // Random companies fill the rest, each a head office with its own root.
    while (entities.size() - companyStart < companyEntities)
        entities.push_back(newCompany(companyName(), t.anyCity(), newRoot(), 1));

    // ---- Records: each entity typed once, an eighth of them again ----
    std::vector<std::size_t> order(entities.size());
    // Indexes below companyStart are persons; the two shuffles use engines of their own, seeded
    // from seed, so they take no draws from r.
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Persons first (their codes come first), each kind in a shuffled order.
    std::shuffle(order.begin(), order.begin() + long(companyStart), std::mt19937(seed + 1));
    std::shuffle(order.begin() + long(companyStart), order.end(), std::mt19937(seed + 2));
    const std::size_t wantedPersons = std::size_t(std::max(0, persons));
    const std::size_t wantedCompanies = std::size_t(std::max(0, companies));
    std::size_t personRecords = 0;
    std::size_t companyRecords = 0;
    // One record per entity in shuffled order; codes rise in this order, so every first person
    // record precedes every first company record.
    for (std::size_t k : order) {
        Entity &e = entities[k];
        // Entities beyond the rows wanted get no record; the duplicate passes skip them and their
        // negatives are dropped.
        if (e.company ? companyRecords >= wantedCompanies : personRecords >= wantedPersons)
            continue;
        // Accents kept on 65% of first records; a duplicate keeps them at even odds.
        const bool accents = r.chance(0.65);
        const QString name = e.company ? e.companyName : e.person.full();
        const desk::Row row = t.type(e, deskName(name, r, accents), false);
        e.records << row.code;
        result.rows.push_back(row);
        (e.company ? companyRecords : personRecords) += 1;
    }

    // Duplicates: typed again later, as another desk types it.
    std::vector<desk::Row> duplicates;
    // Types an entity again as a duplicate and records its pair with the first record, labelled
    // with every variation applied.
    const auto typeAgain = [&](Entity &e) {
        QStringList kinds;
        QString name = e.company ? e.companyName : e.person.full();
        bool needsIdentity = false;
        // Companies: 0 to 39 a legal form shortened or expanded, 40 to 64 a descriptive word more
        // or less, 65 to 79 a slip, 80 to 99 no name change.
        const int choice = r.between(0, 99);
        QString varied;
        if (e.company) {
            if (choice < 40) {
                varied = companyVariant(name, r, false);
                kinds << QStringLiteral("forma-empresa");
            } else if (choice < 65) {
                varied = companyVariant(name, r, true);
                kinds << QStringLiteral("palavra-descritiva");
                needsIdentity = true;
            } else if (choice < 80) {
                varied = slip(name, r);
                kinds << QStringLiteral("digitacao");
            }
        } else {
            const PersonName &n = e.person;
            // Persons: 0 to 11 abbreviation, 12 to 21 nickname, 22 to 33 a name more or less, 34
            // to 43 one letter, 44 to 49 words run together, 50 to 55 surname first, 56 to 69 a
            // slip, 70 to 99 no name change.
            if (choice < 12) {
                varied = withAbbreviation(n, r);
                kinds << QStringLiteral("abreviacao");
            } else if (choice < 22) {
                varied = withNickname(n, r);
                kinds << QStringLiteral("apelido");
            } else if (choice < 34) {
                varied = withNameMoreOrLess(n, r);
                kinds << QStringLiteral("nome-a-mais");
                needsIdentity = true;
            } else if (choice < 44) {
                varied = oneLetter(n.full(), r);
                kinds << QStringLiteral("uma-letra");
                needsIdentity = true;
            } else if (choice < 50) {
                varied = withWordsRunTogether(n, r);
                kinds << QStringLiteral("emendadas");
            } else if (choice < 56) {
                varied = withSurnameFirst(n, r);
                kinds << QStringLiteral("ordem");
            } else if (choice < 70) {
                varied = slip(n.full(), r);
                kinds << QStringLiteral("digitacao");
            }
            if (n.full().size() > 50) {
                // A long name: the first record holds it cut at the column's width, this one
                // abbreviated to fit.
                varied = abbreviatedToFit(n);
                // This applies whatever band was drawn, so every long name's duplicate carries
                // this label alone.
                kinds = QStringList{QStringLiteral("nome-cortado")};
                needsIdentity = false;
            }
        }
        // An empty variation, from a band without one or a change that did not apply, keeps the
        // name and the label acentos alone; deskName may still vary accents, case and blanks.
        if (varied.isEmpty()) {
            kinds = QStringList{QStringLiteral("acentos")};
        } else {
            name = varied;
            // Now and then a second slip on top of the first.
            if (r.chance(0.2)) {
                // A second slip is applied only when the first change was not already a slip.
                const QString again = slip(name, r);
                if (!again.isEmpty() && !kinds.contains(QStringLiteral("digitacao"))) {
                    name = again;
                    kinds << QStringLiteral("digitacao");
                }
            }
        }
        // Accents kept at even odds, so they may differ from the first record's.
        desk::Row row = t.type(e, deskName(name, r, r.chance(0.5)), true);
        // What this desk asked for and kept: not every field every time.
        const bool keepDocument = !e.document.isEmpty() && r.chance(0.5);
        // Half the duplicates of an entity with its own document keep it, six in a hundred of
        // those with one wrong digit; otherwise the row has none, unless a placeholder or a
        // spouse's CPF was typed in.
        if (!keepDocument)
            row.document = e.placeholder.isEmpty() && e.othersDocument.isEmpty() ? QString() : row.document;
        else if (r.chance(0.06))
            row.document = typedDocument(e.document, r, true);
        // Each contact then drops out at its own odds: e-mail 35%, home 40%, work 50%, mobile 25%,
        // address with postal code 30%; before that, one kept mobile in ten is replaced by a new
        // one, with area 11 when the entity has no city.
        if (r.chance(0.35))
            row.email.clear();
        // Years later: another mobile, another e-mail.
        if (!row.mobile.isEmpty() && r.chance(0.1))
            row.mobile = typedLine(newMobile(r, e.city ? t.city(e.city).ddd : 11), r, true, false);
        // Only persons change e-mail, 8 in 100, through unique, so the new address belongs to
        // nobody else.
        if (!row.email.isEmpty() && !e.company && r.chance(0.08))
            row.email = t.unique(emailOf(e.person, r));
        if (r.chance(0.4))
            row.homePhone.clear();
        if (r.chance(0.5))
            row.workPhone.clear();
        if (r.chance(0.25))
            row.mobile.clear();
        if (r.chance(0.3)) {
            row.address.clear();
            row.postalCode = 0;
        }
        // Something personal must be there when the name alone would not say it.
        if (needsIdentity && row.document.isEmpty() && row.email.isEmpty() && row.mobile.isEmpty()) {
            // Fallback order: the entity's own mobile with its ninth digit, its document, its
            // e-mail, its work line; an entity with none of them stays without.
            if (!e.mobile.empty())
                row.mobile = typedLine(e.mobile, r, true, false);
            else if (!e.document.isEmpty())
                row.document = typedDocument(e.document, r, false);
            else if (!e.email.isEmpty())
                row.email = e.email;
            else if (!e.work.empty())
                row.workPhone = typedLine(e.work, r, false, false);
        }
        // nono-digito is added only when the mobile is the sole personal field left, on an entity
        // first registered before the ninth digit.
        if (e.mobileBeforeNinth && !row.mobile.isEmpty() && row.document.isEmpty() && row.email.isEmpty())
            kinds << QStringLiteral("nono-digito");
        // Seven in a hundred lose the city, labelled sem-cidade; three more move to another city,
        // without a label, when the entity has one.
        const int c = r.between(0, 99);
        if (c < 7) {
            row.city = 0;
            kinds << QStringLiteral("sem-cidade");
        } else if (c < 10 && e.city) {
            row.city = t.otherCity(e.city); // moved
        }
        row.name = row.name.left(50).trimmed();
        duplicates.push_back(row);
        // Always paired with the entity's first record, never with an earlier duplicate; labels
        // join with +, as in uma-letra+digitacao+sem-cidade.
        result.pairs.append({row.code, e.records.first(), true, kinds.join(u'+')});
        e.records << row.code;
    };
    // Codes of the duplicates follow the first records: persons' then companies' would mix the
    // kinds, so the duplicates take codes after all first records.
    std::size_t personDuplicates = 0;
    std::size_t companyDuplicates = 0;
    // Duplicates take what first records left of the rows wanted: with 4000 persons and 3478
    // person entities typed once, 522; the first-record loop never passes the wanted count, so
    // this never goes below zero.
    const std::size_t maxPersonDuplicates = wantedPersons - personRecords;
    const std::size_t maxCompanyDuplicates = wantedCompanies - companyRecords;
    for (std::size_t k : order) {
        Entity &e = entities[k];
        if (e.records.isEmpty())
            continue;
        std::size_t &made = e.company ? companyDuplicates : personDuplicates;
        const std::size_t room = e.company ? maxCompanyDuplicates : maxPersonDuplicates;
        // First pass: 13% of typed entities get duplicates, 15% of those two, up to the room left.
        int count = r.chance(0.13) ? (r.chance(0.15) ? 2 : 1) : 0;
        while (count-- > 0 && made < room) {
            typeAgain(e);
            ++made;
        }
    }
    // Fill what is left with more duplicates of anyone.
    for (std::size_t k = 0; personDuplicates < maxPersonDuplicates || companyDuplicates < maxCompanyDuplicates; ++k) {
        // Second pass: cycles through the order, 10% per visit, until both rooms are full;
        // entities without a record are skipped.
        Entity &e = entities[order[k % order.size()]];
        if (e.records.isEmpty())
            continue;
        std::size_t &made = e.company ? companyDuplicates : personDuplicates;
        const std::size_t room = e.company ? maxCompanyDuplicates : maxPersonDuplicates;
        if (made < room && r.chance(0.1)) {
            typeAgain(e);
            ++made;
        }
    }
    // Duplicates follow the first records and already hold higher codes; the sort keeps the rows
    // in code order.
    result.rows.insert(result.rows.end(), duplicates.begin(), duplicates.end());
    std::sort(result.rows.begin(), result.rows.end(), [](const desk::Row &a, const desk::Row &b) { return a.code < b.code; });

    // Negatives are resolved to the first records' codes; a pair whose entity got no record is
    // dropped.
    for (const Negative &n : negatives) {
        const Entity &a = entities[n.a];
        const Entity &b = entities[n.b];
        if (a.records.isEmpty() || b.records.isEmpty())
            continue;
        result.pairs.append({a.records.first(), b.records.first(), false, n.kind});
    }
    return result;
}

} // namespace hostdb::desk
