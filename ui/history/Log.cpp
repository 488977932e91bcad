#include "Log.h"

#include "ConfUsuario.h"
#include "Dados.h"
#include "DbMemo.h"
#include "DiagnosticLog.h"
#include "Fonts.h"
#include "KeyPreview.h"
#include "MessageBoxes.h"
#include "Panel.h"
#include "SessionState.h"

#include "engine/run/HistoryRow.h"
#include "engine/run/RunEnding.h"
#include "engine/run/Undo.h"
#include "engine/run/UndoTexts.h"

#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TFLog *FLog = nullptr;

namespace {

/// A coloured panel without bevels.
Panel *makePanel(QWidget *parent, const QString &name, const QColor &colour)
{
    auto *panel = new Panel(parent);
    panel->setObjectName(name);
    panel->setBevelOuter(Bevel::None);
    panel->setColor(colour);
    return panel;
}

} // namespace

TFLog::TFLog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FLog"));
    setWindowTitle(QStringLiteral("Detalhes sobre a Unificação"));
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(364, 421);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = makePanel(this, QStringLiteral("Panel1"), QColor(0, 0, 255));
    // The border width of one pixel leaves a blue frame around the memo.
    Panel1->setBorderWidth(1);
    auto *frame = new QVBoxLayout(Panel1);
    frame->setContentsMargins(0, 0, 0, 0);
    Db_Log = new DbMemo(Panel1);
    Db_Log->setObjectName(QStringLiteral("Db_Log"));
    Db_Log->setFrameShape(QFrame::NoFrame);
    Db_Log->setDataField(QStringLiteral("UNI_LOG"));
    if (DM)
        Db_Log->setDataSource(&DM->Ds_Unificacao);
    frame->addWidget(Db_Log);

    Pnl_Bottom = makePanel(this, QStringLiteral("Pnl_Bottom"), QColor(0, 0, 128));
    Pnl_Bottom->setFixedHeight(37);
    Bt_Ok = new QPushButton(QStringLiteral("O&k"), Pnl_Bottom);
    Bt_Ok->setObjectName(QStringLiteral("Bt_Ok"));
    Bt_Ok->setGeometry(285, 7, 75, 25);
    Bt_Ok->setDefault(true);
    connect(Bt_Ok, &QPushButton::clicked, this, [this] { Bt_OkClick(); });
    Bt_Desfazer = new QPushButton(QStringLiteral("&Desfazer"), Pnl_Bottom);
    Bt_Desfazer->setObjectName(QStringLiteral("Bt_Desfazer"));
    Bt_Desfazer->setGeometry(4, 7, 75, 25);
    Bt_Desfazer->setAutoDefault(false);
    Bt_Desfazer->setEnabled(false);
    connect(Bt_Desfazer, &QPushButton::clicked, this, [this] { Bt_DesfazerClick(); });
    // Why "&Desfazer" is off for the row shown, beside it: a greyed button alone tells nothing.
    Lb_Desfazer = new QLabel(Pnl_Bottom);
    Lb_Desfazer->setObjectName(QStringLiteral("Lb_Desfazer"));
    Lb_Desfazer->setGeometry(84, 2, 196, 33);
    Lb_Desfazer->setWordWrap(true);
    Lb_Desfazer->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QPalette reasonPalette = Lb_Desfazer->palette();
    reasonPalette.setColor(QPalette::WindowText, Qt::white);
    Lb_Desfazer->setPalette(reasonPalette);

    layout->addWidget(Panel1, 1);
    layout->addWidget(Pnl_Bottom);

    m_keyPreview = new KeyPreview(this, [this](int &key, Qt::KeyboardModifiers) {
        // The memo keeps Enter for itself, as a multi-line box does; it does not press "O&k".
        if (FormKeyDown(key) || (key == vk::Return && m_keyPreview->target() == Db_Log))
            key = vk::None;
    });
}

TFLog::~TFLog()
{
    if (FLog == this)
        FLog = nullptr;
}

void TFLog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frameRect = frameGeometry();
        frameRect.moveCenter(screen->availableGeometry().center());
        move(frameRect.topLeft());
    }
    // The data module may be created after this dialog in a test; bind on first showing then.
    if (!Db_Log->dataSource() && DM)
        Db_Log->setDataSource(&DM->Ds_Unificacao);
    else
        Db_Log->refresh();
    if (DM && !m_followsHistory) {
        // The button follows the history row as the memo does.
        connect(&DM->Ds_Unificacao, &db::DataSource::rowChanged, this, [this] { refreshUndoButton(); });
        connect(&DM->Ds_Unificacao, &db::DataSource::stateChanged, this, [this] { refreshUndoButton(); });
        m_followsHistory = true;
    }
    refreshUndoButton();
}

std::optional<JournalHeader> TFLog::undoableJournal(QString *whyNot) const
{
    if (whyNot)
        whyNot->clear();
    if (!DM || !DM->Unificacao.isOpen() || DM->Unificacao.currentRow() < 0)
        return std::nullopt;
    // Read on the side: the browsing snapshot and its datasets stay as they are.
    return UndoableJournal(DM->BD, HistoryLinkOf(DM->Unificacao), whyNot);
}

void TFLog::refreshUndoButton()
{
    if (!isVisible())
        return;
    bool undoable = false;
    QString whyNot;
    try {
        undoable = undoableJournal(&whyNot).has_value();
    } catch (const Error &e) {
        // A journal that cannot be read cannot be used: the button stays off, and the reason is
        // kept for support staff.
        whyNot = QStringLiteral("Não foi possível ler o diário.");
        WriteDiagnostic(Diagnostic::Swallowed,
                        QStringLiteral("o diário da linha do histórico não pôde ser lido: %1").arg(e.message()));
    }
    Bt_Desfazer->setEnabled(undoable);
    Lb_Desfazer->setText(undoable ? QString() : whyNot);
    Bt_Desfazer->setToolTip(undoable ? QString() : whyNot);
}

void TFLog::returnToRun(const HistoryLink &run)
{
    // An undo that did not happen opened the history again, on its first row: the dialog goes
    // back to the run the operator was looking at.
    db::Table &history = DM->Unificacao;
    if (!history.isOpen())
        return;
    while (!history.allFetched() && history.fetchMore() > 0) {
    }
    for (int row = 0; row < history.fetchedCount(); ++row) {
        HistoryLink link;
        {
            const db::Dataset::PaintRow standing(&history, row);
            link = HistoryLinkOf(history);
        }
        if (link.date == run.date && link.time == run.time && link.letter == run.letter && link.log == run.log) {
            history.moveTo(row);
            return;
        }
    }
}

void TFLog::Bt_DesfazerClick()
{
    std::optional<JournalHeader> journal;
    try {
        journal = undoableJournal();
    } catch (const Error &e) {
        // Pressed while the journal cannot be read (the button may have been enabled before the
        // database stopped answering): said, not swallowed.
        WriteDiagnostic(Diagnostic::Failure,
                        QStringLiteral("o diário da linha do histórico não pôde ser lido para desfazer a unificação: %1")
                            .arg(e.message()));
        SystemMessageBox(UndoFailureMessage, QStringLiteral("Erro!"), mb::Ok | mb::IconError);
        refreshUndoButton();
        return;
    }
    if (!journal)
        return;
    // The same rules as before a unification: a confirmation serves exactly one question.
    if (FConfUsuario)
        FConfUsuario->exec();
    if (!OperatorConfirmed)
        return;
    OperatorConfirmed = false;

    UndoPlan plan;
    try {
        plan = PreviewUndo(DM->BD, *journal);
    } catch (const Error &e) {
        WriteDiagnostic(Diagnostic::Failure,
                        QStringLiteral("o diário da unificação não pôde ser lido para a pergunta do desfazimento: %1")
                            .arg(e.message()));
        SystemMessageBox(UndoFailureMessage, QStringLiteral("Erro!"), mb::Ok | mb::IconError);
        return;
    }
    if (!plan.reasons.isEmpty()) {
        WriteDiagnostic(Diagnostic::Refusal, QStringLiteral("desfazimento da unificação do relatório \"%1\":\n%2")
                                                 .arg(journal->reportFile, plan.reasons.join(u'\n')));
        SystemMessageBox(UndoRefusalText(plan.reasons), QStringLiteral("ATENÇÃO!"), mb::Ok | mb::IconWarning);
        refreshUndoButton();
        return;
    }
    if (SystemMessageBox(UndoQuestionText(plan), QStringLiteral("Confirmação!"), mb::YesNo | mb::IconQuestion)
        != mb::IdYes)
        return;

    const HistoryLink run = HistoryLinkOf(DM->Unificacao);
    const Outcome outcome = runUndo(journal->id);
    if (outcome.done()) {
        // The history list shows the undo's own row now; the details of the undone run are done,
        // and the dialog goes before the message, so that no other run's report is shown behind it.
        accept();
        SystemMessageBox(QStringLiteral("Unificação desfeita com sucesso!\n\nRelatório: %1")
                             .arg(QFileInfo(outcome.reportFile).fileName()),
                         QStringLiteral("Informação!"), mb::Ok | mb::IconInformation);
        return;
    }
    returnToRun(run);
    switch (outcome.ending) {
    case Ending::Done:
        break;
    case Ending::Refused:
        SystemMessageBox(UndoRefusalText(outcome.reasons), QStringLiteral("ATENÇÃO!"), mb::Ok | mb::IconWarning);
        break;
    case Ending::Unknown:
        // A commit whose answer was lost is not known to have failed: a warning, not an error.
        SystemMessageBox(outcome.reason(), QStringLiteral("ATENÇÃO!"), mb::Ok | mb::IconWarning);
        break;
    case Ending::Failed:
        SystemMessageBox(UndoFailureMessage, QStringLiteral("Erro!"), mb::Ok | mb::IconError);
        break;
    }
    refreshUndoButton();
}

Outcome TFLog::runUndo(qint64 journal)
{
    // As a unification from the main window: out of the browsing snapshot, the undo in a
    // transaction of its own, then the browsing opened again.
    const auto attempt = [](const QString &what, const std::function<void()> &step) {
        try {
            step();
        } catch (const Error &e) {
            WriteDiagnostic(Diagnostic::Swallowed, QStringLiteral("%1: %2").arg(what, e.message()));
        }
    };
    if (m_shownList.close)
        attempt(QStringLiteral("a lista da janela principal não pôde ser fechada antes do desfazimento"),
                m_shownList.close);
    Outcome outcome;
    bool browsingEnded = true;
    try {
        if (DM->Transaction.active())
            DM->Transaction.commit();
    } catch (const db::DbError &e) {
        browsingEnded = false;
        outcome = FailedOutcome(QStringLiteral("a transação da navegação não pôde ser encerrada antes do "
                                               "desfazimento: %1")
                                    .arg(e.message()));
        attempt(QStringLiteral("a transação da navegação não pôde ser desfeita"), [] {
            if (DM->Transaction.active())
                DM->Transaction.rollback();
        });
        WriteDiagnostic(Diagnostic::Failure, QStringLiteral("desfazimento: %1").arg(outcome.reason()));
    }
    if (browsingEnded)
        outcome = Undo(DM->BD, {journal, QString(), {OperatorCode, OperatorName}});

    if (m_shownList.reopen)
        attempt(QStringLiteral("a lista da janela principal não pôde ser aberta de novo depois do desfazimento"),
                m_shownList.reopen);
    attempt(QStringLiteral("a tabela de operadores não pôde ser aberta de novo depois do desfazimento"),
            [] { DM->Usuario.open(); });
    attempt(QStringLiteral("o histórico não pôde ser aberto de novo depois do desfazimento"),
            [] { DM->Unificacao.open(); });

    return outcome;
}

void TFLog::Bt_OkClick()
{
    accept();
}

bool TFLog::FormKeyDown(int key)
{
    if (key == vk::Escape) {
        reject();
        return true;
    }
    return false;
}

