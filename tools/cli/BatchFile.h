#pragma once
// The batch file: one unification per line, "tipo;principal;duplicatas", read whole and
// checked before the first run, so that a mistake on line 500 stops nothing half-way.

#include "Group.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/// The first line that is neither blank nor a comment.
extern const QString BatchHeader; // "tipo;principal;duplicatas"

/// A line of the file that asks for one unification.
struct BatchLine {
    int number = 0; ///< the line's number in the file, from 1
    UnificationGroup group;
};

/// A line that cannot be used, and why.
struct BatchProblem {
    int number = 0;
    QString message;
};

/// What a batch file holds: its runs in order, or what is wrong with it.
struct BatchFile {
    QList<BatchLine> lines;
    QList<BatchProblem> problems;
    bool ok() const { return problems.isEmpty(); }
};

/// Text of a file written by people or scripts: UTF-8 when the bytes are valid UTF-8, otherwise
/// Windows-1252 (every byte is a character there). A UTF-8 byte order mark is skipped.
QString DecodeUserText(const QByteArray &bytes);

/// Reads the lines of a batch file's text. Blank lines and lines whose first character
/// (after blanks) is '#' are skipped; the first other line must be the header (letter case and
/// blanks around the fields do not matter). Each further line has three fields separated by
/// ';': a kind among kindNames, the principal's code and the duplicates' codes separated by
/// ','. A file without any such line is a problem too.
BatchFile ParseBatchText(const QString &text, const QStringList &kindNames);
