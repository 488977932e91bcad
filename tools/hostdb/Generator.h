#pragma once
// Fills an empty host database with plausible data: persons and companies with Brazilian names,
// cities, phones and CPF/CNPJ numbers, the four lookup tables, operators, references in every
// referencing table, and deliberate duplicates (the same person or item spelled differently).

#include "HostDb.h"

#include <QMap>
#include <QString>

namespace hostdb {

/// What to generate. Everything is derived from the seed, so a seed gives the same data again.
struct GenerateOptions {
    int persons = 0;            ///< rows of PESSOA with PES_TIPO '1' (duplicates included)
    int companies = -1;         ///< rows with PES_TIPO '0'; -1 means a tenth of persons (at least 1)
    quint32 seed = 1;
    int lancPerPerson = 1;      ///< rows of LANCCON and of LANCMES for each person and company
    int duplicatePercent = 5;   ///< share of person and company rows that respell an earlier row
    /// Persons and companies typed as hotel front desks type them (see DeskTyping.h), with
    /// labelled duplicates and hard negatives, instead of respellings of random names.
    bool deskTyping = false;
};

/// Two generated records the truth speaks of (desk typing): one typed again from the other, or
/// two records of different persons or companies made alike on purpose.
struct LabelledPair {
    QString table;
    int record = 0;
    int other = 0;
    bool duplicate = false;
    QString kind; ///< the variations ("nono-digito+apelido") or the hard negative ("pai-e-filho")
};

/// A record made on purpose as another spelling of an earlier record of the same table.
struct GeneratedDuplicate {
    QString table;     ///< PESSOA, CONHECI, NACIONAL, PRODSERV or PROFISS
    int duplicate = 0; ///< code of the respelled record
    int original = 0;  ///< code of the record it respells (itself possibly a respelling)
};

/// What was inserted, and how long it took.
struct GenerateReport {
    QMap<QString, qint64> rowsPerTable;
    /// Every deliberate duplicate, in the order of the tables and codes they were inserted in.
    QList<GeneratedDuplicate> duplicates;
    /// Desk typing: every duplicate with its variations, and the hard negatives.
    QList<LabelledPair> labelled;
    qint64 totalRows = 0;
    double seconds = 0;            ///< inserting the rows
    double constraintSeconds = 0;  ///< adding the keys afterwards (createGenerated only)
};

/// Inserts the data in one transaction with prepared statements. The host tables must be empty.
GenerateReport generate(Database &db, const GenerateOptions &options);

/// Creates a new host database already filled: the tables first, then the data, then the keys
/// (much faster than generating into a database that has its keys). The result is the same
/// database as create() followed by generate().
std::unique_ptr<Database> createGenerated(const QString &location, const CreateOptions &create,
                                         const GenerateOptions &generate, GenerateReport *report = nullptr);

/// The duplicates as a text file: the line "tabela;duplicata;original", then one line
/// "TABLE;DUPLICATE;ORIGINAL" per duplicate.
QString duplicatesText(const QList<GeneratedDuplicate> &duplicates);

/// The labelled pairs as a text file: the line "tabela;registro;outro;relacao;tipo", then one
/// line per pair, "PESSOA;1234;567;duplicata;nono-digito+apelido" or
/// "PESSOA;88;301;distinto;pai-e-filho".
QString labelledText(const QList<LabelledPair> &pairs);

/// A respelling of a name as operators produce them (accents dropped, case changed, a middle
/// name abbreviated, a connector left out, two letters swapped...); never equal to the name.
QString respell(const QString &name, quint32 seed);

/// A valid CPF "000.000.000-00" from nine digits; a valid CNPJ "00.000.000/0001-00" from eight.
QString formatCpf(qint64 nineDigits);
QString formatCnpj(qint64 eightDigits);

} // namespace hostdb
