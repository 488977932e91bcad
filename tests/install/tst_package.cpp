// The Debian package made from this build tree with CPack: its name, its control fields, a
// dependency on every package the program needs at run time, and the installed layout under
// /usr with the modes a system installation expects.

#include "Layout.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

/// The package names of a Depends field, without versions; alternatives count each.
QStringList dependencyNames(const QString &depends)
{
    QStringList names;
    // Splitting on ',' and '|' turns 'libc6 (>= 1), foo | bar:any' into libc6, foo, bar: the first
    // word drops the version and the part before ':' drops an architecture qualifier.
    for (const QString &entry : depends.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts))
        names.append(entry.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0));
    return names;
}

} // namespace

// Builds a single .deb in initTestCase, and each test reads it with dpkg-deb; m_deb and
// m_architecture stay empty until initTestCase succeeds.
class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void fileNameHasTheProjectVersion();
    void controlFields_data();
    void controlFields();
    void dependsOnEveryRuntimePackage_data();
    void dependsOnEveryRuntimePackage();
    void dependsNamesEachPackageOnce();
    void holdsTheLayoutUnderUsr();

private:
    // Runs dpkg-deb -f for one control field; any failure returns an empty string, which the
    // pattern and name checks then reject.
    QString field(const QString &name);

    std::unique_ptr<QTemporaryDir> m_out;
    QString m_deb;
    QString m_architecture;
};

void TestPackage::initTestCase()
{
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
    // The architecture is part of the expected file name; if dpkg is missing, the whole test case
    // stops.
    const Finished arch = RunToEnd(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, m_out->path());
    QVERIFY2(arch.ended && arch.exitCode == 0, "dpkg is not available");
    m_architecture = QString::fromLatin1(arch.out).trimmed();

    // cpack runs in the build directory with the session environment, and -B puts the package in
    // the temporary directory.
    const Finished cpack = RunToEnd(QStringLiteral(CPACK_COMMAND),
                                    {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), m_out->path(),
                                     QStringLiteral("--config"), QStringLiteral(BUILD_DIR "/CPackConfig.cmake")},
                                    QStringLiteral(BUILD_DIR), SessionEnvironment());
    QVERIFY2(cpack.ended && cpack.exitCode == 0, (cpack.out + cpack.err).constData());
    const QStringList debs = QDir(m_out->path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Exactly one package must be made; otherwise the names found become the failure message.
    QVERIFY2(debs.size() == 1, qPrintable(debs.join(QLatin1Char(' '))));
    m_deb = QDir(m_out->path()).filePath(debs.front());
}

QString TestPackage::field(const QString &name)
{
    const Finished run = RunToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name}, m_out->path());
    return run.ended && run.exitCode == 0 ? QString::fromUtf8(run.out).trimmed() : QString();
}

void TestPackage::fileNameHasTheProjectVersion()
{
    // The name apt-get and dpkg users expect: package_version_architecture.deb.
    QCOMPARE(QFileInfo(m_deb).fileName(), QStringLiteral("unificacao_" PROJECT_VERSION "_%1.deb").arg(m_architecture));
}

void TestPackage::controlFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("package") << "Package" << "^unificacao$";
    QTest::newRow("version") << "Version" << "^" PROJECT_VERSION "$";
    // Requires the form 'Name <local@domain>' and nothing around it.
    QTest::newRow("maintainer") << "Maintainer" << "^[^<]+ <[^@>]+@[^>]+>$";
    // A synopsis on the first line, then at least one continuation line that starts with a space.
    QTest::newRow("description") << "Description" << "^\\S.*\\n .+";
    QTest::newRow("section") << "Section" << "^\\S+$";
}

void TestPackage::controlFields()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    const QString value = field(name);
    // Each pattern carries its own anchors; Description has no end anchor, so any longer text
    // passes.
    QVERIFY2(QRegularExpression(pattern).match(value).hasMatch(), qPrintable(name + QStringLiteral(": ") + value));
}

void TestPackage::dependsOnEveryRuntimePackage_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("versioned");
    // Libraries the programs link: found by dpkg-shlibdeps, most with the least version they
    // need (libxcb1 states none).
    for (const char *library : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libfbclient2", "libxcb-ewmh2",
                                "libstdc++6", "libc6"})
        QTest::newRow(library) << library << true;
    QTest::newRow("libxcb1") << "libxcb1" << false;
    // What is loaded at run time or read as files: the window system's platform plugin, the
    // engine that opens a local database in-process, and the faces the windows are drawn in.
    for (const char *runtime : {"qt6-qpa-plugins", "firebird3.0-server-core", "fonts-wine", "fonts-liberation",
                                "fonts-dejavu-core"})
        QTest::newRow(runtime) << runtime << false;
}

void TestPackage::dependsOnEveryRuntimePackage()
{
    QFETCH(QString, package);
    QFETCH(bool, versioned);
    const QString depends = field(QStringLiteral("Depends"));
    QVERIFY2(dependencyNames(depends).contains(package), qPrintable(depends));
    if (versioned) {
        // The name must start the field or follow ',' or '|', may carry a :arch qualifier, and
        // must be followed by ' (>= '; escape keeps the '+' in libstdc++6 literal.
        const QRegularExpression withVersion(QStringLiteral("(^|[,|] *)%1(:\\S+)? \\(>= ").arg(QRegularExpression::escape(package)));
        QVERIFY2(withVersion.match(depends).hasMatch(), qPrintable(depends));
    }
}

void TestPackage::dependsNamesEachPackageOnce()
{
    // Any name listed twice, inside alternatives or not, fails the test with that name.
    const QStringList names = dependencyNames(field(QStringLiteral("Depends")));
    QStringList seen;
    for (const QString &name : names) {
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.append(name);
    }
}

void TestPackage::holdsTheLayoutUnderUsr()
{
    const Finished list = RunToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb}, m_out->path());
    QVERIFY2(list.ended && list.exitCode == 0, list.err.constData());
    // "-rwxr-xr-x root/root   12345 2024-01-01 12:00 ./usr/bin/unificacao"
    static const QRegularExpression entry(QStringLiteral(R"(^(\S+) (\S+) +\d+ \S+ \S+ \./(.*)$)"));
    QStringList files;
    for (const QString &line : QString::fromUtf8(list.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto m = entry.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const QString mode = m.captured(1), path = m.captured(3);
        QVERIFY2(m.captured(2) == QLatin1String("root/root"), qPrintable(line));
        // Directories only need mode 755; they are left out of the list, which holds files alone.
        if (mode.startsWith(QLatin1Char('d'))) {
            QVERIFY2(mode == QLatin1String("drwxr-xr-x"), qPrintable(line));
            continue;
        }
        QVERIFY2(path.startsWith(QLatin1String("usr/")), qPrintable(line));
        // Stripping 'usr/' leaves prefix-relative paths that can be compared with ExpectedLayout.
        files.append(path.mid(4));
        const bool program = path.startsWith(QLatin1String("usr/bin/"));
        // Files under usr/bin must have mode 755 and every other file 644.
        QVERIFY2(mode == QLatin1String(program ? "-rwxr-xr-x" : "-rw-r--r--"), qPrintable(line));
    }
    files.sort();
    QCOMPARE(files, ExpectedLayout());
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
