#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

const QString ApplicationTitle = QStringLiteral(".:: Unificação de Registros ::.");

QString ServerName;
QString DatabasePath;

namespace {

// Where the host product's files live on a machine without a Windows directory.
const QString DefaultWindowsDirectory = QStringLiteral("/etc/kepo");

// A profile value is copied into a buffer of 2048 characters, terminating zero included.
constexpr qsizetype MaxValueLength = 2047;

// Beyond this size a file is not a configuration file; it is treated as unreadable.
constexpr qint64 MaxProfileFileSize = 64LL * 1024 * 1024;

QString &windowsDirectoryOverride()
{
    static QString dir;
    return dir;
}

QString &logDirectoryOverride()
{
    static QString dir;
    return dir;
}

/// The directory as given, absolute, without trailing separators (the root keeps its one).
QString normalisedDirectory(const QString &dir)
{
    if (dir.isEmpty())
        return QString();
    QString path = QFileInfo(dir).absoluteFilePath();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

QString withoutQuotes(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

/// The file's text, or nothing when it cannot be read as a configuration file.
std::optional<QString> readProfileText(const QString &filePath)
{
    QFile file(filePath);
    const QFileInfo info(filePath);
    if (!info.isFile() || info.size() > MaxProfileFileSize)
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(MaxProfileFileSize + 1);
    if (bytes.size() > MaxProfileFileSize)
        return std::nullopt;
    // The host product writes its file in the Windows code page.
    QStringDecoder decoder("windows-1252");
    return decoder.decode(bytes);
}

/// The value of section/key in the profile text, or nothing when the section or key is absent.
std::optional<QString> findProfileValue(const QString &text, const QString &section, const QString &key)
{
    bool inSection = false;
    bool sectionSeen = false;
    qsizetype pos = 0;
    while (pos <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(pos, end - pos);
        pos = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = trimBlanks(line);
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
        if (trimmed.startsWith(QLatin1Char('[')) && close > 0) {
            // Only the first section of a name is searched.
            if (inSection)
                return std::nullopt;
            const QString name = trimBlanks(QStringView(trimmed).mid(1, close - 1));
            inSection = !sectionSeen && name.compare(section, Qt::CaseInsensitive) == 0;
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        if (trimBlanks(QStringView(trimmed).left(equals)).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        return withoutQuotes(trimBlanks(QStringView(trimmed).mid(equals + 1))).left(MaxValueLength);
    }
    return std::nullopt;
}

} // namespace

QString ReadProfileString(const QString &filePath, const QString &section, const QString &key,
                          const QString &defaultValue)
{
    const std::optional<QString> text = readProfileText(filePath);
    if (!text)
        return defaultValue;
    return findProfileValue(*text, section, key).value_or(defaultValue);
}

void LoadSettings()
{
    const QString path = GetWindowsDirectoryPath() + QStringLiteral("/kepo.ini");
    ServerName = ReadProfileString(path, QStringLiteral("BD"), QStringLiteral("NOMSER"), QStringLiteral("LOCALHOST"));
    DatabasePath = ReadProfileString(path, QStringLiteral("BD"), QStringLiteral("CAMBD"), QStringLiteral("C:\\KEPO\\"));
}

QString GetWindowsDirectoryPath()
{
    const QString dir = windowsDirectoryOverride();
    return dir.isEmpty() ? DefaultWindowsDirectory : dir;
}

QString WithTrailingBackslash(const QString &text)
{
    // An empty text has no last character, so it gets the backslash like any other.
    if (text.endsWith(QLatin1Char('\\')) || text.endsWith(QLatin1Char('/')))
        return text;
    return text + QLatin1Char('\\');
}

void SetWindowsDirectoryOverride(const QString &dir)
{
    windowsDirectoryOverride() = normalisedDirectory(dir);
}

void SetLogDirectoryOverride(const QString &dir)
{
    logDirectoryOverride() = normalisedDirectory(dir);
}

QString LogDirectoryPath()
{
    const QString dir = logDirectoryOverride();
    if (!dir.isEmpty())
        return dir;
    return QDir::homePath() + QStringLiteral("/kepo/Log");
}

SettingsError::SettingsError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

/// Reads the program's own settings file once and checks each value as it is taken.
class OwnSettingsReader {
public:
    explicit OwnSettingsReader(const QString &path) : m_path(path), m_text(readProfileText(path))
    {
        // A missing file gives the defaults; one that is there but cannot be read must not
        // silently replace the installation's password and secrets with them.
        if (!m_text && QFileInfo::exists(path))
            throw SettingsError(QStringLiteral("O arquivo de configuração %1 não pode ser lido.")
                                    .arg(QDir::toNativeSeparators(path)));
    }

    QString text(const QString &section, const QString &key, const QString &defaultValue) const
    {
        if (!m_text)
            return defaultValue;
        return findProfileValue(*m_text, section, key).value_or(defaultValue);
    }

    int integer(const QString &section, const QString &key, int defaultValue) const
    {
        const QString value = text(section, key, QString::number(defaultValue));
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok)
            fail(section, key, QStringLiteral("não é um número inteiro"));
        return n;
    }

    /// The message names the file and the key but never the value: the values of this file
    /// are the database password and the support-code secrets.
    [[noreturn]] void fail(const QString &section, const QString &key, const QString &why) const
    {
        throw SettingsError(QStringLiteral("Configuração inválida no arquivo %1: [%2] %3 (%4).")
                                .arg(QDir::toNativeSeparators(m_path), section, key, why));
    }

    /// A scaling value*multiplier+addend that must keep every value up to `high` below 256.
    void scaling(const QString &name, int high, int defaultMultiplier, int defaultAddend,
                 int &multiplier, int &addend) const
    {
        const QString section = QStringLiteral("SUPORTE");
        const QString multKey = QStringLiteral("MULT_") + name;
        const QString addKey = QStringLiteral("SOMA_") + name;
        multiplier = integer(section, multKey, defaultMultiplier);
        addend = integer(section, addKey, defaultAddend);
        if (multiplier < 1 || multiplier > 255)
            fail(section, multKey, QStringLiteral("deve estar entre 1 e 255"));
        if (addend < 0 || addend > 255)
            fail(section, addKey, QStringLiteral("deve estar entre 0 e 255"));
        if (qint64(high) * multiplier + addend > 255)
            fail(section, multKey, QStringLiteral("com SOMA_%1 o código passa de 255").arg(name));
    }

    /// A value that must hold each character of `alphabet` exactly once (upper-cased).
    QString permutation(const QString &key, const QString &alphabet, const QString &defaultValue) const
    {
        const QString section = QStringLiteral("SUPORTE");
        const QString value = text(section, key, defaultValue).toUpper();
        QString sortedValue = value;
        QString sortedAlphabet = alphabet;
        std::sort(sortedValue.begin(), sortedValue.end());
        std::sort(sortedAlphabet.begin(), sortedAlphabet.end());
        if (sortedValue != sortedAlphabet)
            fail(section, key, QStringLiteral("deve ser uma permutação de %1").arg(alphabet));
        return value;
    }

private:
    QString m_path;
    std::optional<QString> m_text;
};

} // namespace

QString OwnSettingsFilePath()
{
    return GetWindowsDirectoryPath() + QStringLiteral("/unificacao.ini");
}

OwnSettings LoadOwnSettings()
{
    const OwnSettingsReader reader(OwnSettingsFilePath());
    OwnSettings s;
    s.databaseUser = reader.text(QStringLiteral("BD"), QStringLiteral("USUARIO"), QStringLiteral("tov"));
    if (s.databaseUser.isEmpty())
        reader.fail(QStringLiteral("BD"), QStringLiteral("USUARIO"), QStringLiteral("está vazio"));
    s.databasePassword = reader.text(QStringLiteral("BD"), QStringLiteral("SENHA"), QString());
    // The defaults below are this installation's own support-code secrets.
    reader.scaling(QStringLiteral("HORA"), 23, 7, 13, s.hourMultiplier, s.hourAddend);
    reader.scaling(QStringLiteral("DIA"), 31, 5, 31, s.dayMultiplier, s.dayAddend);
    reader.scaling(QStringLiteral("MES"), 12, 11, 97, s.monthMultiplier, s.monthAddend);
    s.joinOrder = reader.permutation(QStringLiteral("ORDEM"), QStringLiteral("HDM"), QStringLiteral("MHD"));
    s.startupPermutation =
        reader.permutation(QStringLiteral("PERMUTACAO"), QStringLiteral("012345"), QStringLiteral("314052"));
    return s;
}
