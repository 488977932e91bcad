/*
 * Word lists the name comparison consults: given names with their gender, nicknames with the names
 * they stand for, the abbreviations typed for persons and for companies, and small sets of
 * particles, company forms, titles and generational suffixes. Every lookup compares the word
 * exactly as given, so callers pass words already folded (upper case, without accents), as the
 * lists hold them. The gender and nickname tables become hash maps on their first lookup and live
 * for the rest of the program; abbreviations and the small sets are scanned in order. A word not
 * listed gives Gender::Unknown, an empty view or an empty list.
 */
#include "engine/candidates/NameLists.h"

#include <algorithm>
#include <unordered_map>

namespace names {

namespace {

// Common given names of Brazilian guests, folded. They serve two ends: a letter changed in one of
// them that makes another of them (MARIA and MARINA, JOSE and JOSUE) is two people, not a slip;
// and the gender of a first name keeps a man and a woman (twins, siblings, spouses sharing a
// phone) out of one group.
constexpr std::string_view MaleNames[] = {
    "ABEL", "ABRAAO", "ADALBERTO", "ADEMIR", "ADILSON", "ADRIANO", "AFONSO", "AGNALDO", "AILTON", "ALAN",
    "ALBERTO", "ALCIDES", "ALEX", "ALEXANDRE", "ALFREDO", "ALISSON", "ALLAN", "ALMIR", "ALTAIR", "ALVARO",
    "AMARO", "ANDERSON", "ANDRE", "ANGELO", "ANTONIO", "ARI", "ARLINDO", "ARMANDO", "ARNALDO", "ARTHUR",
    "ARTUR", "AUGUSTO", "BENEDITO", "BENJAMIN", "BERNARDO", "BRAS", "BRAZ", "BRUNO", "CAIO", "CAMILO",
    "CARLOS", "CASSIO", "CAUA", "CELSO", "CESAR", "CICERO", "CLAUDIO", "CLEBER", "CLOVIS", "CRISTIANO",
    "DANIEL", "DANILO", "DARIO", "DAVI", "DAVID", "DENIS", "DIEGO", "DIOGO", "DOMINGOS", "DOUGLAS",
    "EDGAR", "EDILSON", "EDIVALDO", "EDMILSON", "EDMUNDO", "EDSON", "EDUARDO", "ELIAS", "ELIEZER", "EMANUEL",
    "EMERSON", "ENZO", "ERIC", "ERICK", "ERNESTO", "EUGENIO", "EVANDRO", "EVERTON", "FABIANO", "FABIO",
    "FABRICIO", "FELIPE", "FELIX", "FERNANDO", "FILIPE", "FLAVIO", "FRANCISCO", "GABRIEL", "GERALDO", "GERSON",
    "GILBERTO", "GILSON", "GIOVANI", "GUILHERME", "GUSTAVO", "HEITOR", "HELIO", "HENRIQUE", "HORACIO", "HUGO",
    "HUMBERTO", "IGOR", "ISAAC", "ISAIAS", "IVAN", "JACKSON", "JAIME", "JAIR", "JEFERSON", "JEFFERSON",
    "JOAO", "JOAQUIM", "JOEL", "JONAS", "JONATHAN", "JORGE", "JOSE", "JOSIAS", "JOSUE", "JULIANO",
    "JULIO", "KAIQUE", "KAUA", "KAUAN", "LAERCIO", "LAURO", "LEANDRO", "LEONARDO", "LEONEL", "LEVI",
    "LORENZO", "LUAN", "LUCAS", "LUCIANO", "LUIS", "LUIZ", "MANOEL", "MANUEL", "MARCELO", "MARCIO",
    "MARCO", "MARCOS", "MARIO", "MATEUS", "MATHEUS", "MAURICIO", "MAURO", "MIGUEL", "MILTON", "MOISES",
    "MURILO", "NATAN", "NATHAN", "NELSON", "NICOLAS", "NILSON", "NILTON", "OSCAR", "OSVALDO", "OSWALDO",
    "OTAVIO", "PATRICK", "PAULO", "PEDRO", "RAFAEL", "RAIMUNDO", "RAUL", "REGINALDO", "REINALDO", "RENAN",
    "RENATO", "RICARDO", "ROBERTO", "ROBSON", "RODRIGO", "ROGERIO", "ROMEU", "RONALDO", "RUBENS", "RYAN",
    "SAMUEL", "SAULO", "SEBASTIAO", "SERGIO", "SIDNEY", "SILVIO", "TADEU", "THIAGO", "TIAGO", "TOMAS",
    "ULISSES", "VAGNER", "VALDIR", "VALTER", "VANDERLEI", "VICENTE", "VICTOR", "VINICIUS", "VITOR", "WAGNER",
    "WALTER", "WASHINGTON", "WELLINGTON", "WESLEY", "WILLIAM", "WILSON", "YURI",
};

// Entries are matched whole, so ANDREA here and ANDRE among the male names stay two distinct
// words; see givenNames for what a word listed in both arrays would get.
constexpr std::string_view FemaleNames[] = {
    "ADRIANA", "AGATHA", "ALESSANDRA", "ALEXANDRA", "ALICE", "ALINE", "AMANDA", "ANA", "ANDREA", "ANDREIA",
    "ANGELA", "ANTONIA", "APARECIDA", "BARBARA", "BEATRIZ", "BIANCA", "BRUNA", "CAMILA", "CARLA", "CAROLINA",
    "CAROLINE", "CATARINA", "CECILIA", "CELIA", "CINTIA", "CLARA", "CLAUDIA", "CONCEICAO", "CRISTIANE", "CRISTINA",
    "DAIANE", "DANIELA", "DEBORA", "DENISE", "EDNA", "EDUARDA", "ELAINE", "ELIANA", "ELIANE", "ELISA",
    "ELISABETE", "ELIZABETH", "EMILIA", "ERICA", "ESTER", "ESTHER", "FABIANA", "FATIMA", "FERNANDA", "FLAVIA",
    "FRANCISCA", "GABRIELA", "GABRIELLE", "GIOVANA", "GIOVANNA", "GISELE", "GLORIA", "GRACA", "GRACAS", "GRAZIELA",
    "HELENA", "HELOISA", "IARA", "INES", "IRENE", "ISABEL", "ISABELA", "ISABELLA", "IVONE", "JAQUELINE",
    "JESSICA", "JOANA", "JOSEFA", "JOSIANE", "JULIA", "JULIANA", "KARINA", "KARLA", "KELLY", "LAIS",
    "LARA", "LARISSA", "LAURA", "LAVINIA", "LETICIA", "LIGIA", "LILIAN", "LIVIA", "LORENA", "LUANA",
    "LUCIA", "LUCIANA", "LUCIENE", "LUISA", "LUIZA", "MADALENA", "MANUELA", "MARCIA", "MARGARIDA", "MARIA",
    "MARIANA", "MARILIA", "MARINA", "MARISA", "MARLENE", "MARTA", "MAYARA", "MELISSA", "MICHELE", "MILENA",
    "MIRIAM", "MONICA", "NADIA", "NATALIA", "NEIDE", "NICOLE", "ODETE", "OLGA", "PAMELA", "PATRICIA",
    "PAULA", "PRISCILA", "RAFAELA", "RAQUEL", "REBECA", "REGINA", "RENATA", "RITA", "ROBERTA", "ROSA",
    "ROSANA", "ROSANGELA", "ROSELI", "SABRINA", "SAMARA", "SANDRA", "SARA", "SARAH", "SELMA", "SHEILA",
    "SILVIA", "SIMONE", "SOFIA", "SOLANGE", "SONIA", "SOPHIA", "SUELI", "TAIS", "TALITA", "TAMIRES",
    "TANIA", "TATIANA", "TEREZA", "TERESA", "THAIS", "VALENTINA", "VALERIA", "VANESSA", "VERA", "VERONICA",
    "VITORIA", "VIVIANE", "YASMIN",
};

// Nicknames typed in place of the name, with the names each stands for. Kept short on purpose:
// only nicknames that are plainly one of these names.
struct Nickname {
    // The folded word as typed in place of the name; it is the key of the map nicknames() builds.
    std::string_view nickname;
    // An entry may hold two words ("MARIA LUIZA"), so one nickname can stand for a first and a
    // second given name together; DUDA stands for three names across both genders.
    std::vector<std::string_view> names;
};

// Not constexpr because of the vectors; the map from nicknames() keeps pointers into this array,
// which stays in place for the whole program, so those pointers never dangle. A nickname listed
// twice would keep only its first entry, since emplace does not overwrite.
const Nickname Nicknames[] = {
    {"ZE", {"JOSE"}},
    {"ZECA", {"JOSE"}},
    {"ZEZINHO", {"JOSE"}},
    {"JUCA", {"JOSE"}},
    {"PEPE", {"JOSE"}},
    {"BIA", {"BEATRIZ"}},
    {"MALU", {"MARIA LUIZA", "MARIA LUISA"}},
    {"MAJU", {"MARIA JULIA"}},
    {"MADU", {"MARIA EDUARDA"}},
    {"DUDA", {"EDUARDA", "EDUARDO", "MARIA EDUARDA"}},
    {"DUDU", {"EDUARDO"}},
    {"CHICO", {"FRANCISCO"}},
    {"PACO", {"FRANCISCO"}},
    {"CHICA", {"FRANCISCA"}},
    {"TONHO", {"ANTONIO"}},
    {"TONINHO", {"ANTONIO"}},
    {"TONHA", {"ANTONIA"}},
    {"NANDO", {"FERNANDO"}},
    {"NANDA", {"FERNANDA"}},
    {"GUGA", {"GUSTAVO"}},
    {"GUTO", {"AUGUSTO", "GUSTAVO"}},
    {"BETO", {"ROBERTO", "ALBERTO", "HUMBERTO", "GILBERTO"}},
    {"BETH", {"ELIZABETH", "ELISABETE"}},
    {"BETE", {"ELIZABETH", "ELISABETE"}},
    {"CIDA", {"APARECIDA"}},
    {"LENA", {"HELENA", "MILENA"}},
    {"BEL", {"ISABEL", "ISABELA"}},
    {"ISA", {"ISABEL", "ISABELA"}},
    {"GABI", {"GABRIELA"}},
    {"RAFA", {"RAFAEL", "RAFAELA"}},
    {"DANI", {"DANIELA", "DANIEL"}},
    {"JU", {"JULIANA", "JULIA"}},
    {"LU", {"LUCIANA", "LUCIA", "LUIZA"}},
    {"TATI", {"TATIANA"}},
    {"PATY", {"PATRICIA"}},
    {"PATI", {"PATRICIA"}},
    {"MANU", {"MANUELA", "EMANUEL"}},
    {"LIPE", {"FELIPE"}},
    {"GUI", {"GUILHERME"}},
    {"LEO", {"LEONARDO", "LEANDRO"}},
    {"TIAO", {"SEBASTIAO"}},
    {"BASTIAO", {"SEBASTIAO"}},
    {"QUIM", {"JOAQUIM"}},
    {"MARQUINHOS", {"MARCOS"}},
    {"CARLINHOS", {"CARLOS"}},
    {"PAULINHO", {"PAULO"}},
    {"JOAOZINHO", {"JOAO"}},
    {"XANDE", {"ALEXANDRE"}},
    {"ALE", {"ALEXANDRE", "ALESSANDRA", "ALEXANDRA"}},
    {"CAROL", {"CAROLINA", "CAROLINE"}},
    {"MARI", {"MARIANA"}},
    {"LETI", {"LETICIA"}},
    {"NATI", {"NATALIA"}},
    {"VINI", {"VINICIUS"}},
    {"PRI", {"PRISCILA"}},
    {"MAU", {"MAURICIO"}},
    {"LULA", {"LUIZ"}},
    {"TONICO", {"ANTONIO"}},
    {"DITO", {"BENEDITO"}},
    {"MUNDINHO", {"RAIMUNDO"}},
    {"NECO", {"MANOEL"}},
    {"MANE", {"MANOEL"}},
    {"JOCA", {"JOAO"}},
    {"BETINHO", {"ROBERTO"}},
    {"PEDRINHO", {"PEDRO"}},
    {"LUIZINHO", {"LUIZ"}},
    {"CHIQUINHO", {"FRANCISCO"}},
    {"FABINHO", {"FABIO"}},
    {"RAFINHA", {"RAFAEL", "RAFAELA"}},
    {"JUJU", {"JULIANA", "JULIA"}},
    {"FABI", {"FABIANA"}},
    {"DRI", {"ADRIANA"}},
    {"CAMI", {"CAMILA"}},
    {"MEL", {"MELISSA"}},
};

// A word as abbreviated and the folded word it stands for; both are views of string literals, so
// they never dangle.
struct Abbreviation {
    std::string_view abbreviation;
    std::string_view full;
};

// How desks abbreviate persons' names. "MA" and "FO" alone are too short to be sure of: they are
// read only when dotted (see PersonAbbreviation).
constexpr Abbreviation PersonAbbreviations[] = {
    {"FCO", "FRANCISCO"},  {"FCA", "FRANCISCA"},   {"APDA", "APARECIDA"}, {"APAR", "APARECIDA"},
    {"ANT", "ANTONIO"},    {"JR", "JUNIOR"},       {"STA", "SANTA"},      {"STO", "SANTO"},
    {"CONC", "CONCEICAO"}, {"SEBAST", "SEBASTIAO"}, {"BENED", "BENEDITO"}, {"GUILH", "GUILHERME"},
    {"SOBR", "SOBRINHO"},
};

// How companies' names are shortened to fit a field or an invoice.
constexpr Abbreviation CompanyAbbreviations[] = {
    {"COM", "COMERCIO"},          {"COML", "COMERCIAL"},      {"CIA", "COMPANHIA"},
    {"IND", "INDUSTRIA"},         {"INDS", "INDUSTRIAS"},     {"INDL", "INDUSTRIAL"},
    {"REPRES", "REPRESENTACOES"}, {"REPR", "REPRESENTACOES"}, {"REP", "REPRESENTACOES"},
    {"DIST", "DISTRIBUIDORA"},    {"DISTR", "DISTRIBUIDORA"}, {"TRANSP", "TRANSPORTES"},
    {"CONSTR", "CONSTRUTORA"},    {"ADM", "ADMINISTRADORA"},  {"ASSOC", "ASSOCIACAO"},
    {"PROD", "PRODUTOS"},         {"SERV", "SERVICOS"},       {"ALIM", "ALIMENTOS"},
    {"ENG", "ENGENHARIA"},        {"EMPREEND", "EMPREENDIMENTOS"}, {"PART", "PARTICIPACOES"},
    {"AG", "AGENCIA"},            {"TUR", "TURISMO"},         {"INTERNAC", "INTERNACIONAL"},
    {"INTL", "INTERNACIONAL"},    {"NAC", "NACIONAL"},        {"ASSES", "ASSESSORIA"},
    {"CONSULT", "CONSULTORIA"},   {"IMP", "IMPORTACAO"},      {"EXP", "EXPORTACAO"},
    {"MAT", "MATERIAIS"},         {"EQUIP", "EQUIPAMENTOS"},  {"SIST", "SISTEMAS"},
    {"TEC", "TECNOLOGIA"},        {"COOP", "COOPERATIVA"},    {"HOSP", "HOSPEDAGEM"},
};

// Each caller passes its own lambda, a type of its own, so each gets a separate static map. The
// fill runs only on the first call, and the language makes that first initialisation happen once
// even when threads call at the same time; every later call returns the same map.
template <typename Map, typename Fill>
const Map &built(Fill fill)
{
    static const Map map = [&] {
        Map m;
        fill(m);
        return m;
    }();
    return map;
}

// Male names are added first and emplace keeps an existing key, so a word present in both arrays
// would count as male.
const std::unordered_map<std::string_view, Gender> &givenNames()
{
    return built<std::unordered_map<std::string_view, Gender>>([](auto &m) {
        for (std::string_view n : MaleNames)
            m.emplace(n, Gender::Male);
        for (std::string_view n : FemaleNames)
            m.emplace(n, Gender::Female);
    });
}

// Maps each nickname to its entry in Nicknames rather than copying the entry's list of names.
const std::unordered_map<std::string_view, const Nickname *> &nicknames()
{
    return built<std::unordered_map<std::string_view, const Nickname *>>([](auto &m) {
        for (const Nickname &n : Nicknames)
            m.emplace(n.nickname, &n);
    });
}

// Linear search, first match wins: "REPR" gives "REPRESENTACOES" and "XYZ" gives an empty view,
// which callers take as no abbreviation. The tables are a few dozen entries, so a scan costs
// little.
template <std::size_t N>
std::string_view lookUp(const Abbreviation (&table)[N], std::string_view word)
{
    for (const Abbreviation &a : table)
        if (a.abbreviation == word)
            return a.full;
    return {};
}

// Exact, case-sensitive comparison against a short literal set.
bool oneOf(std::string_view word, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

// "MARIA" gives Female, "JOSE" Male, and a surname such as "SILVA", or an accented "JOSÉ", gives
// Unknown.
Gender GivenNameGender(std::string_view word)
{
    const auto &map = givenNames();
    const auto it = map.find(word);
    return it == map.end() ? Gender::Unknown : it->second;
}

// True for any word in either list, whatever its gender.
bool IsGivenName(std::string_view word)
{
    return GivenNameGender(word) != Gender::Unknown;
}

// The dot matters only for MA and FO, which are not in PersonAbbreviations: "MA" dotted gives
// "MARIA", undotted an empty view. Every other abbreviation, such as "FCO" giving "FRANCISCO", is
// read the same with or without a dot.
std::string_view PersonAbbreviation(std::string_view word, bool dotted)
{
    if (dotted && word == "MA")
        return "MARIA";
    if (dotted && word == "FO")
        return "FILHO";
    return lookUp(PersonAbbreviations, word);
}

// Company abbreviations ignore dots, unlike the two short person ones.
std::string_view CompanyAbbreviation(std::string_view word)
{
    return lookUp(CompanyAbbreviations, word);
}

// Returns a reference so callers need not copy; the static empty vector gives a word without
// nickname something to refer to that outlives the call. "BETO" gives ROBERTO, ALBERTO, HUMBERTO
// and GILBERTO, in that order.
const std::vector<std::string_view> &NicknameOf(std::string_view word)
{
    static const std::vector<std::string_view> none;
    const auto &map = nicknames();
    const auto it = map.find(word);
    return it == map.end() ? none : it->second->names;
}

// Includes the conjunction E, as in "SILVA E SOUZA", alongside the contracted prepositions.
bool IsParticle(std::string_view word)
{
    return oneOf(word, {"DA", "DE", "DO", "DAS", "DOS", "E"});
}

// The legal-form words closing a company's name; plain whole words only, so "S/A" or "S.A." do not
// match here.
bool IsCompanyForm(std::string_view word)
{
    return oneOf(word, {"LTDA", "LIMITADA", "ME", "EPP", "EIRELI"});
}

// Titles given without their dots; "DRA" and "PROFA" are listed apart from their masculine forms.
bool IsTitle(std::string_view word)
{
    return oneOf(word, {"DR", "DRA", "SR", "SRA", "SRTA", "PROF", "PROFA"});
}

// JUNIOR, FILHO and SOBRINHO are also what the abbreviations JR, FO (dotted) and SOBR expand to,
// so an expanded abbreviation is recognised here too.
bool IsGenerationalSuffix(std::string_view word)
{
    return oneOf(word, {"JUNIOR", "FILHO", "NETO", "SOBRINHO"});
}

} // namespace names
