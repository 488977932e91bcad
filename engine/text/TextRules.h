#pragma once
// Record keys and the text rules that build them and take them apart. Pure text: no database,
// so that these rules build and are tested without the Firebird client.

#include "Error.h"

#include <QCollator>
#include <QString>
#include <QStringList>


/// Joins a record's code and description in a RecordKey: " - ".
extern const QString KeySeparator; // " - "
/// The text without white space (the no-break space included) and control characters at either
/// end, at most 255 characters. Every letter, digit and sign of Windows-1252 is kept, accented
/// capitals, Š, Œ, Ÿ and € included: a name is shown, keyed and reported as it is stored.
QString TrimToPrintable(const QString &text);
/// A stored operator password as the host product compares it: without the characters outside
/// '!'..'~' at either end, at most 255 characters. Passwords were stored and compared under this
/// rule, so a password ending in an accented letter must still lose it here.
QString TrimStoredPassword(const QString &text);
/// Appends to parts the pieces of text between occurrences of separator; returns parts.
QStringList &SplitText(const QString &text, const QString &separator, QStringList &parts);
/// Piece n (from 0) of key split at KeySeparator; piece 0 is the code. Throws
/// std::out_of_range for a piece beyond the last.
QString KeyPart(const QString &key, int n);
/// The key that names a record in the marks, the grid and the report: code " - " description.
QString RecordKey(int code, const QString &description);
/// The order of duplicate keys: Brazilian Portuguese text comparison, letter case ignored,
/// digits compared as text ("10 - X" before "9 - X"). One collator for the window and the
/// command line, so that a batch lists and unifies keys in the order the window marks them.
const QCollator &KeyCollator();

/// A key whose code (piece 0) is not a whole number that fits in 32 bits.
class KeyError : public Error {
public:
    using Error::Error;
};
/// Reads text written as a decimal whole number ("-" and digits only) within the bounds.
bool ParseWholeNumber(const QString &text, qint64 minimum, qint64 maximum, qint64 &value);
/// The record code held by a key: piece 0 as a signed 32-bit integer; throws KeyError otherwise.
qint32 KeyCode(const QString &key);
/// The codes of record keys (KeyCode of each); throws KeyError for a key without a whole code.
QList<qint32> KeyCodes(const QStringList &keys);
