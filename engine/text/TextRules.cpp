// Record keys and the text rules that build them and take them apart.

#include "engine/text/TextRules.h"

#include <QLocale>

#include <limits>

const QString KeySeparator = QStringLiteral(" - ");

namespace {

constexpr qsizetype MaxTrimmedLength = 255;

/// What a trimmed text loses at its ends: blanks and line breaks of any kind, the no-break space
/// among them, and control characters (DEL and the C1 range included).
bool isBlankOrControl(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

/// What the stored password's rule keeps at its ends: '!' to '~'.
bool isOutsideAscii(QChar c)
{
    return c.unicode() < 0x21 || c.unicode() > 0x7E;
}

/// The text without the characters that `cut` says go at either end, at most 255 characters.
template <typename Cut>
QString trimEnds(const QString &text, Cut cut)
{
    qsizetype first = 0;
    while (first < text.size() && cut(text.at(first)))
        ++first;
    if (first == text.size())
        return QString();
    // The length cut comes before the trailing trim, so a blank at the cut goes too.
    QString taken = text.mid(first, MaxTrimmedLength);
    qsizetype end = taken.size();
    while (end > 0 && cut(taken.at(end - 1)))
        --end;
    taken.truncate(end);
    return taken;
}

} // namespace

QString TrimToPrintable(const QString &text)
{
    return trimEnds(text, isBlankOrControl);
}

QString TrimStoredPassword(const QString &text)
{
    return trimEnds(text, isOutsideAscii);
}

QStringList &SplitText(const QString &text, const QString &separator, QStringList &parts)
{
    if (separator.isEmpty()) {
        parts.append(text);
        return parts;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0) {
            parts.append(text.mid(from));
            return parts;
        }
        parts.append(text.mid(from, at - from));
        from = at + separator.size();
    }
}

QString KeyPart(const QString &key, int n)
{
    QStringList parts;
    SplitText(key, KeySeparator, parts);
    if (n < 0 || n >= parts.size())
        throw std::out_of_range("key piece index out of range");
    return parts.at(n);
}

QString RecordKey(int code, const QString &description)
{
    return QString::number(code) + KeySeparator + TrimToPrintable(description);
}

bool ParseWholeNumber(const QString &text, qint64 minimum, qint64 maximum, qint64 &value)
{
    // Only an optional minus sign and decimal digits, the form in which codes are written
    // into keys and operator codes; blanks or a plus sign mean the text came from elsewhere.
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    if (start == text.size())
        return false;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
    }
    bool ok = false;
    const qlonglong parsed = text.toLongLong(&ok, 10);
    if (!ok || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

qint32 KeyCode(const QString &key)
{
    qint64 value = 0;
    if (!ParseWholeNumber(KeyPart(key, 0), std::numeric_limits<qint32>::min(),
                          std::numeric_limits<qint32>::max(), value))
        throw KeyError(QStringLiteral("The key \"%1\" does not begin with a whole 32-bit code").arg(key));
    return static_cast<qint32>(value);
}

const QCollator &KeyCollator()
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

QList<qint32> KeyCodes(const QStringList &keys)
{
    QList<qint32> codes;
    for (const QString &k : keys)
        codes.append(KeyCode(k));
    return codes;
}
