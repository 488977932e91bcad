#pragma once
// Top-level windows of any program, found by their exact title (X11 through xcb).

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

/// Finds and raises top-level windows of any program by their exact title.
class WindowFinder {
public:
    using Id = quint64;
    /// The first top-level window (mapped or not) whose title is exactly `title`; none when
    /// there is no X display (e.g. the offscreen platform) or no such window.
    static std::optional<Id> findByTitle(const QString &title);
    /// Brings the window to the foreground; false when that could not be asked.
    static bool bringToFront(Id window);
    /// Replaces the lookup (tests: pretend a window exists); an empty function restores it.
    static void setLookupForTesting(std::function<std::optional<Id>(const QString &)> lookup);
};
