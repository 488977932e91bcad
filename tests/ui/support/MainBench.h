#pragma once
// A main window on a throwaway database, built the way the program starts it (window, then
// data module, then connection), with message boxes and default errors answered and recorded.
// The process-wide state it starts from is the tests' own: they reset it (resetWindowState)
// in init and cleanup.

#include "Application.h"
#include "Controls.h"
#include "Dados.h"
#include "DbGrid.h"
#include "SessionState.h"
#include "engine/text/Formats.h"
#include "engine/text/TextRules.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "Screen.h"
#include "TestDatabase.h"
#include "WindowFinder.h"

#include <QComboBox>
#include <QSize>
#include <QtTest>

#include <functional>
#include <memory>

/// The data most tests browse. Persons ('1'), in the list's order (byte order, so upper case
/// before lower case): ANA SILVA 1, BRUNO LIMA 5, CARLOS DEZ 10, CARLOS NOVE 9, SAMUEL ROCHA 6,
/// SIMONE ALVES 4, Silvia Moraes 3; companies ('0'): EMPRESA ALFA LTDA 20, EMPRESA BETA SA 21.
/// CONHECI: JORNAL 1, RADIO 2, TV 3. NACIONAL: ARGENTINA 10, BRASIL 9, BRASILEIRA 3,
/// BRASILEIRO 7. PRODSERV: AGUA 2, CAFE 1. PROFISS: ENGENHEIRO 2, MEDICO 1. USUARIO: 1 JOAO.
/// UNIFICACAO (made here, before the program connects): one row per letter C, E, M, N, P, P,
/// plus a second 'N' row whose operator 99 does not exist.
inline void FillStandardData(TestDatabase &db)
{
    const QStringList statements{
        QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_ENDERE, PES_CEP, PES_CNPJF) "
                       "VALUES (1, 'ANA SILVA', '1', 'RUA A, 1', 1001000, '111.111.111-11')"),
        QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (5, 'BRUNO LIMA', '1')"),
        QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (10, 'CARLOS DEZ', '1')"),
        QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (9, 'CARLOS NOVE', '1')"),
        QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (6, 'SAMUEL ROCHA', '1')"),
        QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (4, 'SIMONE ALVES', '1')"),
        QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (3, 'Silvia Moraes', '1')"),
        QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (20, 'EMPRESA ALFA LTDA', '0')"),
        QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (21, 'EMPRESA BETA SA', '0')"),
        QStringLiteral("INSERT INTO CONHECI VALUES (1, 'JORNAL')"),
        QStringLiteral("INSERT INTO CONHECI VALUES (2, 'RADIO')"),
        QStringLiteral("INSERT INTO CONHECI VALUES (3, 'TV')"),
        QStringLiteral("INSERT INTO NACIONAL VALUES (3, 'BRASILEIRA')"),
        QStringLiteral("INSERT INTO NACIONAL VALUES (7, 'BRASILEIRO')"),
        QStringLiteral("INSERT INTO NACIONAL VALUES (9, 'BRASIL')"),
        QStringLiteral("INSERT INTO NACIONAL VALUES (10, 'ARGENTINA')"),
        QStringLiteral("INSERT INTO PRODSERV (PSV_CODIGO, PSV_DESCRI) VALUES (1, 'CAFE')"),
        QStringLiteral("INSERT INTO PRODSERV (PSV_CODIGO, PSV_DESCRI) VALUES (2, 'AGUA')"),
        QStringLiteral("INSERT INTO PROFISS VALUES (1, 'MEDICO')"),
        QStringLiteral("INSERT INTO PROFISS VALUES (2, 'ENGENHEIRO')"),
        QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (1, 'JOAO', 'abc')"),
        QStringLiteral("CREATE TABLE UNIFICACAO(UNI_DATA DATE, UNI_HORA TIME, UNI_LOG BLOB SUB_TYPE TEXT "
                       "SEGMENT SIZE 80, USU_CODIGO SMALLINT, UNI_TABELA CHAR(1))"),
        QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(db.user()),
    };
    QStringList history;
    const QString letters = QStringLiteral("CEMNPP");
    for (int i = 0; i < letters.size(); ++i)
        history << QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2005-03-%1', '14:07:%2', 'report %3', 1, '%3')")
                       .arg(10 + i)
                       .arg(10 + i)
                       .arg(letters.at(i));
    history << QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2005-04-01', '09:30:15', 'report N2', 99, 'N')");
    db.execEach(statements + history);
}

/// Darkest pixel of a control as it is drawn, as a grey level: a black caption makes it about
/// 0, a greyed one about 128 (the frame and face are lighter still).
inline int darkestPixel(QWidget *control)
{
    const QImage image = control->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

/// The main window of a test, on its own database.
class MainBench {
public:
    /// prepare runs on the fresh database before anything connects; by default the standard data.
    explicit MainBench(QSize screen = QSize(1024, 768), std::function<void(TestDatabase &)> prepare = FillStandardData)
    {
        if (prepare)
            prepare(db);
        SetScreenSizeForTesting(screen);
        WindowFinder::setLookupForTesting([](const QString &) { return std::optional<WindowFinder::Id>(); });
        SetMessageResponder([this](const MessageRequest &request) { return answer(request); });
        SetDefaultErrorRecorder([this](const QString &text) { errors << text; });

        FMain = new TFMain;
        w = FMain;
        w->FormCreate();
        DM = new TDM;
        w->attachDataModule();
        DM->DataModuleCreate();
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            qWarning("the main window did not become active");
    }

    ~MainBench()
    {
        delete DM;
        DM = nullptr;
        delete w;
        // The hooks answer into this bench: none may outlive it, even until the next reset.
        SetMessageResponder({});
        SetDefaultErrorRecorder({});
    }

    MainBench(const MainBench &) = delete;
    MainBench &operator=(const MainBench &) = delete;

    /// Chooses a kind of record in the table chooser (the chooser's change event runs).
    void choose(int index) { w->cmbTabela->setCurrentIndex(index); }

    /// The list on screen.
    db::Query &list() const { return w->showsPersons() ? DM->QPessoa : DM->QTabela; }

    /// Description of the list's current row, trimmed.
    QString current() const
    {
        return list().fieldByName(w->descriptionField()).asString().trimmed();
    }

    /// Moves the list to the row whose description is the given text.
    void moveTo(const QString &description)
    {
        QVERIFY2(list().locateExact(w->descriptionField(), description), qPrintable(description));
    }

    /// The key a row of the list on screen has in the marks.
    QString keyOf(const QString &description)
    {
        moveTo(description);
        const QString code = w->showsPersons() ? QStringLiteral("PES_CODIGO") : w->descriptionField().left(3) + QStringLiteral("_CODIGO");
        return RecordKey(list().fieldByName(code).asInteger(), description);
    }

    /// The enabled states of btPrincipal, MnuRegPrincipal, btDuplicidade, MnuRegDuplicidade.
    QList<bool> markStates() const
    {
        return {w->btPrincipal->isEnabled(), w->MnuRegPrincipal->isEnabled(), w->btDuplicidade->isEnabled(),
                w->MnuRegDuplicidade->isEnabled()};
    }

    TestDatabase db;
    TFMain *w = nullptr;
    /// Every message box asked for, in order.
    QList<MessageRequest> messages;
    /// Answers to give to the next Yes/No boxes (No when empty).
    QList<int> answers;
    /// Texts shown in the default error dialog.
    QStringList errors;
    /// Runs while a message box is "open" (what the window looks like behind it).
    std::function<void(const MessageRequest &)> onMessage;

private:
    int answer(const MessageRequest &request)
    {
        messages << request;
        if (onMessage)
            onMessage(request);
        if (request.kind == MessageKind::System && (request.flags & 0x0Fu) == mb::YesNo)
            return answers.isEmpty() ? mb::IdNo : answers.takeFirst();
        return mb::IdOk;
    }
};
