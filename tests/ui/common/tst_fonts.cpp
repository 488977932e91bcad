// The program's own font mapping: where it is looked for, and the faces the main window's
// controls come out in when nothing in the environment points at the mapping.

#include "DbEdit.h"
#include "Fonts.h"
#include "MainBench.h"
#include "Panel.h"
#include "WindowState.h"

#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QTemporaryDir>

namespace {

/// How heavy a font's vertical strokes are: the ink, in pixels of full black, across one stem
/// of an "l", averaged over a row of them drawn black on white. A stroke one pixel wide weighs
/// about 1, a bold one about 1.5 and more; the grey edges of a smoothed stroke count for what
/// they are.
double stemWeight(const QFont &font)
{
    const QString text = QStringLiteral("l l l l l l");
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 10, metrics.height() + 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(5, 5 + metrics.ascent(), text);
    painter.end();
    const int y = 5 + metrics.ascent() - metrics.xHeight() / 2;
    double ink = 0;
    int stems = 0;
    bool inStem = false;
    for (int x = 0; x < image.width(); ++x) {
        const int grey = qGray(image.pixel(x, y));
        if (grey < 224) {
            ink += (255 - grey) / 255.0;
            stems += inStem ? 0 : 1;
        }
        inStem = grey < 224;
    }
    return stems > 0 ? ink / stems : 0;
}

bool makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("<fontconfig/>\n") > 0;
}

} // namespace

class TstFonts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mappingBesideThenInstalledThenInTheSources_data();
    void mappingBesideThenInstalledThenInTheSources();
    void mainWindowFaces_data();
    void mainWindowFaces();
    void boldTitlesLookBold();

private:
    /// One main window for every case: building one takes a database of its own.
    std::unique_ptr<MainBench> m_bench;
};

void TstFonts::initTestCase()
{
    resetWindowState();
    m_bench = std::make_unique<MainBench>();
}

void TstFonts::cleanupTestCase()
{
    m_bench.reset();
    resetWindowState();
}

void TstFonts::mappingBesideThenInstalledThenInTheSources_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("found");
    // Paths below a temporary directory; the program runs from its "bin".
    QTest::newRow("beside the program") << QStringList{"bin/fonts.conf"} << "bin/fonts.conf";
    QTest::newRow("an installed copy") << QStringList{"share/unificacao/fonts.conf"} << "share/unificacao/fonts.conf";
    QTest::newRow("beside wins") << QStringList{"bin/fonts.conf", "share/unificacao/fonts.conf"} << "bin/fonts.conf";
    QTest::newRow("the source tree") << QStringList{} << "";
}

void TstFonts::mappingBesideThenInstalledThenInTheSources()
{
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("bin"))));
    for (const QString &file : files)
        QVERIFY(makeFile(dir.filePath(file)));
    const QString expected = found.isEmpty() ? QStringLiteral(SOURCE_FONT_MAPPING) : dir.filePath(found);
    QCOMPARE(FontMappingFile(dir.filePath(QStringLiteral("bin"))), expected);
}

void TstFonts::mainWindowFaces_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("search box") << "edPesquisa" << "MS Sans Serif" << false << false;
    QTest::newRow("person detail") << "Db_Endereco" << "MS Sans Serif" << false << false;
    QTest::newRow("bottom bar button") << "btPrincipal" << "Tahoma" << false << false;
    QTest::newRow("title bar") << "Pnl_Titulo" << "Liberation Serif" << true << true;
    QTest::newRow("table chooser") << "cmbTabela" << "Liberation Serif" << true << false;
    QTest::newRow("current record panel") << "Pnl_RegSelecionado" << "Liberation Sans" << true << false;
    QTest::newRow("history title") << "Panel1" << "Liberation Sans" << true << false;
    QTest::newRow("record grid titles") << "Grd titles" << "Liberation Sans" << true << false;
}

void TstFonts::mainWindowFaces()
{
    QFETCH(QString, control);
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    TFMain &w = *m_bench->w;
    const QMap<QString, QFont> fonts{
        {QStringLiteral("edPesquisa"), w.edPesquisa->font()},
        {QStringLiteral("Db_Endereco"), w.Db_Endereco->font()},
        {QStringLiteral("btPrincipal"), w.btPrincipal->font()},
        {QStringLiteral("Pnl_Titulo"), w.Pnl_Titulo->font()},
        {QStringLiteral("cmbTabela"), w.cmbTabela->font()},
        {QStringLiteral("Pnl_RegSelecionado"), w.Pnl_RegSelecionado->font()},
        {QStringLiteral("Panel1"), w.Panel1->font()},
        {QStringLiteral("Grd titles"), w.Grd->column(2).titleFont},
    };
    const QFontInfo info(fonts.value(control));
    QCOMPARE(info.family(), family);
    QCOMPARE(info.bold(), bold);
    QCOMPARE(info.italic(), italic);
}

void TstFonts::boldTitlesLookBold()
{
    // Beside the regular text of the window, whose strokes are one pixel wide, a bold face
    // whose strokes are hardly heavier would pass for regular.
    for (const int height : {11, 13}) {
        const double bold = stemWeight(DesignFont(QStringLiteral("MS Sans Serif"), height, true));
        const double regular = stemWeight(DesignFont(QStringLiteral("MS Sans Serif"), height));
        QVERIFY2(bold >= 1.4 * regular,
                 qPrintable(QStringLiteral("%1 px: bold strokes weigh %2, regular ones %3").arg(height).arg(bold).arg(regular)));
    }
}

int main(int argc, char **argv)
{
    // What the program finds by itself: nothing in the environment points at the mapping.
    qunsetenv("FONTCONFIG_FILE");
    Application app(argc, argv);
    TstFonts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fonts.moc"
