// Opening and fetching the person list of a large host database, against isql-fb fetching the
// same query, and the memory the fetched list takes.
//
//   bench_db_pessoa LOCATION [USER] [PASSWORD]
//
// Not a test: it needs a database made beforehand (hostdb create + hostdb generate). The
// embedded engine lets one process open the file at a time, so the runs take turns.

#include "Dados.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>

#include <cstdio>

namespace {

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

struct Run {
    double connectMs = 0;
    double firstRowMs = 0;
    double allRowsMs = 0;
    double unsortedFirstRowMs = 0;
    double locateMissMs = 0;
    double locateLastMs = 0;
    int firstBatch = 0;
    int rows = 0;
    qint64 storage = 0;
    qint64 rssGrowthKiB = 0;
    qint64 fixedBytes = 0;
    qint64 contentBytes = 0;
};

Run runLayer(const QString &location, const QString &user, const QString &password, const QStringList &sql) {
    Run r;
    db::Connection bd;
    bd.setDatabaseName(location);
    bd.setCredentials(user, password);
    db::Transaction tr(&bd);
    db::Query q;
    q.setTransaction(&tr);
    q.setSql(sql);
    QElapsedTimer timer;
    timer.start();
    bd.open();
    r.connectMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const qint64 rssBefore = residentKiB();
    timer.restart();
    q.open();
    r.firstRowMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    r.firstBatch = q.fetchedCount();
    q.last();
    r.allRowsMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    r.rows = q.fetchedCount();
    r.storage = q.storageBytes();
    r.rssGrowthKiB = residentKiB() - rssBefore;
    // A search that matches nothing scans every row; one for the last name scans nearly all.
    timer.restart();
    q.locatePrefix(QStringLiteral("PES_NOME"), QStringLiteral("#NOBODY"));
    r.locateMissMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const QString lastName = q.fieldByName(QStringLiteral("PES_NOME")).asString();
    timer.restart();
    q.locatePrefix(QStringLiteral("PES_NOME"), lastName.toLower());
    r.locateLastMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // What the rows hold: every column at its declared width, and the same without the blank
    // padding of fixed-length text.
    for (int c = 0; c < q.fieldCount(); ++c) {
        const bool text = q.fieldType(c) == db::FieldType::Text;
        const qint64 width = text ? q.fieldSize(c) : 4;
        r.fixedBytes += width * r.rows;
        for (int row = 0; row < r.rows; ++row) {
            if (q.isNullAt(row, c))
                continue;
            r.contentBytes += text ? q.valueAt(row, c).toString().trimmed().size() : width;
        }
    }
    q.close();

    // The same list without its ORDER BY: the server needs no sort before the first row, so
    // this shows what opening costs on the client's side.
    db::Query unsorted;
    unsorted.setTransaction(&tr);
    unsorted.setSql(sql.mid(0, sql.size() - 1));
    timer.restart();
    unsorted.open();
    r.unsortedFirstRowMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    tr.commit();
    bd.close();
    return r;
}

double runIsql(const QString &location, const QString &user, const QString &password,
               const QStringList &sql) {
    QTemporaryFile script;
    script.open();
    script.write(("SET HEADING OFF;\n" + sql.join(u'\n') + "\n").toUtf8());
    script.close();
    QProcess isql;
    isql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1252"),
                QStringLiteral("-user"), user, QStringLiteral("-password"), password, QStringLiteral("-i"),
                script.fileName(), location});
    isql.waitForFinished(-1);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_db_pessoa LOCATION [USER] [PASSWORD]\n");
        return 2;
    }
    const QString location = args.at(1);
    const QString user = args.value(2, QStringLiteral("TOV"));
    const QString password = args.value(3);
    const QStringList sql = TDM().QPessoa.sql();

    QTextStream out(stdout);
    for (int round = 1; round <= 2; ++round) {
        const Run r = runLayer(location, user, password, sql);
        const double isqlMs = runIsql(location, user, password, sql);
        out << "round " << round << ": " << r.rows << " rows\n"
            << "  dataset layer: connect " << r.connectMs << " ms, open to first row " << r.firstRowMs
            << " ms (" << r.firstBatch << " rows fetched), all rows " << r.allRowsMs
            << " ms; without ORDER BY, open to first row " << r.unsortedFirstRowMs << " ms\n"
            << "  isql-fb (connect, fetch all, print to /dev/null): " << isqlMs << " ms\n"
            << "  locate over the fetched list: no match " << r.locateMissMs << " ms, last name "
            << r.locateLastMs << " ms\n"
            << "  memory: rows held " << r.storage / 1024 << " KiB (" << (r.rows ? r.storage / r.rows : 0)
            << " B/row), resident growth " << r.rssGrowthKiB << " KiB\n"
            << "  data: at declared widths " << r.fixedBytes / 1024 << " KiB, without text padding "
            << r.contentBytes / 1024 << " KiB\n";
        out.flush();
    }
    return 0;
}
