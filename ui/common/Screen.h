#pragma once
// The screen's size as the windows' creation rules see it; tests pretend other screens.

#include <QSize>

/// Size in pixels of the screen the windows are laid out for: the primary screen, unless a
/// test has set a size of its own.
QSize ScreenSize();
/// Makes ScreenSize answer the given size; an empty size restores the real screen.
void SetScreenSizeForTesting(const QSize &size);
