#include "Log.h"

#include "ConfUsuario.h"
#include "Dados.h"
#include "DbMemo.h"
#include "Fonts.h"
#include "engine/run/Funcoes.h"
#include "KeyPreview.h"
#include "MessageBoxes.h"
#include "Panel.h"
#include "engine/run/PendingReport.h"
#include "engine/run/Undo.h"

#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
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

void TFLog::refreshUndoButton()
{
    if (!isVisible())
        return;
    bool undoable = false;
    try {
        undoable = UndoableJournalOfCurrentHistoryRow().has_value();
    } catch (const std::exception &) {
        // A journal that cannot be read cannot be used: the button stays off.
    }
    Bt_Desfazer->setEnabled(undoable);
}

void TFLog::Bt_DesfazerClick()
{
    std::optional<JournalHeader> journal;
    try {
        journal = UndoableJournalOfCurrentHistoryRow();
    } catch (const std::exception &) {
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
        plan = PreviewUndo(*journal);
    } catch (const std::exception &) {
        SystemMessageBox(QStringLiteral("Ocorreu um erro ao tentar desfazer a unificação."), QStringLiteral("Erro!"),
                         mb::Ok | mb::IconError);
        return;
    }
    if (!plan.reasons.isEmpty()) {
        SystemMessageBox(UndoRefusalText(plan.reasons), QStringLiteral("ATENÇÃO!"), mb::Ok | mb::IconWarning);
        refreshUndoButton();
        return;
    }
    if (SystemMessageBox(UndoQuestionText(plan), QStringLiteral("Confirmação!"), mb::YesNo | mb::IconQuestion)
        != mb::IdYes)
        return;

    const UndoOutcome outcome = UndoUnification(journal->id);
    switch (outcome.result) {
    case UndoOutcome::Result::Done:
        SystemMessageBox(QStringLiteral("Unificação desfeita com sucesso!\n\nRelatório: %1")
                             .arg(QFileInfo(outcome.reportFile).fileName()),
                         QStringLiteral("Informação!"), mb::Ok | mb::IconInformation);
        // The history list shows the undo's own row now; the details of the undone run are done.
        accept();
        return;
    case UndoOutcome::Result::Refused:
        SystemMessageBox(outcome.message, QStringLiteral("ATENÇÃO!"), mb::Ok | mb::IconWarning);
        break;
    case UndoOutcome::Result::Failed:
        // A commit whose answer was lost is not known to have failed: a warning, not an error.
        if (LastRunOutcomeUnknown())
            SystemMessageBox(outcome.message, QStringLiteral("ATENÇÃO!"), mb::Ok | mb::IconWarning);
        else
            SystemMessageBox(outcome.message, QStringLiteral("Erro!"), mb::Ok | mb::IconError);
        break;
    }
    refreshUndoButton();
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

