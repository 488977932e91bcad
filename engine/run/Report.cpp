// The report of a run: lines, text, bytes, keys read back, and the file's name.

#include "engine/run/Report.h"

#include "engine/run/PendingReport.h"
#include "engine/text/Formats.h"

#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// KeysOfReport finds the principal by comparing whole lines with this heading, so the written
// heading and the one searched for must stay identical, leading spaces included.
const QString PrincipalHeading = QStringLiteral("  REGISTRO PRINCIPAL :");
const QString DuplicatesHeading = QStringLiteral("  REGISTROS CONSIDERADOS DUPLICADOS:");

/// Lines 1 to 7: the database, the date and time, the operator, the rule and a blank line.
QStringList headLines(const QDateTime &when, const QString &operatorName)
{
    // The first two lines must keep exactly this form, because ReportNamesThisDatabase compares
    // them, with their CR LF endings, to decide whether a pending report belongs to the connected
    // database.
    return {QStringLiteral("  Nome do Servidor: ") + ServerName,
            QStringLiteral("  Caminho do Banco: ") + DatabasePath,
            QStringLiteral("  Data: ") + FormatDate(when.date()),
            QStringLiteral("  Hora: ") + RunTimeText(when.time()),
            QStringLiteral("  Usuário: ") + operatorName,
            QString(48, u'-'),
            QStringLiteral(" ")};
}

} // namespace

QString ReportText(const QStringList &lines)
{
    QString text;
    // Every line, the last too, ends in CR LF, so splitting the text on CR LF leaves one empty
    // piece at the end.
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QByteArray ReportBytes(const QString &text)
{
    // ReportTextOf decodes with the same code page, so text read back from a file compares equal
    // to the text a run wrote.
    QStringEncoder encoder("windows-1252");
    return encoder(text);
}

QString ReportTextOf(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1252");
    return decoder(bytes);
}

QStringList UnificationReportLines(const QDateTime &started, const QString &operatorName, const QString &principalKey)
{
    return headLines(started, operatorName)
        + QStringList{PrincipalHeading, QStringLiteral("      ") + principalKey, QStringLiteral(" "),
                      DuplicatesHeading};
}

QString DuplicateReportLine(const QString &duplicateKey)
{
    return QStringLiteral("       ") + duplicateKey;
}

ReportKeys KeysOfReport(const QByteArray &log)
{
    ReportKeys keys;
    const QStringList lines = ReportTextOf(log).split(QStringLiteral("\r\n"));
    // With neither heading present, both keys stay empty; the scan stops at the duplicates
    // heading.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The bound check keeps a heading on the last line from reading past the list.
        if (lines[i] == PrincipalHeading && i + 1 < lines.size())
            keys.principal = lines[i + 1].trimmed();
        if (lines[i] == DuplicatesHeading) {
            // Every non-blank line after the duplicates heading, to the end of the text, counts as
            // a duplicate key, so any line appended after them would be read back as one.
            for (qsizetype j = i + 1; j < lines.size(); ++j)
                if (!lines[j].trimmed().isEmpty())
                    keys.duplicates << lines[j].trimmed();
            break;
        }
    }
    return keys;
}

QStringList UndoReportLines(const QDateTime &now, const QString &operatorName, const QString &runReportFile,
                            const QDate &runDate, const QTime &runTime, const ReportKeys &keys,
                            const QList<RestoredRows> &tables)
{
    QStringList lines = headLines(now, operatorName);
    lines << QStringLiteral("  UNIFICAÇÃO DESFEITA: ") + runReportFile
          << QStringLiteral("  Feita em: ") + FormatDate(runDate) + u' ' + RunTimeText(runTime)
          << QStringLiteral(" ")
          << PrincipalHeading
          << QStringLiteral("      ") + keys.principal
          << QStringLiteral(" ")
          << QStringLiteral("  REGISTROS RESTAURADOS:");
    for (const QString &key : keys.duplicates)
        lines << DuplicateReportLine(key);
    lines << QStringLiteral(" ") << QStringLiteral("  LINHAS RESTAURADAS:");
    // Only non-zero counts are listed: reinserted 2 and movedBack 1 give "T: 2 recolocada(s), 1
    // devolvida(s) ao duplicado", and both zero leave just "T: ".
    for (const RestoredRows &t : tables) {
        QStringList what;
        if (t.reinserted)
            what << QStringLiteral("%1 recolocada(s)").arg(t.reinserted);
        if (t.movedBack)
            what << QStringLiteral("%1 devolvida(s) ao duplicado").arg(t.movedBack);
        lines << QStringLiteral("       ") + t.table + QStringLiteral(": ") + what.join(QStringLiteral(", "));
    }
    return lines;
}

bool ReportNamesThisDatabase(const QString &text)
{
    // The report's own first lines, as the run wrote them from the same settings.
    const QString head = QStringLiteral("  Nome do Servidor: ") + ServerName + QStringLiteral("\r\n")
        + QStringLiteral("  Caminho do Banco: ") + DatabasePath + QStringLiteral("\r\n");
    // An exact prefix test: a different server name or path, or other line endings, makes the
    // report foreign.
    return text.startsWith(head);
}

QString NextReportFileName()
{
    // The stamp below slices the formatted text by position, so these formats are set first:
    // "05/03/24" and "14:07:09" give "050324 14h07m09s".
    ShortDateFormat = QStringLiteral("dd/mm/yy");
    LongTimeFormat = QStringLiteral("hh:mm:ss");

    const QDateTime now = Now();
    const QString time = FormatTime(now.time());
    const QString date = FormatDate(now.date());
    const QString stamp = date.mid(0, 2) + date.mid(3, 2) + date.mid(6, 2) + u' ' + time.mid(0, 2) + u'h'
        + time.mid(3, 2) + u'm' + time.mid(6, 2) + u's';

    const QString directory = LogDirectoryPath();
    // Whether the directory could be made shows when the file is written.
    if (!QFileInfo(directory).isDir())
        QDir().mkpath(directory);

    const QDir dir(directory);
    const QString base = dir.filePath(QStringLiteral("Unificação ") + stamp);
    // A name whose report is still pending is taken too.
    const auto taken = [](const QString &name) {
        // The pending name is checked as well, so a report whose commit is still unconfirmed keeps
        // its name reserved.
        return QFileInfo::exists(name) || QFileInfo::exists(PendingReportFileName(name));
    };
    QString name = base + QStringLiteral(".log");
    // The first clash adds 0 and the next ones 1, 2 and so on ("...09s0.log"), which
    // IsPendingReportName's trailing digits accept.
    for (qint64 n = 0; taken(name); ++n)
        name = base + QString::number(n) + QStringLiteral(".log");
    return name;
}
