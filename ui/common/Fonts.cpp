#include "Fonts.h"

#include <QStringList>

void InstallFontSubstitutions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               QStringList{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               QStringList{QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), QStringList{QStringLiteral("DejaVu Sans")});
}

QFont DesignFont(const QString &family, int pixelHeight, bool bold, bool italic)
{
    InstallFontSubstitutions();
    const bool boldBitmapFace = bold && family == QLatin1String("MS Sans Serif");
    QFont font(boldBitmapFace ? QStringLiteral("Tahoma") : family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}
