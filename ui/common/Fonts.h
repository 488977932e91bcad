#pragma once
// The windows are designed with three Windows faces: "MS Sans Serif", "Times New Roman" and
// "Tahoma". The font configuration shipped with the program (ui/fonts/fonts.conf, through
// FONTCONFIG_FILE) makes free look-alikes answer to those names; the substitutions set here
// keep the text readable where that configuration is not in force.

#include <QFont>
#include <QString>

/// Registers the toolkit's substitutes for the three designed faces (once per process).
void InstallFontSubstitutions();

/// A font as the designer gives it: a face, a character height in pixels, bold and italic.
/// The look-alike of MS Sans Serif is a bitmap face without a bold cut, so bold MS Sans Serif
/// is drawn with Tahoma Bold, the face that succeeded it with the same proportions.
QFont DesignFont(const QString &family, int pixelHeight, bool bold = false, bool italic = false);
