/*
 * Reads the three texts of a unification into a UnificationGroup, checking only what needs no
 * database. ReadGroup resolves the kind through KindNameOf, reads the principal and then each
 * comma-separated duplicate through readCode, and stops at the first mistake with a message in
 * error; KindNameList builds the list of accepted kinds that the unknown-kind message offers.
 */
#include "Group.h"

#include "engine/text/TextRules.h"

#include <limits>

namespace {

bool readCode(const QString &text, qint32 &code)
{
    qint64 value = 0;
    // The text is trimmed and must be a whole number within the qint32 range; on failure code is
    // left as it was.
    if (!ParseWholeNumber(text.trimmed(), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                          value))
        return false;
    code = static_cast<qint32>(value);
    return true;
}

} // namespace

QString KindNameOf(const QString &text, const QStringList &kindNames)
{
    const QString wanted = text.trimmed();
    for (const QString &name : kindNames)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    return QString();
}

QString KindNameList(const QStringList &kindNames)
{
    // Fewer than two names are joined with nothing: an empty list gives an empty string, one name
    // gives that name. With pessoa, empresa, profissao the result is "pessoa, empresa ou
    // profissao".
    if (kindNames.size() < 2)
        return kindNames.join(QString());
    return kindNames.mid(0, kindNames.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" ou ")
        + kindNames.last();
}

bool ReadGroup(const QString &kind, const QString &principal, const QString &duplicates,
               const QStringList &kindNames, UnificationGroup &group, QString &error)
{
    // The group is reset first; after a failure it holds only the part read before the mistake.
    group = UnificationGroup();
    group.kind = KindNameOf(kind, kindNames);
    if (group.kind.isEmpty()) {
        error = QStringLiteral("tipo desconhecido \"%1\" (use %2)").arg(kind.trimmed(), KindNameList(kindNames));
        return false;
    }
    if (!readCode(principal, group.principal)) {
        error = QStringLiteral("código do principal inválido \"%1\" (um número inteiro)").arg(principal.trimmed());
        return false;
    }
    if (duplicates.trimmed().isEmpty()) {
        error = QStringLiteral("nenhuma duplicidade informada");
        return false;
    }
    // Splitting keeps empty pieces, so "7,,9" or a trailing comma stops with the empty-code
    // message that quotes the whole list.
    for (const QString &piece : duplicates.split(u',')) {
        qint32 code = 0;
        if (!readCode(piece, code)) {
            error = piece.trimmed().isEmpty()
                ? QStringLiteral("código de duplicidade vazio na lista \"%1\"").arg(duplicates.trimmed())
                : QStringLiteral("código de duplicidade inválido \"%1\" (um número inteiro)").arg(piece.trimmed());
            return false;
        }
        if (code == group.principal) {
            error = QStringLiteral("o principal %1 também está entre as duplicidades").arg(code);
            return false;
        }
        // Each code is checked against those already kept, so the first repeat is the one
        // reported.
        if (group.duplicates.contains(code)) {
            error = QStringLiteral("a duplicidade %1 aparece mais de uma vez").arg(code);
            return false;
        }
        group.duplicates << code;
    }
    return true;
}
