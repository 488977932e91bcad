#include "ReferenceSettings.h"

#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString Section = QStringLiteral("REFERENCIAS");

// The profile reader cuts a value at this many characters; a list that long may have lost its
// tail in the middle of a name, which could then name another column.
constexpr qsizetype MaxListLength = 2047;

/// TABELA.COLUNA: two identifiers as the server takes them without quotes, 31 characters at
/// most. Nothing else can reach the statements these names are written into.
const QRegularExpression &entryPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z][A-Za-z0-9_$]{0,30})\\.([A-Za-z][A-Za-z0-9_$]{0,30})$"));
    return pattern;
}

[[noreturn]] void fail(const QString &filePath, const QString &key, const QString &why)
{
    // The file also holds the database password: the message names the key, never a value.
    throw SettingsError(QStringLiteral("Configuração inválida no arquivo %1: [%2] %3 (%4).")
                            .arg(QDir::toNativeSeparators(filePath), Section, key, why));
}

QList<SettingsColumn> readList(const QString &filePath, const QString &key)
{
    const QString value = ReadProfileString(filePath, Section, key, QString());
    if (value.size() >= MaxListLength)
        fail(filePath, key, QStringLiteral("a lista passa de %1 caracteres").arg(MaxListLength - 1));
    QList<SettingsColumn> columns;
    for (const QString &piece : value.split(u',')) {
        const QString entry = piece.trimmed();
        // A trailing comma, or two in a row, leaves an empty piece: no entry there.
        if (entry.isEmpty())
            continue;
        const QRegularExpressionMatch match = entryPattern().match(entry);
        if (!match.hasMatch())
            fail(filePath, key, QStringLiteral("cada entrada deve ser TABELA.COLUNA, separadas por vírgulas"));
        columns.append({match.captured(1), match.captured(2)});
    }
    return columns;
}

} // namespace

ReferenceSettings ReadReferenceSettings(const QString &filePath)
{
    // A file that is there but cannot be read must not pass for one without the section: the
    // check would then report columns the installation said to ignore, or the run would leave
    // out columns it was told to move.
    if (QFileInfo::exists(filePath)) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw SettingsError(QStringLiteral("O arquivo de configuração %1 não pode ser lido.")
                                    .arg(QDir::toNativeSeparators(filePath)));
    }
    ReferenceSettings settings;
    settings.ignored = readList(filePath, QStringLiteral("IGNORAR"));
    settings.moved = readList(filePath, QStringLiteral("MOVER"));
    return settings;
}

ReferenceSettings LoadReferenceSettings()
{
    return ReadReferenceSettings(OwnSettingsFilePath());
}
