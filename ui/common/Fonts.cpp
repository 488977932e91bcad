/*
 * Finds and loads a fontconfig mapping file kept with the program, and registers family
 * substitutions so that fonts named in designs resolve to installed families. FontMappingFile
 * checks candidate paths in order, LoadFontMapping makes a new fontconfig configuration current
 * from the first one found, and DesignFont builds pixel-sized fonts once the substitutions are in
 * place.
 */
#include "Fonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace {

const QString MappingName = QStringLiteral("fonts.conf");

/// The directory of the running program, read before the toolkit knows it.
QString programDirectory()
{
    // Resolving /proc/self/exe follows links to the executable's real path, and absolutePath takes
    // its directory.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

} // namespace

QString FontMappingFile(const QString &programDir)
{
    const QDir dir(programDir);
    const QStringList candidates{dir.filePath(MappingName),
                                 dir.filePath(QStringLiteral("../share/unificacao/") + MappingName),
                                 QStringLiteral(UNIF_SOURCE_FONT_MAPPING)};
    // The first regular file wins, returned absolute with ".." removed, so
    // "dir/bin/../share/unificacao/fonts.conf" comes back as "dir/share/unificacao/fonts.conf";
    // the last candidate is a path fixed at build time.
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    return QString();
}

QString LoadFontMapping()
{
    const QString file = FontMappingFile(programDirectory());
    if (file.isEmpty())
        return QString();
    FcConfig *config = FcConfigCreate();
    const QByteArray path = QFile::encodeName(file);
    // The chain stops at the first failure, and then the configuration is never made current, so
    // the one already in use stays and the result is empty.
    const bool loaded = config && FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8 *>(path.constData()), FcTrue)
                        && FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    // Made current, the configuration holds a reference of its own.
    if (config)
        FcConfigDestroy(config);
    return loaded ? file : QString();
}

void InstallFontSubstitutions()
{
    // The static flag makes the substitutions register only once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               QStringList{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               QStringList{QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), QStringList{QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Liberation Sans"), QStringList{QStringLiteral("DejaVu Sans")});
}

QFont DesignFont(const QString &family, int pixelHeight, bool bold, bool italic)
{
    InstallFontSubstitutions();
    // A bold face of this one family is taken from Liberation Sans instead, which falls back to
    // DejaVu Sans through the substitutions above.
    const bool boldBitmapFace = bold && family == QLatin1String("MS Sans Serif");
    QFont font(boldBitmapFace ? QStringLiteral("Liberation Sans") : family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}
