#pragma once
// Possible duplicates: groups of records of one kind that are probably the same record typed
// twice, found from one read of the kind's table, ranked by a score, each with its reasons and a
// suggested principal.
//
// Two records are compared only when they meet in a block: the same CPF/CNPJ digits, e-mail,
// phone (the subscriber's eight digits), postal code with street number, or, for records of one
// city, a key of their names (see NameBlockKeys). A block larger than its limit is skipped: a
// value held by many records (an agency's phone, a placeholder e-mail) identifies nobody, and a
// name held by many says little.
//
// A link between two records is strong when their names are alike (see NameMatch.h: Related or
// better) and they share a document, an e-mail, a phone or a postal address; a value that
// records of unlike names hold as well (a family's phone, a husband's CPF typed on his wife's
// record) links only names alike without a name left out or a letter off. Strong links join
// groups transitively. Names alike alone (Similar or better, in one city both records name, for
// names that are not common in the table) are a weak link: it joins records only where every
// name of the group it makes is alike to every other, and never brings a group that a strong
// link holds into another group. A record without a city links by name only to records it shares
// a contact with.
//
// Whatever chain of links would join them, a group never holds two records whose CPFs or CNPJs
// both have right check digits and differ (namesakes, a company's branches), two records whose
// names plainly belong to two people (NamesConflict), or two records the operator marked as not
// duplicates ("Não são duplicidades", see Dismissals.h). A document held by records of unlike
// names is listed apart, as data to correct, and never suggests a merge.

#include "engine/catalog/Kinds.h"
#include "engine/candidates/NameMatch.h"

#include "DataAccess.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QThread;
class DismissedPairs;

/// Why two records are taken for the same record, in the order the reasons are shown.
enum class MatchReason {
    SameDocument,             ///< "mesmo CPF" / "mesmo CNPJ"
    SameName,                 ///< "mesmo nome"
    SameNameWithoutAccents,   ///< "nome igual sem acentos"
    SameNameWithoutParticles, ///< "nome igual sem partículas ou pontuação"
    SameWordsOtherOrder,      ///< "mesmas palavras em outra ordem"
    SameEmail,                ///< "mesmo e-mail"
    SamePhone,                ///< "telefone igual"
    SamePostalAddress,        ///< "mesmo CEP e número"
    SimilarName,              ///< "nome parecido"
    AbbreviatedName,          ///< "nome abreviado"
    NicknameForName,          ///< "apelido no lugar do nome"
    CutName,                  ///< "nome cortado no limite do campo"
    WordsRunTogether,         ///< "palavras emendadas"
    NameMoreOrLess,           ///< "um nome a mais ou a menos"
    OneLetterOff,             ///< "uma letra diferente"
    SameCity,                 ///< "mesma cidade"
};

/// The operator's text of a reason; companies' documents are CNPJs, persons' CPFs.
QString MatchReasonText(MatchReason reason, NameStyle style);
/// The texts of reasons joined by ", ".
QString MatchReasonsText(const QList<MatchReason> &reasons, NameStyle style);
/// The text a document held by records of unlike names is listed under.
QString RepeatedDocumentText();

/// A record as the search reads it. Persons and companies have every field; lookup records have
/// a code and a description (in name) only.
struct CandidateRecord {
    qint32 code = 0;
    QString name;      ///< PES_NOME or the description, without trailing blanks
    QString document;  ///< PES_CNPJF as typed
    QString email;     ///< PES_EMAIL
    QStringList phones; ///< PES_FONERE, PES_FONECO, PES_FONECE, PES_FAX; empty texts for NULL
    qint32 postalCode = 0; ///< PES_CEP; 0 for NULL
    QString address;   ///< PES_ENDERE
    qint32 city = 0;   ///< CID_CODIGO; 0 for NULL
    QString cityName;  ///< "CIDADE/UF" of the city

    /// The first phone filled in; empty when there is none.
    QString mainPhone() const;
};

/// Whether a CPF or CNPJ field as typed holds a document whose check digits are right.
bool ValidDocument(const QString &document);

/// Whether two phone fields as typed hold one line: the subscriber's last eight digits agree (a
/// mobile's ninth digit aside), and the areas where both give one; the country code (+55), a
/// trunk prefix and an extension ("R.215", "ramal 215") aside.
bool SamePhoneNumber(const QString &a, const QString &b);

/// Rows of a referencing table that name a record, as one statement of the kind's set reaches them.
struct ReferenceCount {
    QString reference; ///< "TABELA.COLUNA"
    qint64 rows = 0;
};

/// A record of a group.
struct CandidateMember {
    CandidateRecord record;
    qint64 references = 0;                ///< all the rows below
    QList<ReferenceCount> referencesByTable; ///< the statements that reach at least one row
};

/// Records that are probably one and the same.
struct CandidateGroup {
    int score = 0;                  ///< 1 to 100: the weakest of the links that hold the group
    QList<MatchReason> reasons;     ///< of those links, in MatchReason order
    QList<CandidateMember> members; ///< by code
    int principal = 0;              ///< index of the suggested principal in members
    /// The operator's decisions that set members of the group apart ("Não são duplicidades");
    /// only a search that includes dismissed groups gives groups with any.
    QList<qint64> dismissals;

    QList<qint32> codes() const;
};

/// A document (CPF or CNPJ) typed on records whose names are not alike: a placeholder typed on
/// strangers, a husband's CPF on his wife's record. Data to correct, never a merge to suggest.
struct RepeatedDocument {
    QString document;               ///< as the first of its holders has it
    QList<CandidateRecord> holders; ///< by code
};

/// What a search found.
struct CandidateOutcome {
    QList<CandidateGroup> groups;        ///< strongest first
    QList<RepeatedDocument> documents;   ///< documents held by unlike names, by document
};

/// The limits of the search. The defaults suit hotel tables of a few hundred to a few hundred
/// thousand records.
struct CandidateRules {
    /// A CPF/CNPJ, e-mail, phone or postal address held by more records is shared, not an identity.
    int identityLimit = 6;
    /// Name blocks with more records are not compared within (their members still meet by
    /// identity or by other keys of their names).
    int nameBlockLimit = 30;
    /// A name (its folded words) held by more records is common: the name alone does not
    /// suggest a duplicate.
    int commonNameLimit = 6;
    /// So is a name whose words are so common that a record may expect more namesakes than this
    /// in its city (each word's share of the table, multiplied, times the city's records).
    double commonNameOdds = 0.05;
    /// Descriptions are compared each with each up to this many records (lookup tables).
    int compareAllLimit = 2000;
    /// A group never grows beyond this many records: a chain that long joins strangers.
    int groupLimit = 12;
    /// Threads comparing records (0: as many as the machine has, at most 8).
    int threads = 0;
};

/// Thrown by a search that was asked to stop.
class SearchCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "search cancelled"; }
};

/// Progress and cancellation of a search, shared by the thread that searches and the one that
/// waits. Every member may be called from either thread.
class SearchControl {
public:
    /// Asks the search to stop at its next step (it then throws SearchCancelled).
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    /// Whole percent done, 0 to 100.
    int percent() const { return m_percent; }

    /// Called by the searching thread whenever the percent changes (set it before starting).
    std::function<void(int percent)> onProgress;

    /// Used by the search: sets the percent, then throws SearchCancelled when cancelled.
    void step(int percent);

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_percent{0};
};

/// The groups of probable duplicates among the records, strongest first (then the larger, then
/// the lowest code), and the documents held by unlike names. Every group has the lowest code as
/// suggested principal and no reference counts; CountReferences sets both. Pairs the dismissed
/// decisions set apart are never grouped, unless includeDismissed: then they are grouped as if
/// undecided and each group names the decisions it goes against. The control's percent goes from
/// `from` to `to`.
CandidateOutcome GroupCandidates(const QList<CandidateRecord> &records, NameStyle style,
                                 const CandidateRules &rules = {}, const DismissedPairs *dismissed = nullptr,
                                 bool includeDismissed = false, SearchControl *control = nullptr, int from = 0,
                                 int to = 100);

/// How the names of a kind are compared.
NameStyle NameStyleOf(const KindOfRecord &kind);

/// A column that a merge of the kind moves or clears: references are counted there.
struct CountedReference {
    QString table;
    QString column;
    bool text = false; ///< its statement writes the codes in apostrophes
    QString label() const { return table + u'.' + column; }
};
/// The columns the kind's statement set reaches, each once, in the order of the set, without
/// the record's own delete. Builds the set as a run would (for persons through the data
/// module's connection, which tells which optional tables exist): call it where the data module
/// lives, then hand the list to the search.
QList<CountedReference> CountedReferences(const KindOfRecord &kind);

/// Counts, for every member of every group, the rows naming it in each counted reference, in
/// batches of codes; then makes the member with the most rows (the lowest code on a tie) each
/// group's suggested principal. Reads in the given transaction.
void CountReferences(QList<CandidateGroup> &groups, const QList<CountedReference> &references,
                     db::Transaction &transaction, SearchControl *control = nullptr, int from = 0, int to = 100);

/// Where a search reads: a database and the user it connects as.
struct CandidateSource {
    QString location;
    QString user;
    QString password;
};
/// The data module's database with the program's own credentials, as the data module connects.
/// Throws SettingsError when the program's settings cannot be used.
CandidateSource DataModuleSource();

/// What to search: the kind, where, the columns whose references are counted (see
/// CountedReferences), the limits, and whether groups the operator dismissed are shown too.
struct CandidateRequest {
    KindOfRecord kind;
    CandidateSource source;
    QList<CountedReference> references;
    CandidateRules rules;
    bool includeDismissed = false;
};

/// The whole search, on a connection of its own (so it may run in a thread of its own): reads
/// the kind's records once, as they arrive, in a snapshot transaction that changes nothing,
/// with the operator's decisions on them; groups them, reads the details of the groups' members
/// and counts their references. Throws db::DbError, and SearchCancelled when cancelled.
CandidateOutcome FindCandidates(const CandidateRequest &request, SearchControl *control = nullptr);
/// The groups alone, dismissed ones left out.
QList<CandidateGroup> FindCandidates(const KindOfRecord &kind, const CandidateSource &source,
                                     const QList<CountedReference> &references, SearchControl *control = nullptr,
                                     const CandidateRules &rules = {});

/// What marking a group means: the principal's code and key and those of the duplicates.
struct CandidateChoice {
    qint32 principal = 0;
    QString principalKey;
    QList<qint32> duplicates;  ///< by code
    QStringList duplicateKeys; ///< RecordKeys, in the order of duplicates
};
/// The group's members with the member at index principal as principal.
CandidateChoice ChoiceOf(const CandidateGroup &group, int principal);

/// The groups as a batch file for the command line: the line "tipo;principal;duplicatas", then
/// "KIND;PRINCIPAL;D1,D2,..." for every group whose score reaches minScore, with the kind's
/// command-line name and the suggested principal.
QString CandidatesBatchText(const KindOfRecord &kind, const QList<CandidateGroup> &groups, int minScore = 0);

/// Runs FindCandidates in a thread of its own, with its own connection, so that the window that
/// waits keeps painting and answering keys. finished() comes on the owner's thread.
class CandidateSearch : public QObject {
    Q_OBJECT
public:
    explicit CandidateSearch(QObject *parent = nullptr);
    /// Cancels a search still running and waits for its thread.
    ~CandidateSearch() override;

    /// Starts a search (a previous one must have finished).
    void start(const CandidateRequest &request);
    void start(const KindOfRecord &kind, const CandidateSource &source, const QList<CountedReference> &references,
               const CandidateRules &rules = {});
    /// Asks the running search to stop; finished() follows with cancelled() true.
    void cancel();
    bool running() const;
    /// Waits up to the given milliseconds for the thread to end (tests, closing).
    bool wait(int milliseconds);

    int percent() const { return m_control ? m_control->percent() : 0; }
    /// After finished(): the groups found (empty when cancelled or failed).
    QList<CandidateGroup> groups() const { return m_outcome.groups; }
    /// After finished(): the documents held by unlike names.
    QList<RepeatedDocument> documents() const { return m_outcome.documents; }
    /// After finished(): the error's text, empty when the search completed or was cancelled.
    QString error() const { return m_error; }
    bool cancelled() const { return m_cancelled; }

signals:
    /// The percent done changed (on the owner's thread).
    void progressed(int percent);
    void finished();

private:
    void collect();

    std::shared_ptr<SearchControl> m_control;
    QThread *m_thread = nullptr;
    CandidateOutcome m_outcome;
    QString m_error;
    bool m_cancelled = false;
    struct Result;
    std::shared_ptr<Result> m_result;
};
