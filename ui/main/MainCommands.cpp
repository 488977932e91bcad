// The main window's commands around the unification: the impact of the marks (F8), the check
// of the references the statement sets do not cover (before the unify command asks anything),
// and the possible duplicates (F7), whose chosen group becomes the marks.

#include "Main.h"

#include "Controls.h"
#include "Duplicidades.h"
#include "Impacto.h"
#include "engine/references/References.h"
#include "Settings.h"

#include "MessageBoxes.h"
#include "SessionState.h"

#include "engine/text/TextRules.h"

namespace {

const QString CheckFailedLead = QStringLiteral("Não foi possível verificar se outras colunas ainda citam os registros "
                                               "marcados como DUPLICIDADE.");
const QString NothingUnified = QStringLiteral("Nenhum registro foi unificado.");

} // namespace

// ---- Impact ---------------------------------------------------------------------------------

void TFMain::btImpactoClick()
{
    if (!duplicatesMarked() || !DM)
        return;
    ShowUnificationImpact(this, shownKind(), PrincipalKey, DuplicateKeys);
}

// ---- Reference check ------------------------------------------------------------------------

bool TFMain::referencesCovered()
{
    // A lookup table the catalogue does not know has no statement set to hold the columns
    // against, and without the data module there is no database: the run meets both itself.
    const KindOfRecord *kind = shownKind();
    if (!kind || !DM)
        return true;
    QString reason;
    try {
        const QList<UncoveredReference> references = UnmovedReferences(DM->BD, *kind, KeyCodes(DuplicateKeys));
        if (references.isEmpty())
            return true;
        messageBox(UncoveredReferencesText(references), UncoveredReferencesCaption, mb::Ok | mb::IconWarning);
        return false;
    } catch (const ReferenceCheckError &e) {
        reason = e.message();
    } catch (const SettingsError &e) {
        reason = e.message();
    } catch (const db::DbError &e) {
        reason = e.message();
    }
    // Never unified unchecked: a check that could not be made stops the command as a failed one.
    messageBox(CheckFailedLead + QStringLiteral("\n\n") + reason + QStringLiteral("\n\n") + NothingUnified,
               QStringLiteral("Erro!"), mb::Ok | mb::IconError);
    return false;
}

// ---- Possible duplicates --------------------------------------------------------------------

void TFMain::btPossiveisClick()
{
    if (!DM)
        return;
    const KindOfRecord *kind = KindOfChoice(tableChoice());
    if (!kind) {
        // The chooser's text names no kind: the list on screen cannot be told apart.
        messageBox(QStringLiteral("Escolha na lista um tipo de registro."), QStringLiteral("Informação!"),
                   mb::Ok | mb::IconInformation);
        return;
    }
    const std::optional<CandidateChoice> choice = TFDuplicidades::Choose(*kind, this);
    if (choice)
        markChoice(*choice);
}

bool TFMain::locateCode(db::Query &list, qint32 code)
{
    return list.locateExact(codeFieldOf(list), QString::number(code));
}

void TFMain::markChoice(const CandidateChoice &choice)
{
    db::Query &list = browseDataset();
    const QList<qint32> codes = QList<qint32>{choice.principal} + choice.duplicates;

    // Every row is fetched first, so that each record is found at once whatever part of the list
    // has arrived so far, and the marks below are set on the rows as they are found.
    while (!list.allFetched() && list.fetchMore() > 0) {
    }
    // The search read the table on a connection of its own: a record unified or deleted since the
    // list was loaded, or added after it, is not on screen, and a group marked in part would
    // unify something else than the operator chose.
    const int keep = list.currentRow();
    QStringList missing;
    for (const qint32 code : codes)
        if (!locateCode(list, code))
            missing << QString::number(code);
    if (!missing.isEmpty()) {
        if (keep >= 0)
            list.moveTo(keep);
        messageBox(QStringLiteral("Registros do grupo que não estão na lista: %1.\n\nNenhum registro foi marcado.")
                       .arg(missing.join(QStringLiteral(", "))),
                   QStringLiteral("ATENÇÃO!"), mb::Ok | mb::IconWarning);
        return;
    }

    // The group replaces the marks, as a table switch empties them; the check mark goes as well,
    // so that the Principal command below marks instead of unmarking.
    MnuRegPrincipal->setCheckMark(false);
    PrincipalKey.clear();
    DuplicateKeys.clear();
    setMarkControlsEnabled(true, false);

    locateCode(list, choice.principal);
    btPrincipalClick();
    for (const qint32 code : choice.duplicates) {
        locateCode(list, code);
        btDuplicidadeClick();
    }
    // The list ends on the principal, the record that stays.
    locateCode(list, choice.principal);
    repaintGrid();
}
