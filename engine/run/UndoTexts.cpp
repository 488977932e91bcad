// The texts of an undo.

#include "engine/run/UndoTexts.h"

#include "engine/run/Report.h"

const QString UndoFailureMessage = QStringLiteral("Ocorreu um erro ao tentar desfazer a unificação.");
const QString UndoUnknownOutcomeMessage = QStringLiteral(
    "A conexão com o banco de dados caiu enquanto o desfazimento era gravado, e não foi possível "
    "saber se ele chegou a ser gravado.\n\n"
    "Quando o banco de dados voltar a responder, feche e abra o programa novamente: o "
    "histórico de unificações mostrará se a unificação foi desfeita, e o relatório pendente "
    "será confirmado ou descartado.");

namespace {

/// A refusal lists at most this many reasons, then says how many more there are.
constexpr qsizetype MaxListedReasons = 30;

} // namespace

// The principal line appears only when the run's log yields one. Tables follow the plan's restore
// order, and a table whose items held no rows is listed with nothing after its colon.
QString UndoQuestionText(const UndoPlan &plan)
{
    const ReportKeys keys = KeysOfReport(plan.runLog);
    QString text = QStringLiteral("Tem certeza que deseja desfazer a unificação do relatório \"%1\"?\n\n")
                       .arg(plan.header.reportFile);
    if (!keys.principal.isEmpty())
        text += QStringLiteral("Principal: %1\n").arg(keys.principal);
    for (const QString &key : keys.duplicates)
        text += QStringLiteral("Volta a existir: %1\n").arg(key);
    text += QStringLiteral("\nSerão restaurados:\n");
    for (const RestoredRows &t : plan.tables) {
        QStringList what;
        if (t.reinserted)
            what << QStringLiteral("%1 linha(s) recolocada(s)").arg(t.reinserted);
        if (t.movedBack)
            what << QStringLiteral("%1 linha(s) devolvida(s) à duplicidade").arg(t.movedBack);
        text += QStringLiteral("   %1: %2\n").arg(t.table, what.join(QStringLiteral(", ")));
    }
    return text;
}

QString UndoRefusalText(const QStringList &reasons)
{
    QString text = QStringLiteral("Esta unificação não pode ser desfeita:\n\n");
    // With 45 reasons, the first 30 are listed, then "e mais 15 problema(s)".
    for (qsizetype i = 0; i < reasons.size() && i < MaxListedReasons; ++i)
        text += QStringLiteral("- ") + reasons.at(i) + u'\n';
    if (reasons.size() > MaxListedReasons)
        text += QStringLiteral("- e mais %1 problema(s).\n").arg(reasons.size() - MaxListedReasons);
    // Closes every refusal, since a refused undo has rolled back.
    text += QStringLiteral("\nNada foi alterado.");
    return text;
}
