#pragma once
// The possible-duplicates dialog: groups of records of one kind that are probably the same record
// typed twice, found by a search that runs in a thread of its own while the window keeps
// answering, ranked from the most likely, each with its reasons. The operator picks a group, may
// choose another principal than the suggested one, and marks it; the main window then sets its
// own marks from the choice. Or the operator records that a group (or one record of it) is not
// one record: "Não são duplicidades", after confirming who is deciding; the search never puts
// those records together again. Documents (CPF/CNPJ) typed on records of unlike names are listed
// apart, as data to correct.

#include "engine/candidates/Candidates.h"

#include <QDialog>

#include <optional>

class Gauge;
class KeyPreview;
class Panel;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
class CandidateGroupsModel;

/// "Possíveis duplicidades": the groups found, the records of the selected group with their
/// details and reference counts, the principal marked P and the duplicates D.
class TFDuplicidades : public QDialog {
    Q_OBJECT
public:
    /// Builds the components, empty.
    explicit TFDuplicidades(QWidget *parent = nullptr);
    ~TFDuplicidades() override;

    /// Looks for possible duplicates of the kind in the data module's database, through a
    /// connection of its own in a thread of its own: the window shows the progress and a Cancel
    /// button meanwhile. A failure is shown in an error message and in the window.
    void search(const KindOfRecord &kind);
    /// Shows groups already found, as a finished search shows them, and the documents found apart.
    void showGroups(const KindOfRecord &kind, const QList<CandidateGroup> &groups,
                    const QList<RepeatedDocument> &documents = {});
    /// Whether a search is running.
    bool searching() const;
    /// The documents held by records of unlike names, as the last search found them.
    const QList<RepeatedDocument> &documents() const { return m_documents; }
    /// The groups shown, most likely first.
    const QList<CandidateGroup> &groups() const { return m_groups; }
    /// Index of the selected group; -1 when none.
    int currentGroup() const;
    /// Index, among the selected group's members, of its principal (the suggested one until the
    /// operator chooses another); -1 when no group is selected.
    int principalOfCurrentGroup() const;
    /// What "&Marcar" chose; empty until the dialog is accepted.
    std::optional<CandidateChoice> choice() const { return m_choice; }

    /// Searches for the kind's possible duplicates and shows them modally over parent; the
    /// choice of the group marked, or nothing when the dialog was closed.
    static std::optional<CandidateChoice> Choose(const KindOfRecord &kind, QWidget *parent = nullptr);

    // Components, named as designed.
    Panel *Pnl_Borda;
    Panel *Pnl_Titulo;
    Panel *PClient;
    QLabel *Lb_Grupos;
    QTableView *Grd_Grupos;
    QLabel *Lb_Registros;
    QTableWidget *Grd_Registros;
    /// The selected group's reasons and the current record's name and details in full, which
    /// the grids' columns may cut: what the keyboard reads there.
    QLabel *Lb_Detalhes;
    QLabel *Lb_Documentos;
    QTableWidget *Grd_Documentos;
    QLabel *Lb_Situacao;
    Gauge *Gge_Progresso;
    Panel *btBotoes;
    QPushButton *btPrincipal;
    QPushButton *btMarcar;
    QPushButton *btDistintos;
    QPushButton *btCancelar;
    QPushButton *btFechar;

    /// The record under the cursor of Grd_Registros becomes its group's principal.
    void btPrincipalClick();
    /// Accepts the selected group with its principal.
    void btMarcarClick();
    /// "Não são duplicidades": records, after the operator's confirmation and a question, that
    /// the selected group is not one record; or, when the records grid had the keyboard last and
    /// the group has more than two records, that the record under its cursor is not one of the
    /// others. The group (or the record) then leaves the list.
    void btDistintosClick();
    /// Stops the running search; the dialog stays open.
    void btCancelarClick();
    /// Closes without marking.
    void btFecharClick();
    /// Esc closes; Enter in the records makes the current one the principal (keys named as in
    /// Keys.h). True when used.
    bool FormKeyDown(int key, QObject *target);

    /// Stops a running search before the dialog ends, however it ends.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void searchFinished();
    void showMembers();
    void showDocuments();
    void setSearching(bool on);
    void updateButtons();
    void updateDetails();
    void fail(const QString &message);

    KindOfRecord m_kind;
    QList<CandidateGroup> m_groups;
    QList<RepeatedDocument> m_documents;
    /// The grid of the two that had the keyboard last: the records grid means one record.
    QWidget *m_lastGrid = nullptr;
    QList<int> m_principals; ///< the principal of each group, as the operator left it
    CandidateGroupsModel *m_model;
    CandidateSearch *m_search;
    std::optional<CandidateChoice> m_choice;
    KeyPreview *m_keyPreview = nullptr;
};

/// The status text for a number of groups found.
QString CandidateGroupsText(qsizetype groups);
