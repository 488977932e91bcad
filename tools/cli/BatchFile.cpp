/*
 * Turns the bytes of a batch file into checked unifications. DecodeUserText picks the text
 * encoding. ParseBatchText then walks the lines, requires the header first and hands each further
 * line's three fields to ReadGroup. Good lines and problems are collected side by side with their
 * line numbers instead of stopping at the first error, so a caller sees every bad line before any
 * run starts. Only a wrong header ends the reading early.
 */
#include "BatchFile.h"

#include <QStringDecoder>

const QString BatchHeader = QStringLiteral("tipo;principal;duplicatas");

namespace {

const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");

// Compares field by field with BatchHeader, ignoring letter case and the blanks around each field.
// " Tipo ; PRINCIPAL;duplicatas" passes, while a line with a fourth field or a missing one fails
// on the count alone.
bool isHeader(const QString &line)
{
    const QStringList fields = line.split(u';');
    const QStringList expected = BatchHeader.split(u';');
    if (fields.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].trimmed().compare(expected[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace

QString DecodeUserText(const QByteArray &bytes)
{
    const QByteArray body = bytes.startsWith(Utf8ByteOrderMark) ? bytes.mid(Utf8ByteOrderMark.size()) : bytes;
    // Stateless, so hasError reflects only these bytes. One invalid sequence anywhere sends the
    // whole body to Windows-1252; the result is never a mix of the two.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    return cp1252(body);
}

BatchFile ParseBatchText(const QString &text, const QStringList &kindNames)
{
    BatchFile file;
    bool headerSeen = false;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        QString line = lines[i];
        // A file saved with CRLF endings leaves the carriage return on each piece after splitting
        // on newline. Without the chop, the return would stay on the last field.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (!headerSeen) {
            headerSeen = true;
            if (!isHeader(trimmed)) {
                file.problems << BatchProblem{number, QStringLiteral("esperado o cabeçalho \"%1\", encontrado \"%2\"")
                                                          .arg(BatchHeader, trimmed)};
                // The file is not what it was taken for: its other lines would only repeat this.
                return file;
            }
            continue;
        }
        const QStringList fields = line.split(u';');
        if (fields.size() != 3) {
            file.problems << BatchProblem{number, QStringLiteral("esperados 3 campos separados por \";\" "
                                                                 "(tipo;principal;duplicatas), encontrados %1")
                                                      .arg(fields.size())};
            continue;
        }
        BatchLine batchLine;
        batchLine.number = number;
        QString error;
        if (!ReadGroup(fields[0], fields[1], fields[2], kindNames, batchLine.group, error)) {
            file.problems << BatchProblem{number, error};
            continue;
        }
        file.lines << batchLine;
    }
    // Number 0 marks a problem of the whole file rather than of one line. The second case fires
    // only when nothing at all was reported, so a file whose lines all failed is not reported
    // twice.
    if (!headerSeen)
        file.problems << BatchProblem{0, QStringLiteral("o arquivo está vazio: falta o cabeçalho \"%1\"").arg(BatchHeader)};
    else if (file.lines.isEmpty() && file.problems.isEmpty())
        file.problems << BatchProblem{0, QStringLiteral("o arquivo não tem nenhuma unificação depois do cabeçalho")};
    return file;
}
