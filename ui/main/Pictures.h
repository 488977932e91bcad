#pragma once
// The main window's pictures, drawn by the program itself.

#include <QPixmap>

/// The host product's logo for the title bar, 32 × 33.
QPixmap KepoLogoPicture();
/// The exit picture, 35 × 33: an open door with a red arrow leaving through it.
QPixmap ExitPicture();
/// Mark of the principal record in the grid's "P" column, 16 × 16, fully opaque.
QPixmap PrincipalMarkPicture();
/// Mark of a duplicate record in the grid's "D" column, 16 × 16, fully opaque.
QPixmap DuplicateMarkPicture();
