#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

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

/// One "key=value" line of a section: the key as written, and its value by the profile rules.
struct ProfileEntry {
    QString key;
    QString value;
};

/// The entries of the first section of that name, in file order, or nothing when the text has no
/// such section. Lines without "=" are skipped.
std::optional<std::vector<ProfileEntry>> findProfileSection(const QString &text, const QString &section)
{
    std::optional<std::vector<ProfileEntry>> entries;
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
            if (entries)
                return entries;
            const QString name = trimBlanks(QStringView(trimmed).mid(1, close - 1));
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                entries.emplace();
            continue;
        }
        if (!entries)
            continue;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        entries->push_back({trimBlanks(QStringView(trimmed).left(equals)),
                            withoutQuotes(trimBlanks(QStringView(trimmed).mid(equals + 1))).left(MaxValueLength)});
    }
    return entries;
}

/// The value of key among a section's entries (the first line of that key), or nothing.
std::optional<QString> findEntryValue(const std::vector<ProfileEntry> &entries, const QString &key)
{
    for (const ProfileEntry &entry : entries)
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return entry.value;
    return std::nullopt;
}

/// The value of section/key in the profile text, or nothing when the section or key is absent.
std::optional<QString> findProfileValue(const QString &text, const QString &section, const QString &key)
{
    const std::optional<std::vector<ProfileEntry>> entries = findProfileSection(text, section);
    return entries ? findEntryValue(*entries, key) : std::nullopt;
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

namespace {

const QString SupportSection = QStringLiteral("SUPORTE");

/// Every key of [SUPORTE]: with the section present, each must be there and no other.
const QStringList SupportKeys = {
    QStringLiteral("MULT_HORA"), QStringLiteral("SOMA_HORA"), QStringLiteral("MULT_DIA"),
    QStringLiteral("SOMA_DIA"),  QStringLiteral("MULT_MES"),  QStringLiteral("SOMA_MES"),
    QStringLiteral("ORDEM"),     QStringLiteral("PERMUTACAO"),
};

/// Reads the program's own settings file once and checks each value as it is taken.
class OwnSettingsReader {
public:
    explicit OwnSettingsReader(const QString &path) : m_path(path), m_text(readProfileText(path))
    {
        // A missing file gives the defaults; one that is there but cannot be read must not
        // silently replace the installation's password and secrets with them. A symbolic link
        // whose target is gone is there too: someone meant the file to be read.
        if (!m_text && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
            throw SettingsError(QStringLiteral("O arquivo de configuração %1 não pode ser lido.")
                                    .arg(QDir::toNativeSeparators(path)));
        if (m_text)
            m_support = findProfileSection(*m_text, SupportSection);
    }

    /// Whether the file has a [SUPORTE] section; without one the built-in secrets apply.
    bool hasSupportSection() const { return m_support.has_value(); }

    QString text(const QString &section, const QString &key, const QString &defaultValue) const
    {
        if (!m_text)
            return defaultValue;
        return findProfileValue(*m_text, section, key).value_or(defaultValue);
    }

    /// The message names the file and the key but never the value: the values of this file
    /// are the database password and the support-code secrets.
    [[noreturn]] void fail(const QString &section, const QString &key, const QString &why) const
    {
        throw SettingsError(QStringLiteral("Configuração inválida no arquivo %1: [%2] %3 (%4).")
                                .arg(QDir::toNativeSeparators(m_path), section, key, why));
    }

    /// A section that is present is the installation's own: a key it does not know is most
    /// likely a misspelling of one it needs, so it is named before any missing one.
    void checkSupportKeys() const
    {
        if (!m_support)
            return;
        for (const ProfileEntry &entry : *m_support)
            if (!SupportKeys.contains(entry.key, Qt::CaseInsensitive))
                fail(SupportSection, entry.key, QStringLiteral("chave desconhecida"));
    }

    /// A [SUPORTE] value: the built-in one when the section is absent; with the section present
    /// every key is required, since a key left out would take a secret anyone can read.
    QString supportValue(const QString &key, const QString &builtIn) const
    {
        if (!m_support)
            return builtIn;
        const std::optional<QString> value = findEntryValue(*m_support, key);
        if (!value)
            fail(SupportSection, key,
                 QStringLiteral("chave ausente; quando a seção existe, todas as suas chaves são obrigatórias"));
        return *value;
    }

    int supportInteger(const QString &key, int builtIn) const
    {
        const QString value = supportValue(key, QString::number(builtIn));
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok)
            fail(SupportSection, key, QStringLiteral("não é um número inteiro"));
        return n;
    }

    /// A scaling value*multiplier+addend that must keep every value up to `high` below 256.
    void scaling(const QString &name, int high, int builtInMultiplier, int builtInAddend, int &multiplier,
                 int &addend) const
    {
        const QString multKey = QStringLiteral("MULT_") + name;
        const QString addKey = QStringLiteral("SOMA_") + name;
        multiplier = supportInteger(multKey, builtInMultiplier);
        addend = supportInteger(addKey, builtInAddend);
        if (multiplier < 1 || multiplier > 255)
            fail(SupportSection, multKey, QStringLiteral("deve estar entre 1 e 255"));
        if (addend < 0 || addend > 255)
            fail(SupportSection, addKey, QStringLiteral("deve estar entre 0 e 255"));
        if (qint64(high) * multiplier + addend > 255)
            fail(SupportSection, multKey, QStringLiteral("com SOMA_%1 o código passa de 255").arg(name));
    }

    /// A value that must hold each character of `alphabet` exactly once (upper-cased).
    QString permutation(const QString &key, const QString &alphabet, const QString &builtIn) const
    {
        const QString value = supportValue(key, builtIn).toUpper();
        QString sortedValue = value;
        QString sortedAlphabet = alphabet;
        std::sort(sortedValue.begin(), sortedValue.end());
        std::sort(sortedAlphabet.begin(), sortedAlphabet.end());
        if (sortedValue != sortedAlphabet)
            fail(SupportSection, key, QStringLiteral("deve ser uma permutação de %1").arg(alphabet));
        return value;
    }

private:
    QString m_path;
    std::optional<QString> m_text;
    std::optional<std::vector<ProfileEntry>> m_support;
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
    // The values below are the program's built-in support-code secrets, used only when the file
    // has no [SUPORTE] section.
    s.builtInSupportSecrets = !reader.hasSupportSection();
    reader.checkSupportKeys();
    reader.scaling(QStringLiteral("HORA"), 23, 7, 13, s.hourMultiplier, s.hourAddend);
    reader.scaling(QStringLiteral("DIA"), 31, 5, 31, s.dayMultiplier, s.dayAddend);
    reader.scaling(QStringLiteral("MES"), 12, 11, 97, s.monthMultiplier, s.monthAddend);
    s.joinOrder = reader.permutation(QStringLiteral("ORDEM"), QStringLiteral("HDM"), QStringLiteral("MHD"));
    s.startupPermutation =
        reader.permutation(QStringLiteral("PERMUTACAO"), QStringLiteral("012345"), QStringLiteral("314052"));
    return s;
}
