// The real program on a private virtual display without a window manager, driven by the
// keyboard alone as an operator drives it: what is typed on at once after the support code
// reaches the search box, and a unification made from the keyboard unifies the records the
// operator picked, by hand or as a group of possible duplicates; after one, the next marks are
// made at once; a name typed in capitals shows while a long list still arrives; the history's
// details open from the keyboard; a group of possible duplicates marked "Não são duplicidades"
// is never suggested again.

#include "TestDatabase.h"
#include "XTestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTime>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace {

const QString GateTitle = QStringLiteral("Confirmação do usuário");
const QString MainTitle = QStringLiteral("KEPO - Automação Hoteleira - Tessaro");
const QString QuestionTitle = QStringLiteral("ATENÇÃO!");
const QString SuccessTitle = QStringLiteral("Informação!");
const QString CandidatesTitle = QStringLiteral("Possíveis duplicidades");
const QString DetailsTitle = QStringLiteral("Detalhes sobre a Unificação");
/// Persons of the long list: enough that their rows are still arriving, in idle time, long
/// after the keys typed at once have been handled.
constexpr int LongListPersons = 500000;
const QString DecisionTitle = QStringLiteral("Confirmação!");

/// Persons in the list's order. Typing "JOAO B" finds JOAO BATISTA; without its first letter
/// the search would find nothing and leave the list on ANA SILVA.
void fillPersons(TestDatabase &db)
{
    const QStringList names{QStringLiteral("ANA SILVA"), QStringLiteral("JOANA PRADO"), QStringLiteral("JOAO BATISTA"),
                            QStringLiteral("JOAO BATISTA FILHO"), QStringLiteral("MARIA"), QStringLiteral("PEDRO")};
    QStringList statements;
    for (int i = 0; i < names.size(); ++i)
        statements << QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (%1, '%2', '1')")
                          .arg(i + 1)
                          .arg(names.at(i));
    statements << QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (1, 'JOAO', 'abc')");
    db.execEach(statements);
}

/// Two clients with one name and one CPF, the possible duplicates found first: ROBERTO CARLOS 7
/// (the lower code, so the suggested principal) and 8.
void fillPersonsWithDuplicates(TestDatabase &db)
{
    fillPersons(db);
    QStringList statements;
    for (int code : {7, 8})
        statements << QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF) "
                                     "VALUES (%1, 'ROBERTO CARLOS', '1', '529.982.247-25')")
                          .arg(code);
    db.execEach(statements);
}

/// The persons of fillPersons, then LongListPersons more named "PESSOA nnnnnn", which the list
/// shows between MARIA and PEDRO.
void fillLongList(TestDatabase &db)
{
    fillPersons(db);
    db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                           "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (:I + 1000, "
                           "'PESSOA ' || LPAD(:I, 6, '0'), '1'); I = I + 1; END END")
                .arg(LongListPersons));
}

/// The persons of fillPersons and one earlier unification of clients in the history.
void fillPersonsWithHistory(TestDatabase &db)
{
    fillPersons(db);
    db.exec(QStringLiteral("CREATE TABLE UNIFICACAO(UNI_DATA DATE, UNI_HORA TIME, UNI_LOG BLOB SUB_TYPE TEXT "
                           "SEGMENT SIZE 80, USU_CODIGO SMALLINT, UNI_TABELA CHAR(1))"));
    db.exec(QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(db.user()));
    db.exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2005-03-10', '14:07:10', 'RELATORIO ANTERIOR', 1, 'C')"));
}

/// The keys that type a text of letters, digits and blanks, as xdotool names them.
QStringList keysOf(const QString &text)
{
    QStringList keys;
    for (const QChar c : text)
        keys << (c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c));
    return keys;
}

/// The record keys a report lists under a heading: its lines up to the next blank one.
QStringList reportSection(const QString &report, const QString &heading)
{
    const QStringList lines = report.split(QRegularExpression(QStringLiteral("\\r?\\n")));
    QStringList keys;
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size() && at < 0; ++i)
        if (lines.at(i).trimmed() == heading)
            at = i + 1;
    for (; at >= 0 && at < lines.size() && !lines.at(at).trimmed().isEmpty(); ++at)
        keys << lines.at(at).trimmed();
    return keys;
}

/// What the test sees of the display besides windows: the keyboard focus and the clipboard.
class DisplayProbe {
public:
    explicit DisplayProbe(const QString &display)
    {
        m_c = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_c)) {
            xcb_disconnect(m_c);
            m_c = nullptr;
            return;
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_requestor = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_requestor, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = atom("CLIPBOARD");
        m_utf8 = atom("UTF8_STRING");
        m_property = atom("UNIF_TEST_CLIPBOARD");
        xcb_flush(m_c);
    }
    ~DisplayProbe()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    DisplayProbe(const DisplayProbe &) = delete;
    DisplayProbe &operator=(const DisplayProbe &) = delete;

    bool ok() const { return m_c != nullptr; }

    /// The window that has the keyboard focus.
    xcb_window_t focus()
    {
        xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const xcb_window_t w = r ? r->focus : xcb_window_t(XCB_NONE);
        std::free(r);
        return w;
    }

    /// The clipboard's text as its owner gives it; empty when nobody answers in time.
    QString clipboard(int timeoutMs = 2000)
    {
        xcb_convert_selection(m_c, m_requestor, m_clipboard, m_utf8, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_c);
            if (!event) {
                QThread::msleep(10);
                continue;
            }
            const bool answered = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            const xcb_atom_t property =
                answered ? reinterpret_cast<xcb_selection_notify_event_t *>(event)->property : xcb_atom_t(XCB_NONE);
            std::free(event);
            if (!answered)
                continue;
            if (property == XCB_NONE)
                return QString();
            xcb_get_property_reply_t *r = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 1, m_requestor, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
            const QString text = r ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r)),
                                                       xcb_get_property_value_length(r))
                                   : QString();
            std::free(r);
            return text;
        }
        return QString();
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_NONE);
        std::free(r);
        return a;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_requestor = 0;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_utf8 = 0;
    xcb_atom_t m_property = 0;
};

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void nameTypedAtOnceAfterTheCodeReachesTheSearchBox();
    void unificationFromTheKeyboardAlone();
    void possibleDuplicatesMarkedAndUnifiedFromTheKeyboard();
    void marksMadeAtOnceAfterASuccess();
    void capitalsShowAtOnceWhileTheListArrives();
    void historyDetailsOpenFromTheKeyboard();
    void notDuplicatesFromTheKeyboardAreNotSuggestedAgain();

private:
    std::unique_ptr<DisplayProcess> startProgram(const TestDatabase &db);
    /// A mapped window with the title that is not one of `seen`, waiting for it.
    std::optional<xcb_window_t> waitForWindow(const QString &title, const std::vector<xcb_window_t> &seen = {});
    /// A window with the title that also has the keyboard focus, waiting for both: an operator
    /// types into a dialog once it is there.
    std::optional<xcb_window_t> waitForFocusedWindow(const QString &title, const std::vector<xcb_window_t> &seen = {});
    /// Enter on the success message, then the main window back with the keyboard. Without a
    /// window manager the server sends a key to the window that has the focus when the key
    /// arrives: a key typed before the program has handled the Enter goes to the message's
    /// window, which the program then closes unread.
    bool closeSuccessMessage();
    /// Presses keys with xdotool into whatever has the focus (the test focuses no window),
    /// one after the other at the speed of a quick typist.
    bool press(const QStringList &keys);
    /// The support code opens the gate; a code read in the last seconds of an hour would be
    /// refused after it, so such a moment is let pass first.
    QString startupCode(const TestDatabase &db);
    /// Types the code and, at once after the two Enters, the keys that follow.
    bool passTheGateAndType(const TestDatabase &db, const QStringList &then);
    /// Presses keys that copy something and waits until the clipboard holds the text.
    bool copiedTextIs(const QStringList &keys, const QString &expected);
    /// The operator confirmed in the dialog that F9 opened (code 1, password "abc"), then Yes to
    /// the question: waits for the success message.
    bool confirmAndUnify(xcb_window_t gate, DisplayProcess &program);

    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<XClient> m_x;
    std::unique_ptr<DisplayProbe> m_probe;
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TestKeyboard::initTestCase()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    m_display = std::make_unique<VirtualDisplay>();
    if (!m_display->ok() || !haveXdotool())
        QSKIP("Xvfb or xdotool is not available");
    m_x = std::make_unique<XClient>(m_display->name());
    m_probe = std::make_unique<DisplayProbe>(m_display->name());
    QVERIFY(m_x->ok() && m_probe->ok());
}

void TestKeyboard::cleanupTestCase()
{
    m_probe.reset();
    m_x.reset();
    m_display.reset();
}

std::unique_ptr<DisplayProcess> TestKeyboard::startProgram(const TestDatabase &db)
{
    auto p = std::make_unique<DisplayProcess>(m_display->name(), m_tmp->path());
    p->start(QStringLiteral(UNIFICACAO), {QStringLiteral("--windows-dir"), db.settingsDir(),
                                          QStringLiteral("--log-dir"), db.logDir()});
    return p;
}

std::optional<xcb_window_t> TestKeyboard::waitForWindow(const QString &title, const std::vector<xcb_window_t> &seen)
{
    std::optional<xcb_window_t> found;
    waitFor(
        [&] {
            for (xcb_window_t w : m_x->viewableWithTitle(title))
                if (std::find(seen.begin(), seen.end(), w) == seen.end())
                    found = w;
            return found.has_value();
        },
        30000);
    return found;
}

std::optional<xcb_window_t> TestKeyboard::waitForFocusedWindow(const QString &title,
                                                               const std::vector<xcb_window_t> &seen)
{
    const auto window = waitForWindow(title, seen);
    if (!window || !waitFor([&] { return m_probe->focus() == *window; }))
        return std::nullopt;
    return window;
}

bool TestKeyboard::closeSuccessMessage()
{
    return press({QStringLiteral("Return")}) && waitForFocusedWindow(MainTitle).has_value();
}

bool TestKeyboard::press(const QStringList &keys)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display->name());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("15")} + keys);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString TestKeyboard::startupCode(const TestDatabase &db)
{
    waitFor(
        [] {
            const QTime now = QTime::currentTime();
            return !(now.minute() == 59 && now.second() >= 50);
        },
        15000);
    QProcess tool;
    tool.start(QStringLiteral(SUPPORT_CODE_TOOL), {QStringLiteral("--windows-dir"), db.settingsDir()});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return QString();
    return QString::fromLatin1(tool.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool TestKeyboard::passTheGateAndType(const TestDatabase &db, const QStringList &then)
{
    // The gate takes the keyboard as it appears; the operator types into it from there on.
    if (!waitForFocusedWindow(GateTitle))
        return false;
    const QString code = startupCode(db);
    if (code.isEmpty())
        return false;
    // One run of keys, with no pause after the gate's Enter.
    return press(keysOf(code) + QStringList{QStringLiteral("Return"), QStringLiteral("Return")} + then);
}

bool TestKeyboard::copiedTextIs(const QStringList &keys, const QString &expected)
{
    if (!press(keys))
        return false;
    QString last;
    const bool same = waitFor([&] { return (last = m_probe->clipboard().trimmed()) == expected; });
    if (!same)
        qWarning("the clipboard holds \"%s\", not \"%s\"", qPrintable(last), qPrintable(expected));
    return same;
}

bool TestKeyboard::confirmAndUnify(xcb_window_t gate, DisplayProcess &program)
{
    // The operator's code, Enter to the password, the password, Enter to OK, Enter on OK.
    if (!waitForFocusedWindow(GateTitle, {gate}))
        return false;
    if (!press(keysOf(QStringLiteral("1")) + QStringList{QStringLiteral("Return")} + keysOf(QStringLiteral("abc"))
               + QStringList{QStringLiteral("Return"), QStringLiteral("Return")}))
        return false;
    // Yes is the question's default button.
    if (!waitForFocusedWindow(QuestionTitle) || !press({QStringLiteral("Return")}))
        return false;
    if (!waitForFocusedWindow(SuccessTitle)) {
        qWarning("%s", program.standardError().constData());
        return false;
    }
    return true;
}

void TestKeyboard::marksMadeAtOnceAfterASuccess()
{
    TestDatabase db;
    fillPersons(db);
    auto program = startProgram(db);
    const auto gate = waitForWindow(GateTitle);
    QVERIFY(gate);
    // A first unification: JOAO BATISTA keeps, JOAO BATISTA FILHO goes.
    QVERIFY(passTheGateAndType(db, keysOf(QStringLiteral("JOAO B")) + QStringList{QStringLiteral("Return"),
                                                                                  QStringLiteral("Down"),
                                                                                  QStringLiteral("Insert"),
                                                                                  QStringLiteral("F9")}));
    QVERIFY(confirmAndUnify(*gate, *program));

    // OK, and at once the next marks, on the list as it opened again: Insert on its first row
    // marks the principal, Down and Insert the next row as its duplicate, F9 asks for the
    // operator. Were the controls left as the old marks had them, Insert would mark nothing
    // and the duplicate's Insert would say that no principal is marked.
    QVERIFY(closeSuccessMessage());
    QVERIFY(press({QStringLiteral("Insert"), QStringLiteral("Down"), QStringLiteral("Insert"), QStringLiteral("F9")}));
    QVERIFY(confirmAndUnify(*gate, *program));
    QVERIFY(closeSuccessMessage());
    QVERIFY(press({QStringLiteral("Escape")}));
    QCOMPARE(program->waitForExit(30000), std::optional<int>(0));

    QStringList codes;
    for (const QVariantList &row : db.rows(QStringLiteral("SELECT PES_CODIGO FROM PESSOA ORDER BY PES_CODIGO")))
        codes << row.first().toString();
    QCOMPARE(codes, (QStringList{"1", "3", "5", "6"}));
    QStringList principals;
    QStringList duplicates;
    for (const QVariantList &row : db.rows(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO"))) {
        principals << reportSection(row.first().toString(), QStringLiteral("REGISTRO PRINCIPAL :"));
        duplicates << reportSection(row.first().toString(), QStringLiteral("REGISTROS CONSIDERADOS DUPLICADOS:"));
    }
    principals.sort();
    duplicates.sort();
    QCOMPARE(principals, (QStringList{"1 - ANA SILVA", "3 - JOAO BATISTA"}));
    QCOMPARE(duplicates, (QStringList{"2 - JOANA PRADO", "4 - JOAO BATISTA FILHO"}));
}

void TestKeyboard::capitalsShowAtOnceWhileTheListArrives()
{
    TestDatabase db;
    fillLongList(db);
    auto program = startProgram(db);
    // Through the gate, then the list loaded again from the chooser, so that its rows arrive
    // from then on: Shift+Tab to the chooser, Alt+Down opens it, Down and Enter choose the
    // companies; the same with Up back to the clients. The focus is in the search box after each;
    // a letter typed and copied there shows that the keys after a choice reach it (for the
    // clients an "A", which their first row matches: a search that waited for the rows would
    // hold the copy with it; the test's data has no companies).
    // The chooser's list is a window of its own: each key waits until it has come or gone, as an
    // operator waits to see it.
    const auto shownWindows = [&] {
        int shown = 0;
        for (const xcb_window_t w : m_x->stacking())
            shown += m_x->viewable(w) ? 1 : 0;
        return shown;
    };
    const auto choose = [&](const QString &move, const QString &mark) {
        const int before = shownWindows();
        return press({QStringLiteral("shift+Tab"), QStringLiteral("alt+Down")})
            && waitFor([&] { return shownWindows() > before; }) && press({move, QStringLiteral("Return")})
            && waitFor([&] { return shownWindows() == before; })
            && copiedTextIs({mark, QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}, mark)
            && press({QStringLiteral("BackSpace")});
    };
    QVERIFY(passTheGateAndType(db, {}));
    QVERIFY2(waitForFocusedWindow(MainTitle), program->standardError().constData());
    QVERIFY(choose(QStringLiteral("Down"), QStringLiteral("E")));
    QVERIFY(choose(QStringLiteral("Up"), QStringLiteral("A")));
    // End waits for the last row, so the list is not complete before every row has arrived. The
    // name in capitals (xdotool holds Shift for each letter), selected with Shift+Left and cut
    // with Shift+Delete: keys that only edit the box, which never wait. Then more typing, and
    // Ctrl+A Ctrl+C, which wait for the list.
    QStringList typed{QStringLiteral("End")};
    typed << keysOf(QStringLiteral("SANDRA"));
    for (int i = 0; i < 6; ++i)
        typed << QStringLiteral("shift+Left");
    typed << QStringLiteral("shift+Delete") << keysOf(QStringLiteral("ZZ")) << QStringLiteral("ctrl+a")
          << QStringLiteral("ctrl+c");
    QVERIFY(press(typed));

    // What the clipboard holds, in order: the name cut while the rows still arrive, then, once
    // the list is complete, the text copied. Had the Shift of a capital waited for the rows, so
    // would everything after it, and the cut would only come with the copy.
    QStringList seen;
    const bool copied = waitFor(
        [&] {
            const QString now = m_probe->clipboard(500).trimmed();
            // The "A" copied after choosing the clients is what it held before these keys.
            if (!now.isEmpty() && now != u"A" && (seen.isEmpty() || seen.last() != now))
                seen << now;
            return now == u"ZZ";
        },
        60000);
    QVERIFY2(copied, qPrintable(seen.join(u',')));
    QCOMPARE(seen, (QStringList{QStringLiteral("SANDRA"), QStringLiteral("ZZ")}));

    QVERIFY(press({QStringLiteral("Escape")}));
    QCOMPARE(program->waitForExit(30000), std::optional<int>(0));
}

void TestKeyboard::historyDetailsOpenFromTheKeyboard()
{
    TestDatabase db;
    fillPersonsWithHistory(db);
    auto program = startProgram(db);
    // From the search box to the history: the grid, the eleven person details, the history.
    QStringList toHistory;
    for (int i = 0; i < 13; ++i)
        toHistory << QStringLiteral("Tab");
    QVERIFY(passTheGateAndType(db, toHistory + QStringList{QStringLiteral("Return")}));
    // Enter opens the details of the history's current row; its report is the memo's text.
    QVERIFY2(waitForFocusedWindow(DetailsTitle), program->standardError().constData());
    QVERIFY(copiedTextIs({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}, QStringLiteral("RELATORIO ANTERIOR")));
    QVERIFY(press({QStringLiteral("Escape")}));
    QVERIFY(waitForFocusedWindow(MainTitle));

    // The Menu key on the history gives its own popup, whose "&Detalhes" opens them again.
    QVERIFY(press({QStringLiteral("Menu")}));
    QVERIFY(press({QStringLiteral("d")}));
    const auto details = waitForFocusedWindow(DetailsTitle);
    QVERIFY2(details, program->standardError().constData());
    QVERIFY(press({QStringLiteral("Escape")}));
    QVERIFY(waitFor([&] { return !m_x->viewable(*details); }));

    // Nothing was marked on the way.
    QVERIFY(press({QStringLiteral("Escape")}));
    QCOMPARE(program->waitForExit(30000), std::optional<int>(0));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 1);
}

void TestKeyboard::nameTypedAtOnceAfterTheCodeReachesTheSearchBox()
{
    TestDatabase db;
    fillPersons(db);
    auto program = startProgram(db);
    QVERIFY(passTheGateAndType(db, keysOf(QStringLiteral("JOAO B"))));
    const auto main = waitForFocusedWindow(MainTitle);
    QVERIFY2(main, program->standardError().constData());

    // The whole name is in the search box...
    QVERIFY(copiedTextIs({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}, QStringLiteral("JOAO B")));
    // ...and Enter marks the row found and goes to the grid, whose current row is that row.
    QVERIFY(copiedTextIs({QStringLiteral("Return"), QStringLiteral("Right"), QStringLiteral("Right"),
                          QStringLiteral("ctrl+c")},
                         QStringLiteral("JOAO BATISTA")));

    QVERIFY(press({QStringLiteral("Escape")}));
    QCOMPARE(program->waitForExit(30000), std::optional<int>(0));
}

void TestKeyboard::unificationFromTheKeyboardAlone()
{
    TestDatabase db;
    fillPersons(db);
    auto program = startProgram(db);
    const auto gate = waitForWindow(GateTitle);
    QVERIFY(gate);
    // The name at once, Enter marks the row found as principal, Down and Insert mark the next
    // row as its duplicate, F9 asks for the operator.
    QVERIFY(passTheGateAndType(db, keysOf(QStringLiteral("JOAO B")) + QStringList{QStringLiteral("Return"),
                                                                                  QStringLiteral("Down"),
                                                                                  QStringLiteral("Insert"),
                                                                                  QStringLiteral("F9")}));
    QVERIFY2(waitForWindow(MainTitle), program->standardError().constData());

    // The operator's code, Enter to the password, the password, Enter to OK, Enter on OK.
    QVERIFY(waitForFocusedWindow(GateTitle, {*gate}));
    QVERIFY(press(keysOf(QStringLiteral("1")) + QStringList{QStringLiteral("Return")} + keysOf(QStringLiteral("abc"))
                  + QStringList{QStringLiteral("Return"), QStringLiteral("Return")}));
    // Yes is the question's default button.
    QVERIFY(waitForFocusedWindow(QuestionTitle));
    QVERIFY(press({QStringLiteral("Return")}));
    QVERIFY2(waitForFocusedWindow(SuccessTitle), program->standardError().constData());

    // OK, and the search box has the keyboard again: a name typed at once lands in it.
    QVERIFY(press(QStringList{QStringLiteral("Return")} + keysOf(QStringLiteral("MARIA"))));
    QVERIFY(copiedTextIs({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}, QStringLiteral("MARIA")));
    QVERIFY(press({QStringLiteral("Escape")}));
    QCOMPARE(program->waitForExit(30000), std::optional<int>(0));

    // The record found stays, the next one is gone, and the run names exactly those two.
    QStringList codes;
    for (const QVariantList &row : db.rows(QStringLiteral("SELECT PES_CODIGO FROM PESSOA ORDER BY PES_CODIGO")))
        codes << row.first().toString();
    QCOMPARE(codes, (QStringList{"1", "2", "3", "5", "6"}));
    const QList<QVariantList> history =
        db.rows(QStringLiteral("SELECT USU_CODIGO, UNI_TABELA, UNI_LOG FROM UNIFICACAO"));
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().at(0).toInt(), 1);
    QCOMPARE(history.first().at(1).toString(), QStringLiteral("C"));
    const QString report = history.first().at(2).toString();
    QCOMPARE(reportSection(report, QStringLiteral("REGISTRO PRINCIPAL :")), QStringList{"3 - JOAO BATISTA"});
    QCOMPARE(reportSection(report, QStringLiteral("REGISTROS CONSIDERADOS DUPLICADOS:")),
             QStringList{"4 - JOAO BATISTA FILHO"});
}

void TestKeyboard::possibleDuplicatesMarkedAndUnifiedFromTheKeyboard()
{
    TestDatabase db;
    fillPersonsWithDuplicates(db);
    auto program = startProgram(db);
    const auto gate = waitForWindow(GateTitle);
    QVERIFY(gate);
    // F7 at once: the possible duplicates of the clients.
    QVERIFY(passTheGateAndType(db, {QStringLiteral("F7")}));
    const auto candidates = waitForFocusedWindow(CandidatesTitle);
    QVERIFY2(candidates, program->standardError().constData());
    // "&Marcar" answers once the search has ended: Alt+M until the dialog goes.
    QVERIFY(waitFor(
        [&] { return press({QStringLiteral("alt+m")}) && !m_x->viewable(*candidates); }, 30000));

    // Back in the window with the group marked: F9, the operator, Yes.
    QVERIFY(waitForFocusedWindow(MainTitle));
    QVERIFY(press({QStringLiteral("F9")}));
    QVERIFY(waitForFocusedWindow(GateTitle, {*gate}));
    QVERIFY(press(keysOf(QStringLiteral("1")) + QStringList{QStringLiteral("Return")} + keysOf(QStringLiteral("abc"))
                  + QStringList{QStringLiteral("Return"), QStringLiteral("Return")}));
    QVERIFY(waitForFocusedWindow(QuestionTitle));
    QVERIFY(press({QStringLiteral("Return")}));
    QVERIFY2(waitForFocusedWindow(SuccessTitle), program->standardError().constData());
    QVERIFY(closeSuccessMessage());
    QVERIFY(press({QStringLiteral("Escape")}));
    QCOMPARE(program->waitForExit(30000), std::optional<int>(0));

    // The group is unified: the suggested principal stays, its duplicate is gone.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_CODIGO IN (7, 8)")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_CODIGO IN (7, 8)")).toInt(), 7);
    const QList<QVariantList> history = db.rows(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO"));
    QCOMPARE(history.size(), 1);
    const QString report = history.first().at(0).toString();
    QCOMPARE(reportSection(report, QStringLiteral("REGISTRO PRINCIPAL :")), QStringList{"7 - ROBERTO CARLOS"});
    QCOMPARE(reportSection(report, QStringLiteral("REGISTROS CONSIDERADOS DUPLICADOS:")),
             QStringList{"8 - ROBERTO CARLOS"});
}

void TestKeyboard::notDuplicatesFromTheKeyboardAreNotSuggestedAgain()
{
    // Two groups of one score: ROBERTO CARLOS 7 and 8 (one CPF) come first, SANDRA MOREIRA 9 and
    // 10 (one e-mail) second.
    TestDatabase db;
    fillPersonsWithDuplicates(db);
    for (int code : {9, 10})
        db.exec(QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_EMAIL) "
                               "VALUES (%1, 'SANDRA MOREIRA', '1', 'sandra@email.com.br')")
                    .arg(code));
    auto program = startProgram(db);
    const auto gate = waitForWindow(GateTitle);
    QVERIFY(gate);
    QVERIFY(passTheGateAndType(db, {QStringLiteral("F7")}));
    const auto candidates = waitForFocusedWindow(CandidatesTitle);
    QVERIFY2(candidates, program->standardError().constData());

    // "&Não são duplicidades" answers once the search has ended: Alt+N until the operator is asked.
    std::optional<xcb_window_t> confirmation;
    QVERIFY(waitFor(
        [&] {
            if (!press({QStringLiteral("alt+n")}))
                return false;
            for (xcb_window_t w : m_x->viewableWithTitle(GateTitle))
                if (w != *gate)
                    confirmation = w;
            return confirmation.has_value();
        },
        30000));
    QVERIFY(waitForFocusedWindow(GateTitle, {*gate}));
    QVERIFY(press(keysOf(QStringLiteral("1")) + QStringList{QStringLiteral("Return")} + keysOf(QStringLiteral("abc"))
                  + QStringList{QStringLiteral("Return"), QStringLiteral("Return")}));
    // The question names the records; Yes is its default button.
    const auto question = waitForFocusedWindow(DecisionTitle);
    QVERIFY2(question, program->standardError().constData());
    QVERIFY(press({QStringLiteral("Return")}));
    QVERIFY(waitFor([&] { return !m_x->viewable(*question); }));

    // Back in the dialog, the next group is the only one left: Alt+M marks it, F9 unifies it.
    QVERIFY(waitForFocusedWindow(CandidatesTitle));
    QVERIFY(waitFor([&] { return press({QStringLiteral("alt+m")}) && !m_x->viewable(*candidates); }, 30000));
    QVERIFY(waitForFocusedWindow(MainTitle));
    QVERIFY(press({QStringLiteral("F9")}));
    QVERIFY(waitForFocusedWindow(GateTitle, {*gate}));
    QVERIFY(press(keysOf(QStringLiteral("1")) + QStringList{QStringLiteral("Return")} + keysOf(QStringLiteral("abc"))
                  + QStringList{QStringLiteral("Return"), QStringLiteral("Return")}));
    QVERIFY(waitForFocusedWindow(QuestionTitle));
    QVERIFY(press({QStringLiteral("Return")}));
    QVERIFY2(waitForFocusedWindow(SuccessTitle), program->standardError().constData());
    QVERIFY(closeSuccessMessage());
    QVERIFY(press({QStringLiteral("Escape")}));
    QCOMPARE(program->waitForExit(30000), std::optional<int>(0));

    // The decision: operator 1, records 7 and 8 apart; they are both still there, and the other
    // group was the one unified.
    QCOMPARE(db.scalar(QStringLiteral("SELECT USU_CODIGO FROM UNIDISTINTO")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT LIST(UDX_REGISTRO, ',') FROM (SELECT UDX_REGISTRO FROM UNIDISTINTOITEM "
                                      "ORDER BY 1)"))
                 .toString(),
             QStringLiteral("7,8"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_CODIGO IN (7, 8)")).toInt(), 2);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_CODIGO IN (9, 10)")).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
