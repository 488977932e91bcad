// Possible duplicates: which fields identify a record (phones as desks type them among them), how
// links make groups and what keeps records apart whatever links them, the documents listed
// apart, the scores and reasons, the suggested principal, the batch text for the command line,
// and the search on a connection and a thread of its own, embedded and through the server.

#include "engine/candidates/Candidates.h"
#include "EngineFixture.h"
#include "Generator.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

/// A row of PESSOA as a test writes it.
struct Person {
    // PES_CODIGO of the row.
    int code = 0;
    QString name;
    // CID_CODIGO. Codes 1 to 3 are the cities Rows writes; 0 is written as NULL, a record without
    // a city.
    int city = 1;
    QString cpf;
    QString email;
    QString phone;  ///< PES_FONERE
    QString mobile; ///< PES_FONECE
    QString fax;
    // PES_CEP; 0 is written as NULL.
    int cep = 0;
    QString address;
    // Written as PES_TIPO '0' when true and '1' when false; the tests search these rows with the
    // "empresa" kind.
    bool company = false;
};

// Empty text becomes NULL rather than an empty literal, so an unset field stays NULL in the table;
// embedded quotes are doubled.
QString sqlText(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("NULL") : u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A person with the fields most tests vary. Mobile, fax, postal code, address and the company flag
// are set on the result where needed.
Person person(int code, const QString &name, int city, const QString &cpf = {}, const QString &email = {},
              const QString &phone = {})
{
    Person p;
    p.code = code;
    p.name = name;
    p.city = city;
    p.cpf = cpf;
    p.email = email;
    p.phone = phone;
    return p;
}

// The first arg() fills %1, the nine-argument arg() fills %2 to %10 in order, and the last fills
// %11 with the city, or NULL for 0.
QString personSql(const Person &p)
{
    return QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, PES_EMAIL, PES_FONERE, "
                          "PES_FONECE, PES_FAX, PES_CEP, PES_ENDERE, CID_CODIGO) "
                          "VALUES (%1, %2, '%3', %4, %5, %6, %7, %8, %9, %10, %11)")
        .arg(p.code)
        .arg(sqlText(p.name), p.company ? QStringLiteral("0") : QStringLiteral("1"), sqlText(p.cpf), sqlText(p.email),
             sqlText(p.phone), sqlText(p.mobile), sqlText(p.fax), p.cep ? QString::number(p.cep) : QStringLiteral("NULL"),
             sqlText(p.address))
        .arg(p.city == 0 ? QStringLiteral("NULL") : QString::number(p.city));
}

/// Rows of a fixture database, written in one statement: every exec of the fixture attaches
/// anew, and a test of many rows would spend its time attaching. Three cities come first:
/// 1 SÃO PAULO, 2 CAMPINAS, 3 SANTOS.
class Rows {
public:
    // Country, state and the three cities every person row may reference, written before any
    // person.
    Rows()
    {
        m_sql << QStringLiteral("INSERT INTO PAIS (PAI_CODIGO, PAI_DESCRI) VALUES (1, 'BRASIL')")
              << QStringLiteral("INSERT INTO UF (UF_CODIGO, PAI_CODIGO, UF_DESCRI) VALUES ('SP', 1, 'SÃO PAULO')");
        const QStringList cities{QStringLiteral("SÃO PAULO"), QStringLiteral("CAMPINAS"), QStringLiteral("SANTOS")};
        for (int i = 0; i < cities.size(); ++i)
            m_sql << QStringLiteral("INSERT INTO CIDADE (CID_CODIGO, CID_DESCRI, UF_CODIGO, PAI_CODIGO) "
                                    "VALUES (%1, '%2', 'SP', 1)")
                         .arg(i + 1)
                         .arg(cities[i]);
    }
    // Appends one person's INSERT; calls chain.
    Rows &operator<<(const Person &p)
    {
        m_sql << personSql(p);
        return *this;
    }
    Rows &operator<<(const QString &sql)
    {
        m_sql << sql;
        return *this;
    }
    // One EXECUTE BLOCK holding every statement, each followed by ";", so writing costs a single
    // exec and a single attach.
    void writeTo(TestDatabase &db) const
    {
        db.exec(QStringLiteral("EXECUTE BLOCK AS BEGIN\n") + m_sql.join(QStringLiteral(";\n"))
                + QStringLiteral(";\nEND"));
    }

private:
    QStringList m_sql;
};

// The person kind, looked up by name; the result is dereferenced without a check.
const KindOfRecord &persons()
{
    return *KindOfName(QStringLiteral("pessoa"));
}

// Connection data of the fixture, for a search that opens its own connection.
CandidateSource sourceOf(const TestDatabase &db)
{
    return {db.location(), db.user(), db.password()};
}

// With no counted references, the members carry no reference counts.
QList<CandidateGroup> search(TestDatabase &db, const KindOfRecord &kind = persons(),
                             const QList<CountedReference> &references = {})
{
    return FindCandidates(kind, sourceOf(db), references);
}

/// A record as the search reads it, from a row of the test's.
CandidateRecord recordOf(const Person &p)
{
    CandidateRecord r;
    r.code = p.code;
    r.name = p.name;
    r.city = p.city;
    r.document = p.cpf;
    r.email = p.email;
    r.phones = {p.phone, QString(), p.mobile, p.fax};
    r.postalCode = p.cep;
    r.address = p.address;
    return r;
}

/// The groups of records as the grouping alone makes them (no database).
CandidateOutcome groupsOf(const QList<Person> &people, NameStyle style = NameStyle::Person)
{
    QList<CandidateRecord> records;
    for (const Person &p : people)
        records << recordOf(p);
    return GroupCandidates(records, style);
}

/// A member of a group made by hand.
CandidateMember member(int code, const QString &name)
{
    CandidateMember m;
    m.record.code = code;
    m.record.name = name;
    return m;
}

/// Each group as its codes, strongest group first.
QList<QList<qint32>> codesOf(const QList<CandidateGroup> &groups)
{
    QList<QList<qint32>> all;
    for (const CandidateGroup &g : groups)
        all.append(g.codes());
    return all;
}

} // namespace

// Registered so QFETCH can carry these types through data rows.
Q_DECLARE_METATYPE(Person)
Q_DECLARE_METATYPE(NameStyle)
Q_DECLARE_METATYPE(NameLikeness)
Q_DECLARE_METATYPE(MatchReason)

class CandidatesTest : public QObject {
    Q_OBJECT
private slots:
    void identityFields_data();
    void identityFields();
    void identityFieldsAreReadFromTheTable();
    void commonNamesAloneSuggestNothing_data();
    void commonNamesAloneSuggestNothing();
    void contactOfUnlikeNamesIdentifiesNobody_data();
    void contactOfUnlikeNamesIdentifiesNobody();
    void differentDocumentsAreDifferentRecords_data();
    void differentDocumentsAreDifferentRecords();
    void weakLinksDoNotChain();
    void weakLinkDoesNotJoinTwoGroups();
    void strongLinksChain();
    void companiesDifferingByOneWordInOneCity();
    void groupsAreOrderedByScoreWithTheirReasons();
    void suggestedPrincipalHasMostReferences_data();
    void suggestedPrincipalHasMostReferences();
    void lookupDescriptions_data();
    void lookupDescriptions();
    void batchTextForTheCommandLine();
    void choiceGivesCodesAndKeys();
    void progressRunsToTheEndAndCancelStops();
    void searchRunsInAThreadBesideTheDataModule();
    void searchThroughTheServer();
    void generatedDuplicatesAreRecordedAndFound();
    void phonesAsDesksTypeThem_data();
    void phonesAsDesksTypeThem();
    void twoRightDocumentsNeverInOneGroup();
    void documentOnUnlikeNamesLinksNobody_data();
    void documentOnUnlikeNamesLinksNobody();
    void recordWithoutCityIsNoWildcard();
    void mobileWithAndWithoutItsNinthDigit();
    void reasonsNameWhatMatched_data();
    void reasonsNameWhatMatched();
    void looserNamesNeedAPersonalIdentity_data();
    void looserNamesNeedAPersonalIdentity();
    void namesakesWithContactsOfTheirOwn_data();
    void namesakesWithContactsOfTheirOwn();
    void commonWordsTellNamesakesByTheirContacts_data();
    void commonWordsTellNamesakesByTheirContacts();
    void documentAloneDoesNotOutrankNameAndContact();
    void namesOfTwoPeopleKeepAChainApart();
};

void CandidatesTest::identityFields_data()
{
    QTest::addColumn<Person>("a");
    QTest::addColumn<Person>("b");
    QTest::addColumn<bool>("grouped");
    // Checked only for grouped rows; ungrouped rows carry a reason just to fill the column.
    QTest::addColumn<MatchReason>("reason");

    // Alike names in two cities: the name alone links nothing, so the field decides.
    const Person a = person(1, QStringLiteral("MARIA APARECIDA LIMA"), 1);
    const Person b = person(2, QStringLiteral("MARIA A. LIMA"), 2);
    // Copies the person, applies the change and returns the copy, so each row starts from the
    // untouched a or b.
    const auto with = [](Person p, auto change) {
        change(p);
        return p;
    };
    // Makes a change that sets the CPF, for use with with().
    const auto cpf = [](const char *text) { return [text](Person &p) { p.cpf = QString::fromLatin1(text); }; };
    QTest::newRow("nothing shared") << a << b << false << MatchReason::SimilarName;
    // Punctuation aside, both strings are one CPF, and that links the pair.
    QTest::newRow("the same CPF written two ways") << with(a, cpf("123.456.789-09")) << with(b, cpf("12345678909"))
                                                   << true << MatchReason::SameDocument;
    // A document on unlike names identifies nobody: it is listed apart (see faults below).
    QTest::newRow("the same CPF under another name")
        << with(a, cpf("123.456.789-09")) << with(person(2, QStringLiteral("RAFAEL SOUZA"), 2), cpf("12345678909"))
        << false << MatchReason::SameDocument;
    // Empty, all-zero or one-digit CPFs link nobody, even when equal.
    QTest::newRow("empty CPF") << with(a, cpf("")) << with(b, cpf("")) << false << MatchReason::SameDocument;
    QTest::newRow("all-zero CPF") << with(a, cpf("000.000.000-00")) << with(b, cpf("00000000000")) << false
                                  << MatchReason::SameDocument;
    QTest::newRow("CPF of one repeated digit") << with(a, cpf("111.111.111-11")) << with(b, cpf("111.111.111-11"))
                                               << false << MatchReason::SameDocument;
    // Letter case and a leading space are ignored.
    QTest::newRow("the same e-mail, letter case aside")
        << with(a, [](Person &p) { p.email = QStringLiteral("Maria.Lima@Email.com.br"); })
        << with(b, [](Person &p) { p.email = QStringLiteral(" maria.lima@email.com.br"); }) << true
        << MatchReason::SameEmail;
    QTest::newRow("the same e-mail under an unlike name")
        << with(a, [](Person &p) { p.email = QStringLiteral("casa@email.com.br"); })
        << person(2, QStringLiteral("RAFAEL SOUZA"), 2, {}, QStringLiteral("casa@email.com.br")) << false
        << MatchReason::SameEmail;
    // A phone in one field matches the same digits in another field, here the fax.
    QTest::newRow("the same phone in another field")
        << with(a, [](Person &p) { p.phone = QStringLiteral("(11) 3456-7890"); })
        << with(b, [](Person &p) { p.fax = QStringLiteral("11 34567890"); }) << true << MatchReason::SamePhone;
    // The number without its area code matches the one with it.
    QTest::newRow("the same phone, one without its area code")
        << with(a, [](Person &p) { p.phone = QStringLiteral("(11) 3456-7890"); })
        << with(b, [](Person &p) { p.phone = QStringLiteral("3456-7890"); }) << true << MatchReason::SamePhone;
    // The same eight digits under area 21 instead of 11 are another phone.
    QTest::newRow("the same number in another area")
        << with(a, [](Person &p) { p.phone = QStringLiteral("(11) 3456-7890"); })
        << with(b, [](Person &p) { p.phone = QStringLiteral("(21) 3456-7890"); }) << false << MatchReason::SamePhone;
    // Seven digits are too few to link anyone.
    QTest::newRow("a phone too short") << with(a, [](Person &p) { p.phone = QStringLiteral("3456-789"); })
                                       << with(b, [](Person &p) { p.phone = QStringLiteral("3456789"); }) << false
                                       << MatchReason::SamePhone;
    // The same postal code and street number 1000 match despite AV. against AVENIDA and the
    // apartment; number 1002 does not.
    QTest::newRow("the same postal code and street number")
        << with(a, [](Person &p) { p.cep = 1310100; p.address = QStringLiteral("AV. PAULISTA, 1000 AP 51"); })
        << with(b, [](Person &p) { p.cep = 1310100; p.address = QStringLiteral("AVENIDA PAULISTA 1000"); }) << true
        << MatchReason::SamePostalAddress;
    QTest::newRow("the same postal code, another number")
        << with(a, [](Person &p) { p.cep = 1310100; p.address = QStringLiteral("AV. PAULISTA, 1000"); })
        << with(b, [](Person &p) { p.cep = 1310100; p.address = QStringLiteral("AV. PAULISTA, 1002"); }) << false
        << MatchReason::SamePostalAddress;
}

void CandidatesTest::identityFields()
{
    QFETCH(Person, a);
    QFETCH(Person, b);
    QFETCH(bool, grouped);
    QFETCH(MatchReason, reason);
    // The rules alone, on the records as the search reads them (identityFieldsAreReadFromTheTable
    // reads the same fields from a database).
    const QList<CandidateGroup> groups = groupsOf({a, b}).groups;
    QCOMPARE(groups.size(), grouped ? 1 : 0);
    if (grouped) {
        // Codes come in ascending order.
        QCOMPARE(groups[0].codes(), (QList<qint32>{1, 2}));
        // The failure message lists the reasons found, in their text form.
        QVERIFY2(groups[0].reasons.contains(reason), qPrintable(MatchReasonsText(groups[0].reasons, NameStyle::Person)));
    }
}

void CandidatesTest::identityFieldsAreReadFromTheTable()
{
    TestDatabase db;
    Rows rows;
    // Pairs in two cities, each sharing one field only.
    rows << person(1, QStringLiteral("MARIA APARECIDA LIMA"), 1, QStringLiteral("123.456.789-09"));
    rows << person(2, QStringLiteral("MARIA A. LIMA"), 2, QStringLiteral("12345678909"));
    Person phone = person(3, QStringLiteral("RENATO FREITAS"), 1, {}, {}, QStringLiteral("(11) 3456-7890"));
    Person fax = person(4, QStringLiteral("RENATO FREITAS"), 2);
    fax.fax = QStringLiteral("11 34567890");
    rows << phone;
    rows << fax;
    Person home = person(5, QStringLiteral("SANDRA MOREIRA"), 1);
    home.cep = 1310100;
    home.address = QStringLiteral("AV. PAULISTA, 1000 AP 51");
    Person again = person(6, QStringLiteral("SANDRA MOREIRA"), 3);
    again.cep = 1310100;
    again.address = QStringLiteral("AVENIDA PAULISTA 1000");
    rows << home;
    rows << again;
    rows << person(7, QStringLiteral("VITÓRIA RAMOS"), 1, {}, QStringLiteral("Vitoria@Email.com.br"));
    rows << person(8, QStringLiteral("VITORIA RAMOS"), 2, {}, QStringLiteral("vitoria@email.com.br"));
    rows.writeTo(db);

    // Keyed by each group's codes. A missing group gives an empty list, which fails its
    // comparison.
    QMap<QList<qint32>, QList<MatchReason>> found;
    for (const CandidateGroup &g : search(db))
        found.insert(g.codes(), g.reasons);
    // The compared lists are ordered, so the order of the reasons the search gives is checked too.
    QCOMPARE(found.value({1, 2}), (QList<MatchReason>{MatchReason::SameDocument, MatchReason::SimilarName}));
    QCOMPARE(found.value({3, 4}), (QList<MatchReason>{MatchReason::SameName, MatchReason::SamePhone}));
    QCOMPARE(found.value({5, 6}), (QList<MatchReason>{MatchReason::SameName, MatchReason::SamePostalAddress}));
    QCOMPARE(found.value({7, 8}), (QList<MatchReason>{MatchReason::SameNameWithoutAccents, MatchReason::SameEmail}));
    // Exactly four groups: no pair joins another.
    QCOMPARE(found.size(), 4);
}

void CandidatesTest::commonNamesAloneSuggestNothing_data()
{
    QTest::addColumn<int>("holders");
    QTest::addColumn<int>("grouped");

    // The default limit is six records of one name.
    QTest::newRow("a name of two records") << 2 << 2;
    QTest::newRow("a name of six records") << 6 << 6;
    // Seven records of one name exceed the default limit of six, so the name links nobody.
    QTest::newRow("a name of seven records") << 7 << 0;
}

void CandidatesTest::commonNamesAloneSuggestNothing()
{
    QFETCH(int, holders);
    QFETCH(int, grouped);
    TestDatabase db;
    Rows rows;
    for (int i = 1; i <= holders; ++i)
        rows << person(i, i % 2 ? QStringLiteral("JOSÉ DA SILVA") : QStringLiteral("JOSE SILVA"), 1);
    rows.writeTo(db);
    const QList<CandidateGroup> groups = search(db);
    // Size of the only group allowed, or 0 when there is none.
    QCOMPARE(groups.isEmpty() ? 0 : groups[0].members.size(), grouped);
    QVERIFY(groups.size() <= 1);
    // A common name still groups where a document says so.
    db.exec(QStringLiteral("UPDATE PESSOA SET PES_CNPJF = '529.982.247-25' WHERE PES_CODIGO IN (1, 2)"));
    const QList<CandidateGroup> again = search(db);
    QVERIFY(!again.isEmpty());
    QVERIFY(again[0].codes().contains(1) && again[0].codes().contains(2));
}

void CandidatesTest::contactOfUnlikeNamesIdentifiesNobody_data()
{
    QTest::addColumn<QList<Person>>("holders"); // each in a city of its own unless said
    QTest::addColumn<QList<QList<qint32>>>("groups");

    const QString phone = QStringLiteral("(11) 3456-7890");
    // Builds a holder of the given number; company picks the kind searched.
    auto holder = [&](int code, const QString &name, int city, const QString &number, bool company = false) {
        Person p = person(code, name, city, {}, {}, number);
        p.company = company;
        return p;
    };
    // Two alike names on one phone are grouped though their cities differ.
    QTest::newRow("a phone of one person")
        << QList<Person>{holder(1, "JOSE PEREIRA", 1, phone), holder(2, "JOSÉ PEREIRA", 2, phone)}
        << QList<QList<qint32>>{{1, 2}};
    // An unlike name on the same phone makes it a shared line: 1 and 2, in different cities, lose
    // their only link.
    QTest::newRow("a phone a third, unlike name holds too")
        << QList<Person>{holder(1, "JOSE PEREIRA", 1, phone), holder(2, "JOSÉ PEREIRA", 2, phone),
                         holder(3, "ANA COSTA", 1, phone)}
        << QList<QList<qint32>>{};
    // Two pairs of alike names on one phone: neither pair is grouped.
    QTest::newRow("two families' records share a phone")
        << QList<Person>{holder(1, "JOSE PEREIRA", 1, phone), holder(2, "JOSÉ PEREIRA", 2, phone),
                         holder(3, "ANA COSTA", 1, phone), holder(4, "ANA  COSTA", 3, phone)}
        << QList<QList<qint32>>{};
    // The third holder's number is the same but for its area: another phone.
    QTest::newRow("the same number in another area")
        << QList<Person>{holder(1, "JOSE PEREIRA", 1, phone), holder(2, "JOSÉ PEREIRA", 2, phone),
                         holder(3, "ANA COSTA", 1, QStringLiteral("(21) 3456-7890"))}
        << QList<QList<qint32>>{{1, 2}};
    // A respelling of a respelling: the ends look unlike, each is like the one between.
    QTest::newRow("one company typed three times")
        << QList<Person>{holder(1, "HOTEL LOPES", 1, phone, true), holder(2, "HOTEL LPOES", 1, phone, true),
                         holder(3, "HOETL LPOES", 1, phone, true)}
        << QList<QList<qint32>>{{1, 2, 3}};
    // A company in two cities with the head office's phone: its branches, unless the CNPJ says
    // otherwise.
    QTest::newRow("a company's records in two cities")
        << QList<Person>{holder(1, "HOTEL LOPES", 1, phone, true), holder(2, "HOTEL LOPES", 2, phone, true)}
        << QList<QList<qint32>>{};
}

void CandidatesTest::contactOfUnlikeNamesIdentifiesNobody()
{
    QFETCH(QList<Person>, holders);
    QFETCH(QList<QList<qint32>>, groups);
    TestDatabase db;
    Rows rows;
    for (const Person &p : holders)
        rows << p;
    rows.writeTo(db);
    // All holders of a row are of one kind; the first holder's flag picks it.
    const bool companies = holders.first().company;
    QCOMPARE(codesOf(search(db, *KindOfName(companies ? QStringLiteral("empresa") : QStringLiteral("pessoa")))), groups);
}

void CandidatesTest::differentDocumentsAreDifferentRecords_data()
{
    QTest::addColumn<bool>("company");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("grouped");

    // Alike names in one city with one phone: grouped unless the documents say otherwise.
    QTest::newRow("two right CPFs that differ") << false << "529.982.247-25" << "111.444.777-35" << false;
    // A one-digit slip or two swapped digits do not keep them apart.
    QTest::newRow("a CPF with a slip of one digit") << false << "529.982.247-25" << "529.982.247-52" << true;
    QTest::newRow("a CPF with two digits swapped") << false << "529.982.247-25" << "259.982.247-25" << true;
    // A missing CPF does not keep them apart.
    QTest::newRow("one CPF missing") << false << "529.982.247-25" << "" << true;
    QTest::newRow("the same CPF") << false << "529.982.247-25" << "52998224725" << true;
    // Two right CNPJs of one company's branches keep the records apart; a slip does not.
    QTest::newRow("a company's two branches") << true << "11.222.333/0001-81" << "11.222.333/0002-62" << false;
    QTest::newRow("a CNPJ with a slip") << true << "11.222.333/0001-81" << "11.222.333/0001-18" << true;
}

void CandidatesTest::differentDocumentsAreDifferentRecords()
{
    QFETCH(bool, company);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, grouped);
    TestDatabase db;
    Rows rows;
    const QString phone = QStringLiteral("(11) 3456-7890");
    // Company names differ by letter case and person names by an accent; both records are in city
    // 1 with the same phone.
    Person a = person(1, company ? QStringLiteral("HOTEL PEREIRA") : QStringLiteral("JOSÉ PEREIRA"), 1, first, {}, phone);
    Person b = person(2, company ? QStringLiteral("Hotel Pereira") : QStringLiteral("JOSE PEREIRA"), 1, second, {}, phone);
    a.company = b.company = company;
    rows << a << b;
    rows.writeTo(db);
    const QList<QList<qint32>> expected = grouped ? QList<QList<qint32>>{{1, 2}} : QList<QList<qint32>>{};
    QCOMPARE(codesOf(search(db, *KindOfName(company ? QStringLiteral("empresa") : QStringLiteral("pessoa")))), expected);
}

void CandidatesTest::weakLinksDoNotChain()
{
    // B is like A and like C, but A and C have different middle names: only A and B are grouped.
    TestDatabase db;
    Rows rows;
    rows << person(1, QStringLiteral("JOSE CARLOS PEREIRA"), 1);
    rows << person(2, QStringLiteral("JOSE C. PEREIRA"), 1);
    rows << person(3, QStringLiteral("JOSE CELSO PEREIRA"), 1);
    rows.writeTo(db);
    // The premise: A and C are judged different names.
    QCOMPARE(CompareNames(QStringLiteral("JOSE CARLOS PEREIRA"), QStringLiteral("JOSE CELSO PEREIRA"), NameStyle::Person),
             NameLikeness::Different);
    const QList<CandidateGroup> groups = search(db);
    // Only 1 and 2 group; 3 stays out though its name is alike to 2's.
    QCOMPARE(codesOf(groups), (QList<QList<qint32>>{{1, 2}}));
    // Name and city are all they share.
    QCOMPARE(groups[0].reasons, (QList<MatchReason>{MatchReason::SimilarName, MatchReason::SameCity}));
}

void CandidatesTest::weakLinkDoesNotJoinTwoGroups()
{
    // Two groups by their CPFs; a member of each bears the same name in the same city.
    TestDatabase db;
    Rows rows;
    rows << person(1, QStringLiteral("PAULO ROBERTO SANTOS"), 1, QStringLiteral("529.982.247-25"));
    rows << person(2, QStringLiteral("PAULO R. SANTOS"), 2, QStringLiteral("52998224725"));
    // Code 3 shares name and city 1 with code 1, yet stays with the code that holds its own CPF.
    rows << person(3, QStringLiteral("PAULO ROBERTO SANTOS"), 1, QStringLiteral("111.444.777-35"));
    rows << person(4, QStringLiteral("PAULO ROBERTO SANTOS"), 3, QStringLiteral("11144477735"));
    rows.writeTo(db);
    // {3, 4} is expected first, and the two groups never merge.
    QCOMPARE(codesOf(search(db)), (QList<QList<qint32>>{{3, 4}, {1, 2}}));
}

void CandidatesTest::strongLinksChain()
{
    // A and B share a CPF, B and C a phone, each pair with alike names; A and C have nothing in
    // common, and their cities differ.
    TestDatabase db;
    Rows rows;
    rows << person(1, QStringLiteral("CARLOS EDUARDO NUNES"), 1, QStringLiteral("529.982.247-25"));
    rows << person(2, QStringLiteral("CARLOS E. NUNES"), 2, QStringLiteral("529.982.247-25"), {},
                   QStringLiteral("(19) 3232-1010"));
    rows << person(3, QStringLiteral("CARLOS EDUARDO NUNES"), 3, {}, {}, QStringLiteral("(19) 3232-1010"));
    rows.writeTo(db);
    const QList<CandidateGroup> groups = search(db);
    // The CPF link and the phone link chain all three into one group.
    QCOMPARE(codesOf(groups), (QList<QList<qint32>>{{1, 2, 3}}));
    QCOMPARE(groups[0].reasons,
             (QList<MatchReason>{MatchReason::SameDocument, MatchReason::SamePhone, MatchReason::SimilarName}));
}

void CandidatesTest::companiesDifferingByOneWordInOneCity()
{
    TestDatabase db;
    Rows rows;
    Person hotel = person(1, QStringLiteral("HOTEL MARQUES"), 1);
    hotel.company = true;
    Person pousada = person(2, QStringLiteral("POUSADA MARQUES"), 1);
    pousada.company = true;
    Person again = person(3, QStringLiteral("Hotel Marques"), 1);
    again.company = true;
    rows << hotel;
    rows << pousada;
    rows << again;
    rows.writeTo(db);
    const KindOfRecord &companies = *KindOfName(QStringLiteral("empresa"));
    const QList<CandidateGroup> groups = search(db, companies);
    // POUSADA against HOTEL keeps 2 apart; 1 and 3 differ only by letter case.
    QCOMPARE(codesOf(groups), (QList<QList<qint32>>{{1, 3}}));
    // NameStyleOf(companies) gives the company style for the reasons text.
    QCOMPARE(MatchReasonsText(groups[0].reasons, NameStyleOf(companies)), QStringLiteral("mesmo nome, mesma cidade"));
    // Persons are another kind: none of these is a person.
    QVERIFY(search(db).isEmpty());
}

void CandidatesTest::groupsAreOrderedByScoreWithTheirReasons()
{
    TestDatabase db;
    Rows rows;
    // Like names in one city, nothing else.
    rows << person(1, QStringLiteral("ANTÔNIA GUSMÃO"), 1);
    rows << person(2, QStringLiteral("ANTONIA GUSMAO"), 1);
    // The same CPF and the same name in one city.
    rows << person(3, QStringLiteral("OTÁVIO BRANDÃO"), 2, QStringLiteral("529.982.247-25"));
    rows << person(4, QStringLiteral("OTÁVIO BRANDÃO"), 2, QStringLiteral("529.982.247-25"));
    // The same e-mail and a like name in two cities.
    rows << person(5, QStringLiteral("HELOÍSA FALCÃO"), 1, {}, QStringLiteral("heloisa@email.com.br"));
    rows << person(6, QStringLiteral("HELOISA FLACAO"), 3, {}, QStringLiteral("heloisa@email.com.br"));
    rows.writeTo(db);
    const QList<CandidateGroup> groups = search(db);
    // Ordered by score: 92, then 84, then 65.
    QCOMPARE(codesOf(groups), (QList<QList<qint32>>{{3, 4}, {5, 6}, {1, 2}}));
    QCOMPARE(groups[0].score, 92);
    QCOMPARE(groups[1].score, 84);
    QCOMPARE(groups[2].score, 65);
    QCOMPARE(MatchReasonsText(groups[0].reasons, NameStyle::Person), QStringLiteral("mesmo CPF, mesmo nome, mesma cidade"));
    QCOMPARE(MatchReasonsText(groups[1].reasons, NameStyle::Person), QStringLiteral("mesmo e-mail, nome parecido"));
    QCOMPARE(MatchReasonsText(groups[2].reasons, NameStyle::Person),
             QStringLiteral("nome igual sem acentos, mesma cidade"));
    // The details the window shows come with the members.
    const CandidateRecord &r = groups[1].members[0].record;
    QCOMPARE(r.name, QStringLiteral("HELOÍSA FALCÃO"));
    QCOMPARE(r.email, QStringLiteral("heloisa@email.com.br"));
    // The city name joins CIDADE's description and its UF code, from the rows Rows wrote.
    QCOMPARE(r.cityName, QStringLiteral("SÃO PAULO/SP"));
}

void CandidatesTest::suggestedPrincipalHasMostReferences_data()
{
    QTest::addColumn<QList<int>>("stays");        // PESHOSP rows of codes 1, 2, 3
    QTest::addColumn<QList<int>>("observations"); // OBPESSOA rows of codes 1, 2, 3
    QTest::addColumn<int>("principal");

    // Totals 1, 3 and 0: code 2 has the most.
    QTest::newRow("the most references") << QList<int>{1, 2, 0} << QList<int>{0, 1, 0} << 2;
    // Totals 0, 1 and 1: codes 2 and 3 tie, and the lower wins.
    QTest::newRow("a tie keeps the lowest code") << QList<int>{0, 1, 1} << QList<int>{0, 0, 0} << 2;
    // No references at all: code 1, the lowest.
    QTest::newRow("no references: the lowest code") << QList<int>{0, 0, 0} << QList<int>{0, 0, 0} << 1;
}

void CandidatesTest::suggestedPrincipalHasMostReferences()
{
    QFETCH(QList<int>, stays);
    QFETCH(QList<int>, observations);
    QFETCH(int, principal);
    TestDatabase db;
    Rows rows;
    for (int code = 1; code <= 3; ++code)
        rows << person(code, QStringLiteral("GLÓRIA MAGALHÃES"), 1, QStringLiteral("529.982.247-25"));
    // One counter across both tables gives every inserted row a distinct key, starting at 0.
    int row = 0;
    for (int code = 1; code <= 3; ++code) {
        for (int i = 0; i < stays[code - 1]; ++i, ++row)
            rows << QStringLiteral("INSERT INTO PESHOSP (PHO_CODIGO, PES_CODIGO) VALUES (%1, %2)").arg(row).arg(code);
        for (int i = 0; i < observations[code - 1]; ++i, ++row)
            rows << QStringLiteral("INSERT INTO OBPESSOA (OBP_CODIGO, PES_CODIGO) VALUES (%1, %2)").arg(row).arg(code);
    }
    rows.writeTo(db);
    // The data module exists while CountedReferences reads the reference list.
    DataModuleScope scope;
    const QList<CountedReference> references = CountedReferences(persons());
    QVERIFY(!references.isEmpty());
    for (const CountedReference &r : references)
        QVERIFY2(r.table != QLatin1String("PESSOA"), qPrintable(r.label())); // the record's own delete is left out

    const QList<CandidateGroup> groups = search(db, persons(), references);
    QCOMPARE(groups.size(), 1);
    const CandidateGroup &g = groups[0];
    QCOMPARE(g.members.at(g.principal).record.code, principal);
    for (int i = 0; i < 3; ++i) {
        const CandidateMember &m = g.members[i];
        // A member's total is its PESHOSP rows plus its OBPESSOA rows.
        QCOMPARE(m.references, qint64(stays[i] + observations[i]));
        // Only tables with rows are listed, PESHOSP before OBPESSOA.
        QList<ReferenceCount> expected;
        if (stays[i])
            expected.append({QStringLiteral("PESHOSP.PES_CODIGO"), stays[i]});
        if (observations[i])
            expected.append({QStringLiteral("OBPESSOA.PES_CODIGO"), observations[i]});
        QCOMPARE(m.referencesByTable.size(), expected.size());
        for (int k = 0; k < expected.size(); ++k) {
            QCOMPARE(m.referencesByTable[k].reference, expected[k].reference);
            QCOMPARE(m.referencesByTable[k].rows, expected[k].rows);
        }
    }
}

void CandidatesTest::lookupDescriptions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("descriptions"); // codes 1, 2, ...
    QTest::addColumn<QList<QList<qint32>>>("groups");

    // ALEMÃ and ALEMA group; BRASILEIRA, Brasileira and BRASILEIRO group; ARGENTINA stays alone;
    // {2, 6} is expected before {1, 3, 5}.
    QTest::newRow("nationalities") << QStringLiteral("nacionalidade")
                                   << QStringList{"BRASILEIRA", "ALEMÃ", "Brasileira", "ARGENTINA", "BRASILEIRO", "ALEMA"}
                                   << QList<QList<qint32>>{{2, 6}, {1, 3, 5}};
    // The two DIÁRIA descriptions differ by a word and stay apart; the breakfast ones differ only
    // by accents and group.
    QTest::newRow("products") << QStringLiteral("produto")
                              << QStringList{"DIÁRIA STANDARD", "DIÁRIA LUXO", "CAFÉ DA MANHÃ", "CAFE DA MANHA"}
                              << QList<QList<qint32>>{{3, 4}};
    // MÉDICO and MUSICO stay apart; PROFESSOR and PROFESOR, one letter off, group.
    QTest::newRow("professions") << QStringLiteral("profissao")
                                 << QStringList{"MÉDICO", "MUSICO", "PROFESSOR", "PROFESOR"}
                                 << QList<QList<qint32>>{{3, 4}};
}

void CandidatesTest::lookupDescriptions()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, descriptions);
    QFETCH(QList<QList<qint32>>, groups);
    const KindOfRecord &k = *KindOfName(kind);
    TestDatabase db;
    Rows rows;
    // The table and columns come from the kind, so each row writes its own lookup table.
    for (int i = 0; i < descriptions.size(); ++i)
        rows << QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4, '%5')")
                    .arg(k.table, k.codeField, k.descriptionField)
                    .arg(i + 1)
                    .arg(descriptions[i]);
    rows.writeTo(db);
    const QList<CandidateGroup> found = search(db, k);
    QCOMPARE(codesOf(found), groups);
    // A description is all a lookup record has: a near spelling alone is a fair sign.
    QVERIFY(found.last().score >= 50);
}

void CandidatesTest::batchTextForTheCommandLine()
{
    CandidateGroup strong;
    strong.score = 95;
    strong.members = {member(7, QStringLiteral("A")), member(9, QStringLiteral("A")), member(12, QStringLiteral("A"))};
    // Member index 1, code 9, is the principal.
    strong.principal = 1;
    CandidateGroup weak;
    weak.score = 40;
    weak.members = {member(3, QStringLiteral("B")), member(4, QStringLiteral("B"))};
    const QList<CandidateGroup> groups{strong, weak};

    // The default threshold lets both groups through. Each line gives the kind, the principal's
    // code, then the other codes in member order; weak's principal is left at its default.
    QCOMPARE(CandidatesBatchText(persons(), groups),
             QStringLiteral("tipo;principal;duplicatas\npessoa;9;7,12\npessoa;3;4\n"));
    // A minimum of 50 drops the group scored 40, and the kind's name heads each line.
    QCOMPARE(CandidatesBatchText(*KindOfName(QStringLiteral("empresa")), groups, 50),
             QStringLiteral("tipo;principal;duplicatas\nempresa;9;7,12\n"));
    // A minimum of 96 is above 95, so only the heading remains.
    QCOMPARE(CandidatesBatchText(persons(), groups, 96), QStringLiteral("tipo;principal;duplicatas\n"));
}

void CandidatesTest::choiceGivesCodesAndKeys()
{
    CandidateGroup g;
    g.members = {member(5, QStringLiteral("ANA LIMA  ")), member(8, QStringLiteral("ANA  LIMA")),
                 member(11, QStringLiteral("Ana Lima"))};
    // Member 1 is the principal.
    const CandidateChoice choice = ChoiceOf(g, 1);
    QCOMPARE(choice.principal, 8);
    // The key is the code, " - " and the name with its trailing spaces trimmed but inner ones
    // kept.
    QCOMPARE(choice.principalKey, QStringLiteral("8 - ANA  LIMA"));
    QCOMPARE(choice.duplicates, (QList<qint32>{5, 11}));
    // Duplicates in member order, without the principal; "ANA LIMA  " loses its trailing spaces.
    QCOMPARE(choice.duplicateKeys, (QStringList{QStringLiteral("5 - ANA LIMA"), QStringLiteral("11 - Ana Lima")}));
}

void CandidatesTest::progressRunsToTheEndAndCancelStops()
{
    TestDatabaseOptions options;
    // A generated table of 3000 persons, enough for many progress steps.
    options.persons = 3000;
    TestDatabase db(options);

    SearchControl control;
    QList<int> seen;
    control.onProgress = [&](int percent) { seen.append(percent); };
    const QList<CandidateGroup> groups = FindCandidates(persons(), sourceOf(db), {}, &control);
    QVERIFY(!groups.isEmpty());
    // Progress ends at 100, never goes back and reports more than five steps.
    QCOMPARE(seen.last(), 100);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QVERIFY(seen.size() > 5);

    SearchControl stopping;
    // Cancels from the progress callback once 45 is reached; the search must then throw
    // SearchCancelled.
    stopping.onProgress = [&](int percent) {
        if (percent >= 45)
            stopping.cancel();
    };
    QVERIFY_THROWS_EXCEPTION(SearchCancelled, FindCandidates(persons(), sourceOf(db), {}, &stopping));
    // It stopped before 90.
    QVERIFY(stopping.percent() < 90);
    // The cancelled search left nothing behind: the database still answers and can be dropped.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_TIPO = '1'")).toInt(), 3000);
}

void CandidatesTest::searchRunsInAThreadBesideTheDataModule()
{
    TestDatabaseOptions options;
    options.persons = 2000;
    TestDatabase db(options);
    // The data module attaches with its transaction and person list open, as checked next.
    DataModuleScope scope;
    // The data module holds its transaction and its persons list open meanwhile.
    QVERIFY(DM->Transaction.active());
    QVERIFY(DM->QPessoa.isOpen());
    const QList<CountedReference> references = CountedReferences(persons());
    // DataModuleSource points at the same database as the fixture.
    const CandidateSource source = DataModuleSource();
    QCOMPARE(source.location, db.location());

    CandidateSearch searching;
    QList<Qt::HANDLE> progressThreads;
    // With this as the context object, progress reaches the lambda in the test's own thread, which
    // the check after the run asserts for every step.
    connect(&searching, &CandidateSearch::progressed, this,
            [&](int) { progressThreads.append(QThread::currentThreadId()); });
    // Spies on finished, so wait() runs the event loop until the search ends.
    QSignalSpy finished(&searching, &CandidateSearch::finished);
    // start() returns at once while the search goes on elsewhere.
    searching.start(persons(), source, references);
    QVERIFY(searching.running());
    // The window's thread goes on meanwhile: the data module's list still answers.
    QVERIFY(DM->QPessoa.locatePrefix(QStringLiteral("PES_NOME"), QStringLiteral("A")));
    // Up to 60 seconds.
    QVERIFY(finished.wait(60000));
    QVERIFY(!searching.running());
    QVERIFY2(searching.error().isEmpty(), qPrintable(searching.error()));
    QVERIFY(!searching.cancelled());
    QVERIFY(!progressThreads.isEmpty());
    QVERIFY(std::all_of(progressThreads.begin(), progressThreads.end(),
                        [](Qt::HANDLE h) { return h == QThread::currentThreadId(); }));

    // The same search run inline must give the same groups in the same order.
    const QList<CandidateGroup> inline_ = FindCandidates(persons(), source, references);
    QCOMPARE(codesOf(searching.groups()), codesOf(inline_));
    QVERIFY(!searching.groups().isEmpty());

    // A search cancelled in its thread ends with nothing and no error.
    searching.start(persons(), source, references);
    // Cancelled right after start.
    searching.cancel();
    QVERIFY(finished.wait(60000));
    QVERIFY(searching.cancelled());
    QVERIFY(searching.groups().isEmpty());
    QVERIFY(searching.error().isEmpty());
}

void CandidatesTest::searchThroughTheServer()
{
    // Runs only where a server for tests is configured.
    if (!serverAvailable())
        QSKIP("no Firebird server for tests (UNIF_TEST_SERVER)");
    ServerTestDatabase db;
    Rows rows;
    rows << person(1, QStringLiteral("JOSÉ DA CONCEIÇÃO SILVA"), 1, QStringLiteral("529.982.247-25"));
    rows << person(2, QStringLiteral("JOSE CONCEICAO SILVA"), 2, QStringLiteral("52998224725"));
    rows.writeTo(db);
    QVERIFY(db.location().contains(u':'));
    const QList<CandidateGroup> groups = search(db);
    QCOMPARE(codesOf(groups), (QList<QList<qint32>>{{1, 2}}));
    // Accented names come back intact through the server connection.
    QCOMPARE(groups[0].members[0].record.name, QStringLiteral("JOSÉ DA CONCEIÇÃO SILVA"));

    // A wrong password is the server's refusal, as its own text.
    CandidateSource wrong = sourceOf(db);
    wrong.password = QStringLiteral("not-the-password");
    // A wrong password makes FindCandidates throw db::DbError.
    QVERIFY_THROWS_EXCEPTION(db::DbError, FindCandidates(persons(), wrong, {}));
}

void CandidatesTest::generatedDuplicatesAreRecordedAndFound()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tov.gdb"));
    hostdb::GenerateOptions options;
    options.persons = 4000;
    // The expected lines below assume this seed and this count.
    options.seed = 7;
    hostdb::GenerateReport report;
    // Creates and fills the file, returning an open handle and filling report.
    auto generated = hostdb::createGenerated(path, hostdb::CreateOptions(), options, &report);

    // The record: its heading, the lookup tables' respellings, and each person's original.
    const QString text = hostdb::duplicatesText(report.duplicates);
    // The text starts with its heading and a CONHECI line.
    QVERIFY(text.startsWith(QStringLiteral("tabela;duplicata;original\nCONHECI;12;2\n")));
    QVERIFY(text.contains(QStringLiteral("\nNACIONAL;19;1\n")));
    QVERIFY(text.contains(QStringLiteral("\nPROFISS;20;4\n")));
    QHash<int, QString> names;
    for (const QVariantList &row : generated->rows(QStringLiteral("SELECT PES_CODIGO, PES_NOME FROM PESSOA")))
        names.insert(row[0].toInt(), row[1].toString());
    QList<QPair<int, int>> persons;
    for (const hostdb::GeneratedDuplicate &d : report.duplicates)
        if (d.table == QLatin1String("PESSOA"))
            persons.append({d.duplicate, d.original});
    // Enough person duplicates for the share checked at the end to mean something.
    QVERIFY(persons.size() > 100);
    for (const auto &[duplicate, original] : persons) {
        // Each duplicate has a higher code than its original and a different name.
        QVERIFY(duplicate > original);
        QVERIFY2(names.value(duplicate) != names.value(original), qPrintable(names.value(duplicate)));
    }
    // A company's e-mail is its own: only its respellings copy it, never a namesake.
    QHash<int, int> originalOf;
    for (const hostdb::GeneratedDuplicate &d : report.duplicates)
        if (d.table == QLatin1String("PESSOA"))
            originalOf.insert(d.duplicate, d.original);
    // Follows duplicate to original until it reaches a code that is no duplicate; the codes
    // strictly fall at each step, as checked above, so the loop ends.
    const auto firstOf = [&](int code) {
        while (originalOf.contains(code))
            code = originalOf.value(code);
        return code;
    };
    // Maps each e-mail to the first original company that holds it.
    QHash<QString, int> companyOfEmail;
    int companies = 0;
    for (const QVariantList &row :
         generated->rows(QStringLiteral("SELECT PES_CODIGO, PES_EMAIL FROM PESSOA WHERE PES_TIPO = '0' AND PES_EMAIL IS NOT NULL"))) {
        const QString email = row[1].toString().trimmed();
        const int company = firstOf(row[0].toInt());
        ++companies;
        // An e-mail seen before must lead to the same original company; the default value makes a
        // first sighting pass.
        QVERIFY2(companyOfEmail.value(email, company) == company, qPrintable(email));
        companyOfEmail.insert(email, company);
    }
    QVERIFY(companies > 100);
    // Closes the handle before the searches open the file.
    generated.reset();

    // Most of them are found again (the rest have a common name and share no document, phone or
    // e-mail with their original: nothing tells them from namesakes).
    QList<CandidateGroup> groups;
    // Persons and companies are searched apart, and their groups are appended into one list.
    for (const char *kind : {"pessoa", "empresa"})
        groups += FindCandidates(*KindOfName(QLatin1String(kind)), {path, QStringLiteral("SYSDBA"), QString()}, {});
    // Maps each code to the index of its group.
    QHash<int, int> groupOf;
    for (int g = 0; g < groups.size(); ++g)
        for (qint32 code : groups[g].codes())
            groupOf.insert(code, g);
    int found = 0;
    for (const auto &[duplicate, original] : persons)
        found += groupOf.contains(duplicate) && groupOf.value(duplicate) == groupOf.value(original, -1);
    // At least nine in ten, in integer arithmetic: 150 pairs need 135.
    QVERIFY2(found >= persons.size() * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(found).arg(persons.size())));
}

void CandidatesTest::phonesAsDesksTypeThem_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    // With or without the mobile's ninth digit, and with or without the area, it is one number.
    QTest::newRow("the ninth digit, with the area") << "(21) 7050-5808" << "(21) 97050-5808" << true;
    QTest::newRow("the ninth digit, without the area") << "7050-5808" << "97050-5808" << true;
    QTest::newRow("the ninth digit, one without the area") << "(21) 7050-5808" << "97050-5808" << true;
    // The +55 prefix is dropped, whether spaced or run together.
    QTest::newRow("+55 and the ninth digit") << "+55 21 97050-5808" << "21 7050-5808" << true;
    QTest::newRow("+55 run together") << "+5521970505808" << "(21) 97050-5808" << true;
    // 0XX and a trunk zero before the area are dropped.
    QTest::newRow("0XX and a trunk zero") << "0XX21 70505808" << "(021) 7050-5808" << true;
    // An extension after the number is ignored.
    QTest::newRow("an extension R.215") << "(11) 3456-7890 R.215" << "(11) 3456-7890" << true;
    QTest::newRow("an extension ramal 215") << "3456-7890 ramal 215" << "11 3456 7890" << true;
    // Either number in a field holding two can match.
    QTest::newRow("two numbers in one field") << "3456-7890 / 99876-5432" << "(11) 99876-5432" << true;
    // The 9 that ends area 19 is not read as a ninth digit, so areas 19 and 11 stay apart.
    QTest::newRow("an area ending in 9 is no ninth digit") << "(19) 3456-7890" << "(11) 3456-7890" << false;
    QTest::newRow("another area, the ninth digit typed") << "(21) 97050-5808" << "(31) 97050-5808" << false;
    // Extension 215 is not taken for the number's last digits.
    QTest::newRow("an extension is not the number") << "(11) 3456-7890 R.215" << "(11) 3456-7215" << false;
    QTest::newRow("too short") << "3456-789" << "3456789" << false;
    // Numbers of one repeated digit never match.
    QTest::newRow("one digit repeated") << "(11) 9999-9999" << "(11) 99999-9999" << false;
}

void CandidatesTest::phonesAsDesksTypeThem()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    // Checked in both orders, so the match must not depend on which side is which.
    QCOMPARE(SamePhoneNumber(a, b), same);
    QCOMPARE(SamePhoneNumber(b, a), same);
}

void CandidatesTest::twoRightDocumentsNeverInOneGroup()
{
    // Two ANA PAULA DE SOUZA of São Paulo with right CPFs that differ, and a third without one:
    // each of them alike to the third by name and city. The third may join one of them, never
    // both: no chain puts two right, different documents in one group.
    TestDatabase db;
    Rows rows;
    rows << person(10, QStringLiteral("ANA PAULA DE SOUZA"), 1, QStringLiteral("028.513.065-02"));
    rows << person(11, QStringLiteral("ANA PAULA DE SOUZA"), 1, QStringLiteral("506.747.130-10"));
    rows << person(12, QStringLiteral("ANA PAULA SOUZA"), 1);
    rows.writeTo(db);
    const QList<CandidateGroup> groups = search(db);
    // One group of two, holding 12 and one of 10 and 11, whichever it is.
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups[0].codes().size(), 2);
    QVERIFY(groups[0].codes().contains(12));
    for (const CandidateGroup &g : groups)
        QVERIFY2(!(g.codes().contains(10) && g.codes().contains(11)), "two right CPFs that differ in one group");
    // The same through a strong chain: 10 and 12 share a phone, 12 and 11 an e-mail.
    db.exec(QStringLiteral("UPDATE PESSOA SET PES_FONERE = '(11) 3456-7890' WHERE PES_CODIGO IN (10, 12)"));
    db.exec(QStringLiteral("UPDATE PESSOA SET PES_EMAIL = 'ana@email.com.br' WHERE PES_CODIGO IN (11, 12)"));
    for (const CandidateGroup &g : search(db))
        QVERIFY2(!(g.codes().contains(10) && g.codes().contains(11)), "two right CPFs that differ in one group");
}

void CandidatesTest::documentOnUnlikeNamesLinksNobody_data()
{
    QTest::addColumn<QList<Person>>("people");
    QTest::addColumn<QList<QList<qint32>>>("groups");
    QTest::addColumn<QList<qint32>>("holders"); // of the document listed apart

    // A placeholder CPF with right check digits, typed on three strangers.
    const QString placeholder = QStringLiteral("123.456.789-09");
    // Three unlike names on one CPF, the third written without punctuation: no group, and all
    // three are listed apart.
    QTest::newRow("a placeholder on three strangers")
        << QList<Person>{person(1, QStringLiteral("MARCIA REGINA DIAS"), 1, placeholder),
                         person(2, QStringLiteral("CARLOS NUNES"), 2, placeholder),
                         person(3, QStringLiteral("PEDRO HENRIQUE ALVES"), 3, QStringLiteral("12345678909"))}
        << QList<QList<qint32>>{} << QList<qint32>{1, 2, 3};
    // The husband's CPF on his wife's record: his two records are still his.
    const QString his = QStringLiteral("529.982.247-25");
    // 1 and 2 group by name and city, not by the CPF; all three holders are listed.
    QTest::newRow("a husband's CPF on his wife's record")
        << QList<Person>{person(1, QStringLiteral("JOAO PEREIRA LIMA"), 1, his),
                         person(2, QStringLiteral("JOÃO PEREIRA LIMA"), 1, his),
                         person(3, QStringLiteral("MARIA SOUZA LIMA"), 1, his)}
        << QList<QList<qint32>>{{1, 2}} << QList<qint32>{1, 2, 3};
}

void CandidatesTest::documentOnUnlikeNamesLinksNobody()
{
    QFETCH(QList<Person>, people);
    QFETCH(QList<QList<qint32>>, groups);
    QFETCH(QList<qint32>, holders);
    TestDatabase db;
    Rows rows;
    for (const Person &p : people)
        rows << p;
    rows.writeTo(db);
    // The request form returns the whole outcome: the groups and the documents listed apart.
    const CandidateOutcome outcome = FindCandidates(CandidateRequest{persons(), sourceOf(db), {}, {}, false});
    QCOMPARE(codesOf(outcome.groups), groups);
    for (const CandidateGroup &g : outcome.groups)
        QVERIFY(!g.reasons.contains(MatchReason::SameDocument));
    QCOMPARE(outcome.documents.size(), 1);
    QList<qint32> listed;
    for (const CandidateRecord &r : outcome.documents[0].holders)
        listed << r.code;
    QCOMPARE(listed, holders);
    // The document is shown as the first holder typed it, and the holders come in code order.
    QCOMPARE(outcome.documents[0].document, people.first().cpf);
    QCOMPARE(outcome.documents[0].holders.first().name, people.first().name);
    QCOMPARE(RepeatedDocumentText(), QStringLiteral("documento repetido em nomes diferentes"));
}

void CandidatesTest::recordWithoutCityIsNoWildcard()
{
    // CARLOS HENRIQUE ALMEIDA in Rio (1), in Caxias do Sul (2) and without a city: the name alone
    // links records of one city, and a record without one to nobody.
    TestDatabase db;
    Rows rows;
    rows << person(1, QStringLiteral("CARLOS HENRIQUE ALMEIDA"), 1);
    rows << person(2, QStringLiteral("CARLOS HENRIQUE ALMEIDA"), 2);
    // City 0 is written as NULL.
    rows << person(3, QStringLiteral("CARLOS HENRIQUE ALMEIDA"), 0);
    rows.writeTo(db);
    // The same name in two cities and once without a city: no group.
    QVERIFY(search(db).isEmpty());
    // The one without a city joins the one it shares a contact with.
    db.exec(QStringLiteral("UPDATE PESSOA SET PES_EMAIL = 'carlos.almeida@email.com.br' WHERE PES_CODIGO IN (1, 3)"));
    // The shared e-mail links 3 to 1 only.
    QCOMPARE(codesOf(search(db)), (QList<QList<qint32>>{{1, 3}}));
}

void CandidatesTest::mobileWithAndWithoutItsNinthDigit()
{
    // The same guest before and after the ninth digit, in two cities (the name alone would not
    // link them).
    Person before = person(1, QStringLiteral("LUCIANA MOTA FARIAS"), 1);
    before.mobile = QStringLiteral("(21) 7050-5808");
    Person after = person(2, QStringLiteral("LUCIANA M. FARIAS"), 2);
    after.mobile = QStringLiteral("+55 21 97050-5808");
    // Grouped without a database first.
    const QList<CandidateGroup> groups = groupsOf({before, after}).groups;
    QCOMPARE(codesOf(groups), (QList<QList<qint32>>{{1, 2}}));
    // The link is the phone, not the name.
    QVERIFY(groups[0].reasons.contains(MatchReason::SamePhone));
    // Read from a table too.
    TestDatabase db;
    Rows rows;
    rows << before << after;
    rows.writeTo(db);
    QCOMPARE(codesOf(search(db)), (QList<QList<qint32>>{{1, 2}}));
}

void CandidatesTest::reasonsNameWhatMatched_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("reasons"); // empty: not grouped

    // Siblings sharing the home phone: their given names in another order are two people, and
    // no accent differs between them.
    QTest::newRow("siblings: given names swapped") << "JOSÉ MARIA BATISTA" << "MARIA JOSÉ BATISTA" << "";
    // Each later row expects the full reasons text, naming how the names matched beside the phone.
    QTest::newRow("the surname first") << "SILVA, JOSÉ CARLOS" << "JOSÉ CARLOS SILVA"
                                       << "mesmas palavras em outra ordem, telefone igual";
    QTest::newRow("accents alone") << "JOSÉ CARLOS SILVA" << "JOSE CARLOS SILVA" << "nome igual sem acentos, telefone igual";
    QTest::newRow("a particle left out") << "JOSE DA SILVA PRADO" << "JOSE SILVA PRADO"
                                         << "nome igual sem partículas ou pontuação, telefone igual";
    QTest::newRow("an abbreviation") << "FCO. DE ASSIS PRADO" << "FRANCISCO DE ASSIS PRADO"
                                     << "telefone igual, nome abreviado";
    QTest::newRow("a nickname") << "ZÉ CARLOS PRADO" << "JOSÉ CARLOS PRADO" << "telefone igual, apelido no lugar do nome";
    QTest::newRow("words run together") << "JOSE DESOUZA PRADO" << "JOSE DE SOUZA PRADO"
                                        << "telefone igual, palavras emendadas";
    QTest::newRow("a name more") << "ANA PAULA PRADO" << "ANA PAULA PRADO LIMA" << "telefone igual, um nome a mais ou a menos";
    QTest::newRow("a letter off") << "FERNANDA PRADO" << "FERMANDA PRADO" << "telefone igual, uma letra diferente";
}

void CandidatesTest::reasonsNameWhatMatched()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, reasons);
    // Two cities, one mobile: the names decide whether and why.
    Person x = person(1, a, 1);
    x.mobile = QStringLiteral("(11) 98765-4321");
    Person y = person(2, b, 2);
    y.mobile = QStringLiteral("11 98765-4321");
    const QList<CandidateGroup> groups = groupsOf({x, y}).groups;
    // An empty expectation means no group at all.
    if (reasons.isEmpty()) {
        QVERIFY(groups.isEmpty());
        return;
    }
    QCOMPARE(groups.size(), 1);
    QCOMPARE(MatchReasonsText(groups[0].reasons, NameStyle::Person), reasons);
}

void CandidatesTest::looserNamesNeedAPersonalIdentity_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("shared"); // cpf, email, mobile, landline, address or none
    QTest::addColumn<bool>("grouped");

    // A name more or less is a mother's and her daughter's too: a home's landline or address
    // does not say they are one; a CPF, an e-mail or a mobile does.
    const QString mother = QStringLiteral("MARIA SILVA PRADO");
    const QString daughter = QStringLiteral("MARIA EDUARDA SILVA PRADO");
    // A CPF, an e-mail or a mobile links mother and daughter.
    for (const char *field : {"cpf", "email", "mobile"})
        QTest::addRow("a name more, the same %s", field) << mother << daughter << QString::fromLatin1(field) << true;
    // A landline, an address or nothing does not.
    for (const char *field : {"landline", "address", "none"})
        QTest::addRow("a name more, the same %s", field) << mother << daughter << QString::fromLatin1(field) << false;
    // A letter off is a slip wherever it is shared; alone, in two cities, it says nothing.
    QTest::newRow("a letter off, the same landline") << "DEBORA SOARES" << "DEBOLRA SOARES" << "landline" << true;
    QTest::newRow("a letter off, nothing shared") << "DEBORA SOARES" << "DEBOLRA SOARES" << "none" << false;
}

void CandidatesTest::looserNamesNeedAPersonalIdentity()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, shared);
    QFETCH(bool, grouped);
    Person x = person(1, a, 1);
    Person y = person(2, b, 2);
    // Sets the same field on both; "none" matches no branch and leaves both bare.
    for (Person *p : {&x, &y}) {
        if (shared == QLatin1String("cpf"))
            p->cpf = QStringLiteral("529.982.247-25");
        else if (shared == QLatin1String("email"))
            p->email = QStringLiteral("prado@email.com.br");
        else if (shared == QLatin1String("mobile"))
            p->mobile = QStringLiteral("(11) 98765-4321");
        else if (shared == QLatin1String("landline"))
            p->phone = QStringLiteral("(11) 3456-7890");
        else if (shared == QLatin1String("address")) {
            p->cep = 1310100;
            p->address = QStringLiteral("AV. PAULISTA, 1000");
        }
    }
    // Cities 1 and 2 differ, so only the shared field can link them.
    QCOMPARE(groupsOf({x, y}).groups.size(), grouped ? 1 : 0);
}

void CandidatesTest::namesakesWithContactsOfTheirOwn_data()
{
    QTest::addColumn<bool>("emailsDiffer");
    QTest::addColumn<bool>("mobilesDiffer");
    QTest::addColumn<bool>("grouped");

    // One name in one city and nothing shared: a guest with a new e-mail or a new mobile is still
    // suggested; one whose e-mail and mobile both differ is a namesake.
    QTest::newRow("nothing of their own") << false << false << true;
    QTest::newRow("another e-mail") << true << false << true;
    QTest::newRow("another mobile") << false << true << true;
    QTest::newRow("another e-mail and another mobile") << true << true << false;
}

void CandidatesTest::namesakesWithContactsOfTheirOwn()
{
    QFETCH(bool, emailsDiffer);
    QFETCH(bool, mobilesDiffer);
    QFETCH(bool, grouped);
    Person x = person(1, QStringLiteral("ROSIMEIRE MENDES PRADO"), 1);
    Person y = person(2, QStringLiteral("ROSIMEIRE MENDES PRADO"), 1);
    if (emailsDiffer) {
        x.email = QStringLiteral("rosi@email.com.br");
        y.email = QStringLiteral("rmprado@email.com.br");
    }
    if (mobilesDiffer) {
        x.mobile = QStringLiteral("(11) 98765-4321");
        y.mobile = QStringLiteral("(11) 91234-5678");
    }
    QCOMPARE(groupsOf({x, y}).groups.size(), grouped ? 1 : 0);
}

void CandidatesTest::commonWordsTellNamesakesByTheirContacts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("contactsOfX");
    QTest::addColumn<QString>("contactsOfY");
    QTest::addColumn<bool>("grouped");

    // Contacts as "phone/mobile/e-mail", "-" for none. CAUÃ JESUS is a name of common words in
    // the table below; ROSIMEIRE MENDES PRADO is not.
    const QString common = QStringLiteral("CAUÃ JESUS");
    const QString rare = QStringLiteral("ROSIMEIRE MENDES PRADO");
    // Typed again with no contacts: still grouped.
    QTest::newRow("common words, typed again without contacts")
        << common << "(11) 3456-7890/(11) 98765-4321/caua@email.com.br" << "-/-/-" << true;
    // One shared personal contact outweighs another that differs.
    QTest::newRow("common words, the same e-mail and another mobile")
        << common << "-/(11) 98765-4321/caua@email.com.br" << "-/(11) 91234-5678/caua@email.com.br" << true;
    QTest::newRow("common words, the same mobile and another landline")
        << common << "(11) 3456-7890/(11) 98765-4321/-" << "(11) 3111-2222/(11) 98765-4321/-" << true;
    // Common words, and contacts of their own on each side: namesakes.
    QTest::newRow("common words, a landline and a mobile of their own")
        << common << "(11) 3456-7890/-/-" << "-/(11) 98765-4321/-" << false;
    QTest::newRow("common words, e-mails of their own")
        << common << "-/-/caua@email.com.br" << "-/-/cjesus@email.com.br" << false;
    // The same contacts under the rare name still group.
    QTest::newRow("a rare name, a landline and a mobile of their own")
        << rare << "(11) 3456-7890/-/-" << "-/(11) 98765-4321/-" << true;
}

void CandidatesTest::commonWordsTellNamesakesByTheirContacts()
{
    QFETCH(QString, name);
    QFETCH(QString, contactsOfX);
    QFETCH(QString, contactsOfY);
    QFETCH(bool, grouped);
    // A table large enough to tell its words' frequencies, where half the names begin with CAUÃ
    // and half end in JESUS, all in another city and none alike.
    QList<Person> people;
    // 1200 fillers with codes 10 to 1209, all in city 2.
    for (int i = 0; i < 1200; ++i) {
        // Each i gives a distinct four-letter word, K followed by i written as three base-26
        // letters: i = 0 gives KAAA, i = 27 KABB and i = 1199 KBUD.
        const QString word = QStringLiteral("K") + QChar(u'A' + i / 676) + QChar(u'A' + i / 26 % 26) + QChar(u'A' + i % 26);
        // Odd i gives CAUÃ and the word, even i the word and JESUS, so each common word appears in
        // 600 names.
        people << person(10 + i, i % 2 ? QStringLiteral("CAUÃ ") + word : word + QStringLiteral(" JESUS"), 2);
    }
    const auto withContacts = [&](int code, const QString &contacts) {
        const QStringList c = contacts.split(u'/');
        Person p = person(code, name, 1);
        // A '-' leaves the field empty.
        p.phone = c[0] == u'-' ? QString() : c[0];
        p.mobile = c[1] == u'-' ? QString() : c[1];
        p.email = c[2] == u'-' ? QString() : c[2];
        return p;
    };
    people << withContacts(1, contactsOfX) << withContacts(2, contactsOfY);
    bool together = false;
    for (const CandidateGroup &g : groupsOf(people).groups) {
        // If 1 and 2 share a group, that group holds no filler.
        QVERIFY2(!g.codes().contains(1) || !g.codes().contains(2) || g.codes().size() == 2, "a filler joined them");
        together = together || (g.codes().contains(1) && g.codes().contains(2));
    }
    QCOMPARE(together, grouped);
}

void CandidatesTest::documentAloneDoesNotOutrankNameAndContact()
{
    // Group 1-2: the same CPF and names alike only with a middle name more. Group 3-4: the same
    // name and the same e-mail. Neither shares anything else; all in different cities.
    Person a = person(1, QStringLiteral("RENATA LOPES FARIAS"), 1, QStringLiteral("529.982.247-25"));
    Person b = person(2, QStringLiteral("RENATA CRISTINA LOPES FARIAS"), 2, QStringLiteral("52998224725"));
    Person c = person(3, QStringLiteral("OTAVIO BRANDAO LIMA"), 1);
    c.email = QStringLiteral("otavio@email.com.br");
    Person d = person(4, QStringLiteral("OTAVIO BRANDAO LIMA"), 3);
    d.email = QStringLiteral("otavio@email.com.br");
    const QList<CandidateGroup> groups = groupsOf({a, b, c, d}).groups;
    // The name-and-e-mail group ranks above the CPF one.
    QCOMPARE(codesOf(groups), (QList<QList<qint32>>{{3, 4}, {1, 2}}));
    QVERIFY(groups[0].score > groups[1].score);
    // A document and the same name: as strong as the same name and a contact.
    b.name = a.name;
    const QList<CandidateGroup> again = groupsOf({a, b, c, d}).groups;
    QCOMPARE(again.size(), 2);
    QCOMPARE(again[0].score, again[1].score);
}

void CandidatesTest::namesOfTwoPeopleKeepAChainApart()
{
    // RAFA shares a mobile with RAFAEL and an e-mail with RAFAELA (twins): a man and a woman are
    // never put in one group, whatever links them.
    Person nickname = person(1, QStringLiteral("RAFA GOMES PRADO"), 1);
    nickname.mobile = QStringLiteral("(11) 98765-4321");
    nickname.email = QStringLiteral("gomes.prado@email.com.br");
    Person him = person(2, QStringLiteral("RAFAEL GOMES PRADO"), 2);
    him.mobile = nickname.mobile;
    Person her = person(3, QStringLiteral("RAFAELA GOMES PRADO"), 3);
    her.email = nickname.email;
    // One group of two: RAFA joins one of them, never both.
    const QList<CandidateGroup> groups = groupsOf({nickname, him, her}).groups;
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups[0].codes().size(), 2);
    // RAFAEL and RAFAELA are never together.
    QVERIFY(!(groups[0].codes().contains(2) && groups[0].codes().contains(3)));
}

QTEST_GUILESS_MAIN(CandidatesTest)
#include "tst_candidates.moc"
