#pragma once
// The impact dialog: what a unification of the marked records would do, shown before it is
// done. It changes nothing and asks nothing.

#include "engine/references/Impact.h"

#include <QDialog>

class Panel;
class QLabel;
class QPushButton;
class QTableWidget;

/// "Impacto da unificação": the principal, a row per statement of each duplicate's set with
/// the rows it would touch, totals per duplicate and overall, and apart from them the
/// references the sets do not cover; or the reason the impact could not be worked out.
class TFImpacto : public QDialog {
    Q_OBJECT
public:
    /// Builds the components, empty.
    explicit TFImpacto(QWidget *parent = nullptr);

    /// Shows an impact (or its error) in the components.
    void setImpact(const UnificationImpact &impact);

    // Components, named as designed.
    Panel *Pnl_Borda;
    Panel *PClient;
    QLabel *Lb_Principal;
    QTableWidget *Grd_Comandos;
    QLabel *Lb_Total;
    Panel *Pnl_Referencias;
    QLabel *Lb_Referencias;
    QTableWidget *Grd_Referencias;
    QLabel *Lb_Erro;
    Panel *btBotoes;
    QPushButton *Bt_Fechar;

    /// Esc and Enter close the dialog (keys named as in Keys.h). True when the key was used.
    bool FormKeyDown(int key);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillStatements(const UnificationImpact &impact);
    void fillReferences(const UnificationImpact &impact);
};

/// Works out the impact of the marks on the data module's connection for the kind on screen
/// (nullptr: none fits) and shows it modally over parent.
void ShowUnificationImpact(QWidget *parent, const KindOfRecord *kind, const QString &principalKey,
                           const QStringList &duplicateKeys);
