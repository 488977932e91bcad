#pragma once
// Persons and companies typed as hotel front desks type them over the years: the same guest
// registered again with the name abbreviated, a nickname, a name cut at the column's width, a
// name left out or added, a letter off, two words run together, the surname first; the mobile
// with and without its ninth digit, with +55 or an extension; documents without punctuation or
// with a slip; the city left blank. And the records that look alike without being one: namesakes
// in other cities and in one city, fathers and sons at one address, spouses sharing a phone and an
// e-mail, twins, siblings, a mother and her daughter, travel agencies' contacts typed on their
// guests, placeholder CPFs, a husband's CPF on his wife's record, companies' branches and
// namesakes. Every record and every such pair is labelled, so that the search for possible
// duplicates can be measured kind by kind.

#include <QList>
#include <QString>

#include <vector>

namespace hostdb::desk {

/// A city the records may name.
struct City {
    int code = 0;
    QString name;
    QString uf;
    int ddd = 0;
    int cepBase = 0; ///< first five digits of its postal codes
};

/// A row of PESSOA as typed.
struct Row {
    int code = 0;
    bool company = false;
    QString name;
    QString address;
    QString district;
    int postalCode = 0; ///< 0: NULL
    QString homePhone;
    QString workPhone;
    QString mobile;
    QString fax;
    QString email;
    QString document;
    int city = 0;       ///< 0: NULL
    bool duplicate = false;
};

/// Two records the truth speaks of: one typed again from the other, or two records of different
/// persons or companies made alike on purpose.
struct Pair {
    int record = 0;
    int other = 0;
    bool duplicate = false;
    QString kind; ///< the variations ("nono-digito+apelido") or the hard negative ("pai-e-filho")
};

struct Result {
    std::vector<Row> rows; ///< by code, from the first code given
    QList<Pair> pairs;
};

/// Persons and companies (about an eighth of them typed more than once), with codes from
/// firstCode on, persons first. The same seed gives the same records.
Result TypeAsDesks(int persons, int companies, unsigned seed, const QList<City> &cities, int firstCode);

/// The variation kinds a duplicate's label may name, and the hard-negative kinds, in the order
/// reports list them.
QStringList VariationKinds();
QStringList HardNegativeKinds();

} // namespace hostdb::desk
