// The possible-duplicates dialog, offscreen, on fixture databases: the groups and their reasons,
// the records of a group with the principal marked, another principal chosen by the keyboard,
// marking and closing, the search's progress and cancellation while the window keeps answering,
// a search that fails, "Não são duplicidades" for a group or one record after the operator's
// confirmation, and documents typed on unlike names listed apart.

#include "ConfUsuario.h"
#include "Dados.h"
#include "engine/candidates/Dismissals.h"
#include "Duplicidades.h"
#include "SessionState.h"
#include "Fonts.h"
#include "Gauge.h"
#include "KeyRecorder.h"
#include "MessageBoxes.h"
#include "Panel.h"
#include "Settings.h"
#include "TestDatabase.h"
#include "WindowState.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

/// Two groups of persons: 3 and 4 share a CPF and a name (4 has two stays, so it is the
/// suggested principal); 1 and 2 have the same name without accents in one city.
void fillPersons(TestDatabase &db)
{
    db.exec(QStringLiteral(
        "EXECUTE BLOCK AS BEGIN\n"
        "INSERT INTO PAIS (PAI_CODIGO, PAI_DESCRI) VALUES (1, 'BRASIL');\n"
        "INSERT INTO UF (UF_CODIGO, PAI_CODIGO, UF_DESCRI) VALUES ('SP', 1, 'SÃO PAULO');\n"
        "INSERT INTO CIDADE (CID_CODIGO, CID_DESCRI, UF_CODIGO, PAI_CODIGO) VALUES (1, 'CAMPINAS', 'SP', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, CID_CODIGO) VALUES (1, 'ANTÔNIA GUSMÃO', '1', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, CID_CODIGO) VALUES (2, 'ANTONIA GUSMAO', '1', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, PES_EMAIL, PES_FONECE, CID_CODIGO) "
        "VALUES (3, 'OTÁVIO BRANDÃO', '1', '529.982.247-25', 'otavio@email.com.br', '(19) 99876-5432', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, CID_CODIGO) "
        "VALUES (4, 'OTÁVIO BRANDÃO', '1', '52998224725', 1);\n"
        "INSERT INTO PESHOSP (PHO_CODIGO, PES_CODIGO) VALUES (1, 4);\n"
        "INSERT INTO PESHOSP (PHO_CODIGO, PES_CODIGO) VALUES (2, 4);\n"
        "INSERT INTO NACIONAL (NAC_CODIGO, NAC_DESCRI) VALUES (1, 'BRASILEIRA');\n"
        "INSERT INTO NACIONAL (NAC_CODIGO, NAC_DESCRI) VALUES (2, 'Brasileira');\n"
        "INSERT INTO NACIONAL (NAC_CODIGO, NAC_DESCRI) VALUES (3, 'ARGENTINA');\n"
        "END"));
}

/// A third record of OTÁVIO BRANDÃO (code 5, one CPF), and the operator who decides (5, "X").
void addThirdRecordAndOperator(TestDatabase &db)
{
    db.exec(QStringLiteral(
        "EXECUTE BLOCK AS BEGIN\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, CID_CODIGO) "
        "VALUES (5, 'OTAVIO BRANDAO', '1', '529.982.247-25', 1);\n"
        "INSERT INTO PERFIL VALUES (1, 'GERENTE');\n"
        "INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA, PFL_CODIGO) VALUES (5, 'MARIA', 'X', 1);\n"
        "END"));
}

/// Runs act on the next modal dialog as soon as it is showing.
void onNextModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

/// Answers the next confirmation dialog as operator 5, or cancels it.
void answerConfirmation(bool confirm)
{
    onNextModal([confirm](QWidget *) {
        if (confirm) {
            FConfUsuario->edLogin->setText(QStringLiteral("5"));
            FConfUsuario->edSenha->setText(QStringLiteral("X"));
            FConfUsuario->btOK->click();
        } else {
            FConfUsuario->btCancelar->click();
        }
    });
}

const KindOfRecord &kindNamed(const char *name)
{
    return *KindOfName(QLatin1String(name));
}

/// The text of a cell of the records grid.
QString member(const TFDuplicidades &dialog, int row, int column)
{
    const QTableWidgetItem *item = dialog.Grd_Registros->item(row, column);
    return item ? item->text() : QString();
}

/// The row of the records grid that shows a code.
int rowOfCode(const TFDuplicidades &dialog, int code)
{
    for (int row = 0; row < dialog.Grd_Registros->rowCount(); ++row)
        if (member(dialog, row, 1) == QString::number(code))
            return row;
    return -1;
}

} // namespace

class CandidatesDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsGroupsWithReasonsAndThePrincipal();
    void anotherPrincipalByKeyboardThenMark();
    void closingMarksNothing_data();
    void closingMarksNothing();
    void lookupKindShowsDescriptions();
    void whatTheColumnsCutIsReadWhole();
    void windowAnswersWhileALargeSearchRunsAndCancels();
    void aSearchThatFailsIsShown();
    void aSecondSearchWhileOneRunsIsLeftAlone();
    void notDuplicates_data();
    void notDuplicates();
    void notDuplicatesRefusedOrAnsweredNo_data();
    void notDuplicatesRefusedOrAnsweredNo();
    void documentsOnUnlikeNamesListedApart();

private:
    void connectDataModule();
    QList<MessageRequest> m_messages;
    QList<int> m_answers;
    std::unique_ptr<QWidget> m_mainWindow;
};

void CandidatesDialogTest::init()
{
    resetWindowState();
    m_messages.clear();
    m_answers.clear();
    SetMessageResponder([this](const MessageRequest &request) {
        m_messages.append(request);
        return m_answers.isEmpty() ? mb::IdOk : m_answers.takeFirst();
    });
    // The confirmation dialog ends the program when it closes without a visible main window.
    m_mainWindow = std::make_unique<QWidget>();
    m_mainWindow->show();
    FConfUsuario = new TFConfUsuario;
    FConfUsuario->setMainWindow(m_mainWindow.get());
    StartupUnlocked = true;
}

void CandidatesDialogTest::cleanup()
{
    delete FConfUsuario;
    m_mainWindow.reset();
    delete DM;
    resetWindowState();
}

void CandidatesDialogTest::connectDataModule()
{
    LoadSettings();
    DM = new TDM;
    DM->DataModuleCreate();
}

void CandidatesDialogTest::showsGroupsWithReasonsAndThePrincipal()
{
    TestDatabase db;
    fillPersons(db);
    connectDataModule();
    TFDuplicidades dialog;
    dialog.search(kindNamed("pessoa"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 30000);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Possíveis duplicidades"));
    QCOMPARE(dialog.Pnl_Titulo->caption(), QStringLiteral("Possíveis duplicidades - Clientes (Pessoa Física)"));
    QCOMPARE(dialog.font(), DesignFont(QStringLiteral("MS Sans Serif"), 11));
    QCOMPARE(dialog.Lb_Situacao->text(),
             QStringLiteral("2 grupos de possíveis duplicidades, do mais provável ao menos provável."));
    QVERIFY(dialog.Gge_Progresso->isHidden());
    QVERIFY(dialog.btCancelar->isHidden());

    const QAbstractItemModel *groups = dialog.Grd_Grupos->model();
    QCOMPARE(groups->rowCount(), 2);
    QCOMPARE(groups->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Motivos"));
    QCOMPARE(groups->index(0, 0).data().toInt(), 92);
    QCOMPARE(groups->index(0, 1).data().toInt(), 2);
    QCOMPARE(groups->index(0, 2).data().toString(), QStringLiteral("mesmo CPF, mesmo nome, mesma cidade"));
    QCOMPARE(groups->index(1, 0).data().toInt(), 65);
    QCOMPARE(groups->index(1, 2).data().toString(), QStringLiteral("nome igual sem acentos, mesma cidade"));
    QCOMPARE(groups->index(1, 3).data().toString(), QStringLiteral("ANTÔNIA GUSMÃO / ANTONIA GUSMAO"));

    // The first group is selected; its records with their details, the principal marked P.
    QCOMPARE(dialog.currentGroup(), 0);
    QCOMPARE(dialog.Grd_Registros->rowCount(), 2);
    const int principal = rowOfCode(dialog, 4);
    const int duplicate = rowOfCode(dialog, 3);
    QCOMPARE(member(dialog, principal, 0), QStringLiteral("P"));
    QCOMPARE(member(dialog, duplicate, 0), QStringLiteral("D"));
    QVERIFY(dialog.Grd_Registros->item(principal, 2)->font().bold());
    QVERIFY(!dialog.Grd_Registros->item(duplicate, 2)->font().bold());
    QCOMPARE(member(dialog, duplicate, 2), QStringLiteral("OTÁVIO BRANDÃO"));
    QCOMPARE(member(dialog, duplicate, 3), QStringLiteral("529.982.247-25"));
    QCOMPARE(member(dialog, duplicate, 4), QStringLiteral("otavio@email.com.br"));
    QCOMPARE(member(dialog, duplicate, 5), QStringLiteral("(19) 99876-5432"));
    QCOMPARE(member(dialog, duplicate, 6), QStringLiteral("CAMPINAS/SP"));
    QCOMPARE(member(dialog, principal, 7), QStringLiteral("2"));
    QCOMPARE(dialog.Grd_Registros->item(principal, 7)->toolTip(), QStringLiteral("PESHOSP.PES_CODIGO: 2"));
    QCOMPARE(member(dialog, duplicate, 7), QStringLiteral("0"));
    QVERIFY(dialog.btMarcar->isEnabled());

    // Another group shows its own records.
    dialog.Grd_Grupos->setCurrentIndex(groups->index(1, 0));
    QCOMPARE(dialog.Grd_Registros->rowCount(), 2);
    QCOMPARE(member(dialog, rowOfCode(dialog, 1), 0), QStringLiteral("P"));
    QCOMPARE(member(dialog, rowOfCode(dialog, 2), 0), QStringLiteral("D"));
}

void CandidatesDialogTest::anotherPrincipalByKeyboardThenMark()
{
    TestDatabase db;
    fillPersons(db);
    connectDataModule();
    TFDuplicidades dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.search(kindNamed("pessoa"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 30000);
    QCOMPARE(dialog.principalOfCurrentGroup(), rowOfCode(dialog, 4));

    // Into the records, onto code 3, Enter: 3 becomes the principal, 4 a duplicate. A filter
    // put on the records after the dialog was built sees only the keys the dialog let go on:
    // the dialog previews its keys ahead of every control, as the main window does.
    KeyRecorder recorder;
    dialog.Grd_Registros->installEventFilter(&recorder);
    dialog.Grd_Registros->setFocus();
    const int three = rowOfCode(dialog, 3);
    const Qt::Key towardsThree = three < rowOfCode(dialog, 4) ? Qt::Key_Up : Qt::Key_Down;
    QTest::keyClick(dialog.Grd_Registros, towardsThree);
    QCOMPARE(dialog.Grd_Registros->currentRow(), three);
    QVERIFY(dialog.btPrincipal->isEnabled());
    QTest::keyClick(dialog.Grd_Registros, Qt::Key_Return);
    QCOMPARE(member(dialog, three, 0), QStringLiteral("P"));
    QCOMPARE(member(dialog, rowOfCode(dialog, 4), 0), QStringLiteral("D"));
    QCOMPARE(dialog.principalOfCurrentGroup(), three);
    QVERIFY(dialog.isVisible());

    // Tab to "&Marcar" (the principal's button is off on the principal itself), Space: the
    // dialog is accepted with the choice.
    QVERIFY(!dialog.btPrincipal->isEnabled());
    QTest::keyClick(dialog.Grd_Registros, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.btMarcar);
    QCOMPARE(recorder.keys, (QList<int>{towardsThree, Qt::Key_Tab}));
    QTest::keyClick(dialog.btMarcar, Qt::Key_Space);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.choice().has_value());
    QCOMPARE(dialog.choice()->principal, 3);
    QCOMPARE(dialog.choice()->principalKey, QStringLiteral("3 - OTÁVIO BRANDÃO"));
    QCOMPARE(dialog.choice()->duplicates, QList<qint32>{4});
    QCOMPARE(dialog.choice()->duplicateKeys, QStringList{QStringLiteral("4 - OTÁVIO BRANDÃO")});
}

void CandidatesDialogTest::whatTheColumnsCutIsReadWhole()
{
    // A group whose reasons and names are longer than their columns.
    const QString longName = QStringLiteral("MARIA APARECIDA DOS SANTOS DE OLIVEIRA FERNANDES DA SILVA");
    CandidateGroup group;
    group.score = 20;
    group.reasons = {MatchReason::SameDocument, MatchReason::SameNameWithoutAccents, MatchReason::SameEmail,
                     MatchReason::SamePhone, MatchReason::SamePostalAddress, MatchReason::SimilarName,
                     MatchReason::SameCity};
    CandidateMember first;
    first.record.code = 31;
    first.record.name = longName;
    first.record.document = QStringLiteral("529.982.247-25");
    first.record.email = QStringLiteral("maria.aparecida.fernandes@provedor.com.br");
    first.record.phones = {QString(), QString(), QStringLiteral("(19) 99876-5432"), QString()};
    first.record.cityName = QStringLiteral("SÃO JOSÉ DO RIO PRETO/SP");
    CandidateMember second;
    second.record.code = 32;
    second.record.name = QStringLiteral("MARIA APARECIDA DOS SANTOS DE OLIVEIRA FERNANDES E SILVA");
    group.members = {first, second};
    group.principal = 0;

    TFDuplicidades dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.showGroups(kindNamed("pessoa"), {group});
    const QString reasons = QStringLiteral("mesmo CPF, nome igual sem acentos, mesmo e-mail, telefone igual, "
                                           "mesmo CEP e número, nome parecido, mesma cidade");
    // The grids cut them...
    QVERIFY(dialog.Grd_Grupos->fontMetrics().horizontalAdvance(reasons) > dialog.Grd_Grupos->columnWidth(2));
    QVERIFY(dialog.Grd_Registros->fontMetrics().horizontalAdvance(longName) > dialog.Grd_Registros->columnWidth(2));
    // ...the pane beside them reads them whole, for the record the keyboard stands on...
    QCOMPARE(dialog.Lb_Detalhes->text(),
             QStringLiteral("Motivos: %1.\nPrincipal 31 - %2; CNPJ/CNPF: 529.982.247-25; E-mail: "
                            "maria.aparecida.fernandes@provedor.com.br; Telefone: (19) 99876-5432; Cidade: SÃO JOSÉ "
                            "DO RIO PRETO/SP")
                 .arg(reasons, longName));
    dialog.Grd_Registros->setFocus();
    QTest::keyClick(dialog.Grd_Registros, Qt::Key_Down);
    QCOMPARE(dialog.Lb_Detalhes->text(),
             QStringLiteral("Motivos: %1.\nDuplicidade 32 - MARIA APARECIDA DOS SANTOS DE OLIVEIRA FERNANDES E SILVA")
                 .arg(reasons));
    // ...and the mouse reads a cut cell in its tooltip.
    QCOMPARE(dialog.Grd_Registros->item(0, 2)->toolTip(), longName);
    QCOMPARE(dialog.Grd_Registros->item(0, 4)->toolTip(), QStringLiteral("maria.aparecida.fernandes@provedor.com.br"));
    QCOMPARE(dialog.Grd_Grupos->model()->index(0, 2).data(Qt::ToolTipRole).toString(), reasons);

    // "&Fechar" has its access key.
    QCOMPARE(dialog.btFechar->text(), QStringLiteral("&Fechar"));
    QTest::keyClick(dialog.Grd_Registros, Qt::Key_F, Qt::AltModifier);
    // An access key shows the button pressed for a moment before it clicks.
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void CandidatesDialogTest::closingMarksNothing_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Esc") << true;
    QTest::newRow("Fechar") << false;
}

void CandidatesDialogTest::closingMarksNothing()
{
    QFETCH(bool, byEscape);
    TestDatabase db;
    fillPersons(db);
    connectDataModule();
    TFDuplicidades dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.search(kindNamed("pessoa"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 30000);
    dialog.Grd_Grupos->setFocus();
    if (byEscape)
        QTest::keyClick(dialog.Grd_Grupos, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog.btFechar, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.choice().has_value());
    QVERIFY(m_messages.isEmpty());
}

void CandidatesDialogTest::lookupKindShowsDescriptions()
{
    TestDatabase db;
    fillPersons(db);
    connectDataModule();
    TFDuplicidades dialog;
    dialog.search(kindNamed("nacionalidade"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 30000);
    QCOMPARE(dialog.Grd_Grupos->model()->rowCount(), 1);
    QCOMPARE(dialog.Grd_Grupos->model()->index(0, 2).data().toString(), QStringLiteral("mesmo nome"));
    QCOMPARE(dialog.Grd_Registros->horizontalHeaderItem(2)->text(), QStringLiteral("Descrição"));
    for (int column : {3, 4, 5, 6})
        QVERIFY(dialog.Grd_Registros->isColumnHidden(column));
    QCOMPARE(member(dialog, 0, 2), QStringLiteral("BRASILEIRA"));
    QCOMPARE(member(dialog, 1, 2), QStringLiteral("Brasileira"));
}

void CandidatesDialogTest::windowAnswersWhileALargeSearchRunsAndCancels()
{
    TestDatabaseOptions options;
    options.persons = 20000;
    options.lancPerPerson = 0;
    TestDatabase db(options);
    connectDataModule();
    TFDuplicidades dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // A timer of the window's thread measures how long the event loop is ever kept waiting.
    QElapsedTimer sinceTick;
    qint64 longestWait = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestWait = std::max(longestWait, sinceTick.restart());
    });
    QList<int> progress;
    dialog.search(kindNamed("pessoa"));
    sinceTick.start();
    ticker.start(10);
    QVERIFY(dialog.searching());
    QVERIFY(dialog.Gge_Progresso->isVisible());
    QVERIFY(dialog.btCancelar->isVisible());
    QVERIFY(!dialog.btMarcar->isEnabled());
    QCOMPARE(dialog.Lb_Situacao->text(), QStringLiteral("Procurando possíveis duplicidades..."));

    // Let the search go on to a third of the way, keeping an eye on the gauge.
    QElapsedTimer waited;
    waited.start();
    while (dialog.searching() && dialog.Gge_Progresso->progress() < 30 && waited.elapsed() < 60000) {
        QTest::qWait(5);
        if (progress.isEmpty() || progress.last() != dialog.Gge_Progresso->progress())
            progress.append(dialog.Gge_Progresso->progress());
    }
    QVERIFY2(dialog.searching(), "the search ended before it could be cancelled");
    QVERIFY(progress.size() >= 2);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));

    QTest::mouseClick(dialog.btCancelar, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 10000);
    ticker.stop();
    QCOMPARE(dialog.Lb_Situacao->text(), QStringLiteral("Procura interrompida."));
    QVERIFY(dialog.Gge_Progresso->isHidden());
    QVERIFY(dialog.btCancelar->isHidden());
    QCOMPARE(dialog.Grd_Grupos->model()->rowCount(), 0);
    QVERIFY(!dialog.btMarcar->isEnabled());
    QVERIFY(m_messages.isEmpty());
    // The window was never kept waiting long enough for an operator to notice.
    QVERIFY2(longestWait < 400, qPrintable(QStringLiteral("%1 ms").arg(longestWait)));
}

void CandidatesDialogTest::aSearchThatFailsIsShown()
{
    TestDatabase db;
    fillPersons(db);
    connectDataModule();
    // The search opens a connection of its own to the data module's database: one that is not
    // there any more.
    DM->BD.setDatabaseName(db.dir() + QStringLiteral("gone.gdb"));
    TFDuplicidades dialog;
    dialog.search(kindNamed("nacionalidade"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 30000);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].kind, MessageKind::System);
    QCOMPARE(m_messages[0].caption, QStringLiteral("Erro!"));
    QCOMPARE(m_messages[0].flags, mb::Ok | mb::IconError);
    QVERIFY(m_messages[0].text.startsWith(QStringLiteral("Não foi possível procurar possíveis duplicidades.\n")));
    QVERIFY2(m_messages[0].text.contains(QStringLiteral("gone.gdb")), qPrintable(m_messages[0].text));
    QVERIFY(dialog.Lb_Situacao->text().startsWith(QStringLiteral("Não foi possível procurar possíveis duplicidades.")));
    QCOMPARE(dialog.Grd_Grupos->model()->rowCount(), 0);
    QVERIFY(!dialog.btMarcar->isEnabled());
}

void CandidatesDialogTest::aSecondSearchWhileOneRunsIsLeftAlone()
{
    TestDatabase db;
    fillPersons(db);
    connectDataModule();
    TFDuplicidades dialog;
    dialog.search(kindNamed("pessoa"));
    QVERIFY(dialog.searching());
    dialog.search(kindNamed("nacionalidade"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 30000);
    // The first search's groups, under the first search's kind.
    QCOMPARE(dialog.Grd_Grupos->model()->rowCount(), 2);
    QCOMPARE(dialog.Pnl_Titulo->caption(), QStringLiteral("Possíveis duplicidades - Clientes (Pessoa Física)"));
    QCOMPARE(member(dialog, 0, 2), QStringLiteral("OTÁVIO BRANDÃO"));
    QVERIFY(m_messages.isEmpty());
}

void CandidatesDialogTest::notDuplicates_data()
{
    QTest::addColumn<bool>("oneRecord");
    QTest::addColumn<QList<qint32>>("left"); // the first group's codes afterwards; empty: gone

    // From the groups: the whole group. From the records, on 5: that record alone.
    QTest::newRow("the group") << false << QList<qint32>{};
    QTest::newRow("one record of it") << true << QList<qint32>{3, 4};
}

void CandidatesDialogTest::notDuplicates()
{
    QFETCH(bool, oneRecord);
    QFETCH(QList<qint32>, left);
    TestDatabase db;
    fillPersons(db);
    addThirdRecordAndOperator(db);
    connectDataModule();
    TFDuplicidades dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.search(kindNamed("pessoa"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 30000);
    QCOMPARE(dialog.groups().size(), 2);
    QCOMPARE(dialog.groups().at(0).codes(), (QList<qint32>{3, 4, 5}));
    QVERIFY(dialog.btDistintos->isEnabled());

    if (oneRecord) {
        dialog.Grd_Registros->setFocus();
        dialog.Grd_Registros->setCurrentCell(rowOfCode(dialog, 5), 1);
    } else {
        dialog.Grd_Grupos->setFocus();
    }
    // Its access key from the grid: the operator confirms, the question is answered Yes.
    answerConfirmation(true);
    m_answers << mb::IdYes;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 10000);
    QCOMPARE(m_messages[0].caption, QStringLiteral("Confirmação!"));
    QCOMPARE(m_messages[0].flags, mb::YesNo | mb::IconQuestion);
    QVERIFY2(m_messages[0].text.startsWith(oneRecord ? QStringLiteral("Registrar que o registro 5 - OTAVIO BRANDAO não é "
                                                                      "duplicidade dos outros registros do grupo?")
                                                     : QStringLiteral("Registrar que os registros 3, 4, 5 não são "
                                                                      "duplicidades uns dos outros?")),
             qPrintable(m_messages[0].text));

    // Stored, with the operator confirmed, and out of the list at once.
    const QList<Dismissal> decisions = ListDismissals();
    QCOMPARE(decisions.size(), 1);
    QCOMPARE(decisions[0].operatorCode, 5);
    QCOMPARE(decisions[0].codes(), (QList<qint32>{3, 4, 5}));
    QCOMPARE(dialog.groups().size(), left.isEmpty() ? 1 : 2);
    if (!left.isEmpty())
        QCOMPARE(dialog.groups().at(0).codes(), left);
    QVERIFY2(dialog.Lb_Situacao->text().startsWith(QStringLiteral("Decisão %1 registrada.").arg(decisions[0].id)),
             qPrintable(dialog.Lb_Situacao->text()));

    // A new search never puts those records together again.
    dialog.search(kindNamed("pessoa"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 30000);
    QList<QList<qint32>> found;
    for (const CandidateGroup &g : dialog.groups())
        found << g.codes();
    const QList<QList<qint32>> expected = left.isEmpty() ? QList<QList<qint32>>{{1, 2}} : QList<QList<qint32>>{left, {1, 2}};
    QCOMPARE(found, expected);
}

void CandidatesDialogTest::notDuplicatesRefusedOrAnsweredNo_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("the confirmation cancelled") << false;
    QTest::newRow("the question answered No") << true;
}

void CandidatesDialogTest::notDuplicatesRefusedOrAnsweredNo()
{
    QFETCH(bool, confirm);
    TestDatabase db;
    fillPersons(db);
    addThirdRecordAndOperator(db);
    connectDataModule();
    TFDuplicidades dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.search(kindNamed("pessoa"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 30000);
    answerConfirmation(confirm);
    m_answers << mb::IdNo;
    QTest::mouseClick(dialog.btDistintos, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!FConfUsuario->isVisible(), 10000);
    QCOMPARE(m_messages.size(), confirm ? 1 : 0);
    QCOMPARE(dialog.groups().size(), 2);
    QVERIFY(ListDismissals().isEmpty());
}

void CandidatesDialogTest::documentsOnUnlikeNamesListedApart()
{
    TestDatabase db;
    fillPersons(db);
    db.exec(QStringLiteral(
        "EXECUTE BLOCK AS BEGIN\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, CID_CODIGO) "
        "VALUES (7, 'MARCIA REGINA DIAS', '1', '123.456.789-09', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, CID_CODIGO) "
        "VALUES (8, 'CARLOS NUNES', '1', '12345678909', 1);\n"
        "END"));
    connectDataModule();
    TFDuplicidades dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.Grd_Documentos->isHidden());
    dialog.search(kindNamed("pessoa"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), 30000);
    // Data to correct, not a group to mark: its own list, under its own label.
    QCOMPARE(dialog.Grd_Grupos->model()->rowCount(), 2);
    QVERIFY(dialog.Grd_Documentos->isVisible());
    QCOMPARE(dialog.Lb_Documentos->text(), QStringLiteral("&Documentos repetidos em nomes diferentes"));
    QCOMPARE(dialog.Grd_Documentos->rowCount(), 1);
    QCOMPARE(dialog.Grd_Documentos->item(0, 0)->text(), QStringLiteral("123.456.789-09"));
    QCOMPARE(dialog.Grd_Documentos->item(0, 1)->text(), QStringLiteral("7 - MARCIA REGINA DIAS; 8 - CARLOS NUNES"));
    QVERIFY(dialog.Grd_Documentos->item(0, 1)->toolTip().startsWith(QStringLiteral("documento repetido em nomes diferentes")));
    // Its access key reaches it.
    QTest::keyClick(dialog.Grd_Grupos, Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.Grd_Documentos);
}

QTEST_MAIN(CandidatesDialogTest)
#include "tst_candidates_dialog.moc"
