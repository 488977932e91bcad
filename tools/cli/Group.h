#pragma once
// One unification as support staff write it: a kind, the principal's code and the duplicates'
// codes, checked for the mistakes that need no database.

#include <QList>
#include <QString>
#include <QStringList>

/// A kind by its short name, the principal and its duplicates, by code, as written.
struct UnificationGroup {
    QString kind;
    qint32 principal = 0;
    QList<qint32> duplicates;
};

/// Reads the three texts of a unification (the duplicates separated by ','; blanks around
/// each piece do not matter; the kind is taken in any letter case and kept as kindNames spell
/// it). On a mistake returns false with a message that names it: a kind not among kindNames, a code that is not a whole 32-bit number, no duplicate, the principal
/// among the duplicates, a duplicate given twice.
bool ReadGroup(const QString &kind, const QString &principal, const QString &duplicates,
               const QStringList &kindNames, UnificationGroup &group, QString &error);

/// The kind name among kindNames that the text names, letter case and surrounding blanks
/// ignored ("Nacionalidade" is nacionalidade); empty when it names none.
QString KindNameOf(const QString &text, const QStringList &kindNames);

/// "pessoa, empresa, ... ou profissao": the kind names for a message.
QString KindNameList(const QStringList &kindNames);
