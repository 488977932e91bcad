#pragma once
// The keys as the windows' key handlers name them: the Windows virtual-key codes the handlers
// were written with, so that a handler reads the same whichever window it belongs to. Every
// key reaches a handler through KeyPreview (or an edit box's key-down handler) already
// translated by FromToolkitKey; no handler compares the toolkit's own key codes.

#include <Qt>

namespace vk {

constexpr int None = 0;
constexpr int Backspace = 8;
constexpr int Tab = 9;
/// Enter, from the main keyboard and the keypad alike.
constexpr int Return = 13;
constexpr int Shift = 16;
constexpr int Control = 17;
constexpr int Alt = 18;
constexpr int Pause = 19;
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int PageUp = 33;
constexpr int PageDown = 34;
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Insert = 45;
constexpr int Delete = 46;
/// The digits and the letters are their own capital characters, '0' to '9' and 'A' to 'Z'.
constexpr int Digit0 = '0';
constexpr int LetterA = 'A';
constexpr int F1 = 112;
constexpr int F7 = 118;
constexpr int F8 = 119;
constexpr int F9 = 120;
constexpr int F24 = 135;

/// The key code of a toolkit key; None for keys that have none here. Shift-Tab is Tab, and
/// the keypad's Enter is Return.
constexpr int FromToolkitKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return LetterA + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return Digit0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Return;
    case Qt::Key_Shift: return Shift;
    case Qt::Key_Control: return Control;
    case Qt::Key_Alt: return Alt;
    case Qt::Key_Pause: return Pause;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Space: return Space;
    case Qt::Key_PageUp: return PageUp;
    case Qt::Key_PageDown: return PageDown;
    case Qt::Key_End: return End;
    case Qt::Key_Home: return Home;
    case Qt::Key_Left: return Left;
    case Qt::Key_Up: return Up;
    case Qt::Key_Right: return Right;
    case Qt::Key_Down: return Down;
    case Qt::Key_Insert: return Insert;
    case Qt::Key_Delete: return Delete;
    default: return None;
    }
}

} // namespace vk
