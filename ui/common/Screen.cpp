/*
 * Answers the test-set size when it is non-empty, else the primary screen's size.
 */
#include "Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
QSize &overriddenSize()
{
    static QSize size;
    return size;
}
} // namespace

QSize ScreenSize()
{
    if (!overriddenSize().isEmpty())
        return overriddenSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the answer is an empty size.
    return screen ? screen->size() : QSize();
}

void SetScreenSizeForTesting(const QSize &size)
{
    overriddenSize() = size;
}
