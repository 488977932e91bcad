// The main window's handlers: table switch, search, marks, mark columns, frame, keyboard and
// the unify command.

#include "Main.h"

#include "Application.h"
#include "ConfUsuario.h"
#include "Controls.h"
#include "DbEdit.h"
#include "DbGrid.h"
#include "Focus.h"
#include "Gauge.h"
#include "KeyPreview.h"
#include "Keys.h"
#include "Log.h"
#include "MessageBoxes.h"
#include "Panel.h"
#include "Screen.h"
#include "Settings.h"
#include "WindowFinder.h"

#include "SessionState.h"

#include "engine/catalog/Kinds.h"
#include "engine/run/JournalStore.h"
#include "engine/run/RunEnding.h"
#include "engine/run/Unify.h"
#include "engine/text/Formats.h"
#include "engine/text/TextRules.h"
#include "engine/text/UnifyQuestion.h"

#include "DiagnosticLog.h"

#include <QCollator>
#include <QComboBox>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

/// Narrower screens are refused; exactly this width selects the fixed-size layout.
constexpr int MinScreenWidth = 800;

const QString PersonCodeField = QStringLiteral("PES_CODIGO");
const QString PersonNameField = QStringLiteral("PES_NOME");
const QString PrincipalColumn = QStringLiteral("REG_PRINCIPAL");
const QString DuplicateColumn = QStringLiteral("REG_DUPLICIDADE");
const QString DuplicateCaption = QStringLiteral("&Duplicidade");
const QString RemoveDuplicateButtonCaption = QStringLiteral("Tirar &Duplicidade");
const QString RemoveDuplicateMenuCaption = QStringLiteral("Tirar da &Duplicidade");

/// x of a picture centred between left and right, halves going to the even neighbour.
int centredLeft(int left, int right, int width)
{
    return static_cast<int>(std::lrint(static_cast<double>(left + right - width) / 2.0));
}

} // namespace

// ---- The workspace on screen -----------------------------------------------------------------

bool TFMain::showsPersons() const
{
    return DM && Grd->dataSource() == &DM->Ds_Pessoa;
}

int TFMain::tableChoice() const
{
    // The item shown in the chooser's edit field; typing any other text selects no item.
    return cmbTabela->findText(cmbTabela->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

QString TFMain::tableChoiceText() const
{
    return cmbTabela->currentText();
}

QString TFMain::descriptionField() const
{
    return Grd->column(2).fieldName;
}

const KindOfRecord *TFMain::shownKind() const
{
    if (showsPersons()) {
        // Both person entries run the same set; an unselected chooser still shows persons.
        const KindOfRecord *kind = KindOfChoice(tableChoice());
        return kind && kind->persons() ? kind : KindOfChoice(0);
    }
    // The chooser's text may be no item (typed over); the list on screen is then the one last
    // loaded.
    const KindOfRecord *chosen = KindOfChoice(tableChoice());
    if (chosen && !chosen->persons())
        return chosen;
    const KindOfRecord *loaded = KindOfTable(LookupTableName);
    return loaded && !loaded->persons() ? loaded : nullptr;
}

void TFMain::repaintNow()
{
    repaint();
}

int TFMain::messageBox(const QString &text, const QString &caption, unsigned flags)
{
    return SystemMessageBox(text, caption, flags);
}

void TFMain::attachDataModule()
{
    DM->setScrollListener(this);
    Grd->setDataSource(&DM->Ds_Pessoa);
    DBGrid1->setDataSource(&DM->Ds_Unificacao);
    for (DbEdit *edit : {Db_CNPJF, Db_Cidade, Db_UF, Db_Endereco, Db_Bairro, Db_CEP, Db_FoneRes, Db_FoneCom,
                         Db_FoneCel, Db_Fax, Db_Email})
        edit->setDataSource(&DM->Ds_Pessoa);
}

void TFMain::guarded(const std::function<void()> &handler)
{
    // Qt cannot carry an exception through its own code, so the handlers stop theirs here.
    try {
        handler();
    } catch (...) {
        ShowDefaultError(std::current_exception());
    }
}

// ---- Current row ----------------------------------------------------------------------------

db::Query &TFMain::browseDataset() const
{
    return showsPersons() ? DM->QPessoa : DM->QTabela;
}

QString TFMain::descriptionFieldOf(const db::Dataset &dataSet) const
{
    return &dataSet == &DM->QPessoa ? PersonNameField : descriptionField();
}

QString TFMain::codeFieldOf(const db::Dataset &dataSet) const
{
    return &dataSet == &DM->QPessoa ? PersonCodeField : descriptionField().left(3) + QStringLiteral("_CODIGO");
}

QString TFMain::fieldText(const db::Dataset &dataSet, const QString &fieldName)
{
    if (!dataSet.isOpen() || dataSet.currentRow() < 0 || dataSet.fieldIndex(fieldName) < 0)
        return QString();
    const db::Field field = dataSet.fieldByName(fieldName);
    return field.isNull() ? QString() : field.asString();
}

std::optional<int> TFMain::currentCode(const db::Dataset &dataSet) const
{
    const QString name = codeFieldOf(dataSet);
    if (!dataSet.isOpen() || dataSet.currentRow() < 0)
        return std::nullopt;
    const db::Field field = dataSet.fieldByName(name);
    if (field.isNull())
        return std::nullopt;
    return field.asInteger();
}

std::optional<QString> TFMain::currentRecordKey(const db::Dataset &dataSet) const
{
    const std::optional<int> code = currentCode(dataSet);
    if (!code)
        return std::nullopt;
    return RecordKey(*code, fieldText(dataSet, descriptionFieldOf(dataSet)));
}

// ---- Table switch and search ----------------------------------------------------------------

void TFMain::cmbTabelaChange()
{
    const KindOfRecord *kind = KindOfChoice(tableChoice());
    if (DM && kind) {
        // The data module's part is ShowKind's; the grid and the panels are bound around the
        // list's opening, whose after-scroll handler reads the grid's description column.
        ShowKindSteps steps;
        if (kind->persons()) {
            steps.beforeOpen = [&] {
                Grd->setDataSource(&DM->Ds_Pessoa);
                Grd->setColumnFieldName(2, kind->descriptionField);
                Grd->setColumnTitle(2, cmbTabela->currentText());
                Pnl_CamposPessoa->show();
            };
            steps.afterOpen = [&] {
                // An empty list runs no after-scroll handler; its panel is empty all the same.
                if (DM->QPessoa.isEmpty())
                    Pnl_RegSelecionado->setCaption(QString());
            };
        } else {
            // Switching to persons keeps the last lookup table, as the other list stays loaded
            // with it.
            LookupTableName = kind->table;
            steps.beforeOpen = [&] {
                Grd->setColumnFieldName(2, kind->descriptionField);
                Grd->setColumnTitle(2, cmbTabela->currentText());
            };
            steps.afterOpen = [&] {
                Grd->setDataSource(&DM->Ds_Tabela);
                Pnl_CamposPessoa->hide();
                Pnl_RegSelecionado->setCaption(TrimToPrintable(fieldText(DM->QTabela, descriptionField())));
            };
        }
        ShowKind(*DM, *kind, steps);
    }
    PrincipalKey.clear();
    DuplicateKeys.clear();
    setMarkControlsEnabled(true, false);
    edPesquisa->setFocus();
}

void TFMain::edPesquisaChange()
{
    if (!DM)
        return;
    // Trailing blanks are no part of the search value: blanks alone are the empty value,
    // which matches nothing, and the row stays.
    QString value = edPesquisa->text();
    while (!value.isEmpty() && value.back() <= QLatin1Char(' '))
        value.chop(1);
    if (value.isEmpty())
        return;
    if (showsPersons())
        DM->QPessoa.locatePrefix(PersonNameField, value);
    else
        DM->QTabela.locatePrefix(descriptionField(), value);
}

void TFMain::edPesquisaKeyDown(int &Key, Qt::KeyboardModifiers)
{
    if (Key == vk::Return) {
        btPrincipal->clickFromCode();
        Grd->setFocus();
    }
}

// ---- Marks ----------------------------------------------------------------------------------

void TFMain::pessoaScrolled(db::Dataset *)
{
    Pnl_RegSelecionado->setCaption(TrimToPrintable(fieldText(DM->QPessoa, PersonNameField)));
    refreshMarkControls(DM->QPessoa);
}

void TFMain::tabelaScrolled(db::Dataset *)
{
    Pnl_RegSelecionado->setCaption(TrimToPrintable(fieldText(DM->QTabela, descriptionField())));
    refreshMarkControls(DM->QTabela);
}

void TFMain::setMarkControlsEnabled(bool principal, bool duplicate)
{
    btPrincipal->setEnabled(principal);
    MnuRegPrincipal->setEnabled(principal);
    btDuplicidade->setEnabled(duplicate);
    MnuRegDuplicidade->setEnabled(duplicate);
}

void TFMain::setDuplicateCaptions(const QString &button, const QString &menuItem)
{
    btDuplicidade->setText(button);
    MnuRegDuplicidade->setText(menuItem);
}

void TFMain::refreshMarkControls(const db::Dataset &dataSet)
{
    if (!dataSet.isOpen() || dataSet.currentRow() < 0)
        return;
    if (PrincipalKey.isEmpty()) {
        setMarkControlsEnabled(true, false);
        return;
    }
    const std::optional<QString> key = currentRecordKey(dataSet);
    if (key && *key == PrincipalKey) {
        setMarkControlsEnabled(true, false);
        setDuplicateCaptions(DuplicateCaption, DuplicateCaption);
        return;
    }
    setMarkControlsEnabled(false, true);
    if (key && FindDuplicateKey(*key))
        setDuplicateCaptions(RemoveDuplicateButtonCaption, RemoveDuplicateMenuCaption);
    else
        setDuplicateCaptions(DuplicateCaption, DuplicateCaption);
}

bool TFMain::FindDuplicateKey(const QString &key)
{
    const QCollator &collator = KeyCollator();
    const auto at = std::lower_bound(DuplicateKeys.cbegin(), DuplicateKeys.cend(), key,
                                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    FoundIndex = static_cast<int>(at - DuplicateKeys.cbegin());
    return at != DuplicateKeys.cend() && collator.compare(*at, key) == 0;
}

void TFMain::sortDuplicateKeys()
{
    const QCollator &collator = KeyCollator();
    std::sort(DuplicateKeys.begin(), DuplicateKeys.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}

void TFMain::runBrowseAfterScroll()
{
    if (showsPersons())
        DM->QPessoaAfterScroll(&DM->QPessoa);
    else
        DM->QTabelaAfterScroll(&DM->QTabela);
}

void TFMain::repaintGrid()
{
    Grd->viewport()->update();
}

void TFMain::MnuRegPrincipalClick()
{
    if (!DM)
        return;
    const bool marking = !MnuRegPrincipal->checkMark();
    std::optional<QString> key;
    if (marking) {
        // Nothing to mark on a list without rows or on a row without a code.
        key = currentRecordKey(browseDataset());
        if (!key)
            return;
    }
    MnuRegPrincipal->setCheckMark(marking);
    if (marking) {
        PrincipalKey = *key;
    } else {
        if (!DuplicateKeys.isEmpty()
            && messageBox(QStringLiteral("Isto irá desmarcar também os registros marcados como Duplicidade.\n"
                                         "Deseja continuar?"),
                          QStringLiteral("Confirmação!"), mb::YesNo | mb::IconQuestion)
                   != mb::IdYes)
            return;
        PrincipalKey.clear();
        DuplicateKeys.clear();
    }
    runBrowseAfterScroll();
    repaintGrid();
}

void TFMain::MnuRegDuplicidadeClick()
{
    if (!DM)
        return;
    const std::optional<QString> key = currentRecordKey(browseDataset());
    if (!key)
        return;
    if (FindDuplicateKey(*key)) {
        DuplicateKeys.removeAt(FoundIndex);
        setDuplicateCaptions(DuplicateCaption, DuplicateCaption);
    } else {
        DuplicateKeys.append(*key);
        sortDuplicateKeys();
        setDuplicateCaptions(RemoveDuplicateButtonCaption, RemoveDuplicateButtonCaption);
    }
    repaintGrid();
}

void TFMain::btPrincipalClick()
{
    MnuRegPrincipal->clickFromCode();
}

void TFMain::btDuplicidadeClick()
{
    if (PrincipalKey.isEmpty()) {
        messageBox(QStringLiteral("Não há nenhum registro definido como Principal."), QStringLiteral("Informação!"),
                   mb::Ok | mb::IconInformation);
        return;
    }
    if (!DM)
        return;
    const qint32 principal = KeyCode(PrincipalKey);
    const std::optional<int> code = currentCode(browseDataset());
    if (code && *code != principal)
        MnuRegDuplicidade->clickFromCode();
}

// ---- Mark columns ---------------------------------------------------------------------------

void TFMain::GrdDrawColumnCell(QPainter &Canvas, const QRect &Rect, const DbGridColumn &Column)
{
    if (PrincipalKey.isEmpty() || !DM)
        return;
    // The toolkit's rectangle: right and bottom are the first pixels past the cell.
    const int left = Rect.left();
    const int right = Rect.left() + Rect.width();
    const db::Dataset &list = browseDataset();
    if (Column.fieldName == PrincipalColumn) {
        Canvas.fillRect(Rect, Qt::white);
        const std::optional<int> code = currentCode(list);
        if (code && *code == KeyCode(PrincipalKey)) {
            const QPixmap &image = Img_Grd.at(0);
            Canvas.drawPixmap(centredLeft(left, right, image.width()), Rect.top(), image);
        }
    } else if (Column.fieldName == DuplicateColumn && !DuplicateKeys.isEmpty()) {
        const std::optional<QString> key = currentRecordKey(list);
        if (key && FindDuplicateKey(*key)) {
            Canvas.fillRect(Rect, Qt::white);
            const QPixmap &image = Img_Grd.at(1);
            Canvas.drawPixmap(centredLeft(left, right, image.width()), Rect.top(), image);
        }
    }
}

// ---- Frame and keyboard ---------------------------------------------------------------------

void TFMain::FormCreate()
{
    const QSize screen = ScreenSize();
    const int W = screen.width();
    const int H = screen.height();

    // The window's size is its own: where a window manager decorates it, the frame comes on top.
    move(0, 0);
    resize(801, height());
    if (W < MinScreenWidth) {
        PlainMessage(QStringLiteral("Este programa só poderá ser executado em resolução maior ou igual a 800 X 600."));
        RequestTerminate();
    }
    const bool hostWindowOpen = WindowFinder::findByTitle(QStringLiteral("KEPO - Tessaro")).has_value();
    const int windowHeight = W == MinScreenWidth && !hostWindowOpen ? 572 : 536;
    resize(801, windowHeight);
    if (W != MinScreenWidth) {
        // Zoomed: the window fills the work area when shown. The geometry is set as well,
        // for displays without a window manager to act on the zoomed state.
        if (const QScreen *primary = QGuiApplication::primaryScreen())
            resize(primary->availableGeometry().size());
        setWindowState(windowState() | Qt::WindowMaximized);
        Img_Fechar->move(W - 40, Img_Fechar->y());
        cmbTabela->move(W - 230, cmbTabela->y());
        int top = H - H / 2 - H / 5;
        int left = H - W / 2 - W / 12;
        // On wide screens the rule puts the panel partly left of the window; it is kept inside
        // the screen-wide window instead.
        left = std::clamp(left, 0, std::max(0, W - Pnl_Progresso->width()));
        top = std::clamp(top, 0, std::max(0, H - Pnl_Progresso->height()));
        Pnl_Progresso->move(left, top);
    } else {
        setFixedSize(801, windowHeight);
    }

    ShortDateFormat = QStringLiteral("dd/mm/yy");
    LongTimeFormat = QStringLiteral("hh:mm");
    DuplicateKeys.clear();
    LoadSettings();
    const QSignalBlocker blocker(cmbTabela);
    cmbTabela->setCurrentIndex(0);
}

void TFMain::FormDestroy()
{
    DuplicateKeys.clear();
}

void TFMain::Img_FecharClick()
{
    close();
}

void TFMain::Pnl_GrdResize()
{
    Grd->setColumnCellWidth(2, Pnl_Grd->width() - 73);
    edPesquisa->resize(Pnl_Grd->width() - 10, edPesquisa->height());
}

void TFMain::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    const QWidget *target = m_keyPreview ? m_keyPreview->target() : nullptr;
    // Alt+Down and Alt+Up open and close the kind chooser's list, as on every combo box: there
    // they do not move the record list.
    if ((Key == vk::Down || Key == vk::Up) && (Shift & Qt::AltModifier) && target
        && (target == cmbTabela || cmbTabela->isAncestorOf(target)))
        return;
    // Enter on the history grid opens the details of its current row, as a double-click does.
    if (Key == vk::Return && target == DBGrid1) {
        Key = vk::None;
        DBGrid1DblClick();
        return;
    }
    switch (Key) {
    case vk::Escape:
        if (Pnl_Progresso->isVisible())
            Pnl_Progresso->hide();
        else
            close();
        return;
    case vk::F7:
        btPossiveis->clickFromCode();
        return;
    case vk::F8:
        btImpacto->clickFromCode();
        return;
    case vk::F9:
        btUnificar->clickFromCode();
        return;
    default:
        break;
    }
    if (!DM)
        return;
    db::Query &list = browseDataset();
    switch (Key) {
    case vk::End:
        list.last();
        break;
    case vk::Home:
        list.first();
        break;
    case vk::Up:
        Key = vk::None;
        list.prior();
        break;
    case vk::Down:
        Key = vk::None;
        list.next();
        break;
    case vk::Insert: {
        // Insert on a list without rows, or on a row without a code, marks nothing.
        const std::optional<QString> key = currentRecordKey(list);
        if (!key)
            break;
        if (PrincipalKey.isEmpty() || PrincipalKey == *key)
            btPrincipal->clickFromCode();
        else
            btDuplicidade->clickFromCode();
        break;
    }
    default:
        break;
    }
}

// ---- Unify command and history --------------------------------------------------------------

bool TFMain::duplicatesMarked()
{
    // A principal alone does not count; duplicates are only ever marked beside a principal.
    if (!DuplicateKeys.isEmpty())
        return true;
    messageBox(QStringLiteral("Não há registros de duplicidade selecionados"), QStringLiteral("Informação!"),
               mb::Ok | mb::IconInformation);
    return false;
}

void TFMain::btUnificarClick()
{
    if (!duplicatesMarked())
        return;
    // Checked before the operator is asked for anything: a run that would leave rows naming a
    // deleted record is refused here, and the marks stay for the operator to look at.
    if (!referencesCovered())
        return;
    // The question says how long the run can be undone; a retention that cannot be read would
    // fail the run itself, so the operator is told before being asked for anything.
    int retentionDays = 0;
    try {
        retentionDays = JournalRetentionDays();
    } catch (const SettingsError &e) {
        messageBox(e.message() + QStringLiteral("\n\nNenhum registro foi unificado."), QStringLiteral("Erro!"),
                   mb::Ok | mb::IconError);
        return;
    }
    if (FConfUsuario)
        ExecModal(*FConfUsuario);
    if (!OperatorConfirmed)
        return;
    OperatorConfirmed = false;
    const int answer = messageBox(UnifyQuestionText(PrincipalKey, DuplicateKeys, retentionDays),
                                  QStringLiteral("ATENÇÃO!"), mb::YesNo | mb::IconWarning);
    if (answer == mb::IdYes) {
        Pnl_Progresso->show();
        Pnl_Progresso->raise();
        const KindOfRecord *kind = shownKind();
        bool unified = false;
        if (kind)
            unified = runUnification(*kind);
        else
            // No kind of the catalogue has its records on screen: nothing can be unified.
            messageBox(UnifyFailureMessage, QStringLiteral("Erro!"), mb::Ok | mb::IconError);
        if (unified) {
            Pnl_Progresso->hide();
            DuplicateKeys.clear();
            PrincipalKey.clear();
            // The run opened the list again while the marks still stood, so the controls show
            // the old marks: with none left they take the no-principal state now.
            setMarkControlsEnabled(true, false);
            setDuplicateCaptions(DuplicateCaption, DuplicateCaption);
            repaintGrid();
            messageBox(QStringLiteral("Unificação de registros realizada com sucesso!"), QStringLiteral("Informação!"),
                       mb::Ok | mb::IconInformation);
        }
    }
    Pnl_Progresso->hide();
    MnuRegPrincipal->setCheckMark(false);
    edPesquisa->setText(QString());
    edPesquisa->setFocus();
}

bool TFMain::runUnification(const KindOfRecord &kind)
{
    const UnifyRequest request{kind, PrincipalKey, DuplicateKeys, {OperatorCode, OperatorName}};
    // The grid shows the closed list while the run goes on.
    db::Query &list = browseDataset();
    list.close();
    repaintNow();

    // The browsing transaction may be an hours-old snapshot. It is ended (its default action,
    // commit) before the run, which has a transaction of its own that sees the database as it
    // is now; the lists opened again afterwards browse a new snapshot that holds the run.
    Outcome outcome;
    bool browsingEnded = true;
    try {
        if (DM->Transaction.active())
            DM->Transaction.commit();
    } catch (const db::DbError &e) {
        browsingEnded = false;
        outcome = FailedOutcome(QStringLiteral("a transação da navegação não pôde ser encerrada antes da unificação: %1")
                                    .arg(e.message()));
        try {
            if (DM->Transaction.active())
                DM->Transaction.rollback();
        } catch (const db::DbError &rollback) {
            WriteDiagnostic(Diagnostic::Swallowed,
                            QStringLiteral("a transação da navegação não pôde ser desfeita: %1").arg(rollback.message()));
        }
        WriteDiagnostic(Diagnostic::Failure, QStringLiteral("unificação de %1: %2").arg(kind.choiceText, outcome.reason()));
    }
    if (browsingEnded)
        outcome = Unify(DM->BD, request, Gg);

    // Whatever the ending, the browsing opens again: the list on screen, the operators and the
    // history. A list that cannot be opened shows empty until the next change of kind opens it,
    // which reports that error itself.
    const auto reopen = [](db::Dataset &dataset, const QString &name) {
        try {
            dataset.open();
        } catch (const db::DbError &e) {
            WriteDiagnostic(Diagnostic::Swallowed,
                            QStringLiteral("%1 não pôde ser aberto de novo depois da unificação: %2").arg(name, e.message()));
        }
    };
    reopen(list, showsPersons() ? QStringLiteral("A lista de pessoas") : QStringLiteral("A lista de registros"));
    reopen(DM->Usuario, QStringLiteral("A tabela de operadores"));
    reopen(DM->Unificacao, QStringLiteral("O histórico de unificações"));

    switch (outcome.ending) {
    case Ending::Done:
        for (const QString &warning : outcome.warnings)
            messageBox(warning, QStringLiteral("ATENÇÃO!"), mb::Ok | mb::IconWarning);
        return true;
    case Ending::Unknown:
        // Neither a success nor a failure can be claimed: the report stays pending, and the
        // settling of the next start, or of the next run, names it or removes it.
        messageBox(outcome.reason(), QStringLiteral("ATENÇÃO!"), mb::Ok | mb::IconWarning);
        return false;
    case Ending::Refused:
    case Ending::Failed:
        // The reasons are in the diagnostic log; the operator gets the one message of a failure.
        messageBox(UnifyFailureMessage, QStringLiteral("Erro!"), mb::Ok | mb::IconError);
        return false;
    }
    return false;
}

void TFMain::DBGrid1DblClick()
{
    if (!FLog)
        return;
    // An undo in the dialog closes the list on screen while it runs and opens it again after.
    TFLog::ShownList shownList;
    shownList.close = [this] {
        if (!DM)
            return;
        browseDataset().close();
        repaintNow();
    };
    shownList.reopen = [this] {
        if (DM)
            browseDataset().open();
    };
    FLog->setShownList(std::move(shownList));
    ExecModal(*FLog);
}

void TFMain::MnuDetalhesClick()
{
    DBGrid1DblClick();
}
