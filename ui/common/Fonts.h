#pragma once
// The windows are designed with three Windows faces: "MS Sans Serif", "Times New Roman" and
// "Tahoma". The font mapping shipped with the program (fonts.conf) makes free look-alikes
// answer to those names; the program loads it itself before the toolkit starts, so that it
// looks the same however it is started. The substitutions set here keep the text readable
// where the mapping cannot be found.

#include <QFont>
#include <QString>

/// Where the program's font mapping is: fonts.conf beside the program, else in
/// ../share/unificacao/ from the program's directory (an installed copy), else in the source
/// tree the program was built from. Empty when none of them holds it.
QString FontMappingFile(const QString &programDir);

/// Makes the program's font mapping the font configuration of the process. Must run before
/// the application object is built: the toolkit reads the font configuration once. Returns
/// the file loaded; empty when none was found or it could not be loaded, and the system's
/// configuration then stays in force.
QString LoadFontMapping();

/// Registers the toolkit's substitutes for the three designed faces (once per process).
void InstallFontSubstitutions();

/// A font as the designer gives it: a face, a character height in pixels, bold and italic.
/// The look-alike of MS Sans Serif is a bitmap face without a bold cut, and the free Tahoma's
/// bold is hardly heavier than its regular at these sizes, so bold MS Sans Serif text is drawn
/// in Liberation Sans Bold (the metrics of Arial, whose proportions MS Sans Serif shares).
QFont DesignFont(const QString &family, int pixelHeight, bool bold = false, bool italic = false);
