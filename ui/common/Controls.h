#pragma once
// Small controls with the behaviours the windows rely on:
//  - a button pressed from code runs its click handler even while it is disabled (the mouse
//    and the access key cannot press a disabled button);
//  - a menu item clicked from code does nothing while it is disabled, and carries a check
//    mark that only its owner changes (a click does not flip it);
//  - a single-line edit with change and key-down handlers and an optional upper-case
//    conversion of what is typed (the one rule for every box that upper-cases);
//  - a picture with a click handler.

#include <QAction>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QValidator>
#include <QWidget>

#include <functional>

/// The letters of a text in capitals, one character for one character, as the boxes that
/// upper-case what is typed hold it: a letter whose capital is no single-byte character (or
/// is more than one character, as "ß" is) stays as typed.
QString UpperCaseLetters(const QString &text);

/// Turns what is typed (or pasted) into an edit box to capitals by UpperCaseLetters.
class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override;
};

/// A push button whose click handler is a plain function, callable from code at any time.
class Button : public QPushButton {
    Q_OBJECT
public:
    /// A button with the caption (an '&' marks the access key).
    explicit Button(const QString &caption, QWidget *parent = nullptr);
    /// Presses the button from code: runs the click handler even while the button is disabled.
    void clickFromCode();
    /// The click handler, run by a mouse click, the access key, Space, or clickFromCode.
    std::function<void()> onClick;
};

/// A popup menu item with a check mark of its own and a click handler.
class MenuItem : public QAction {
    Q_OBJECT
public:
    MenuItem(const QString &caption, QObject *parent = nullptr);
    /// Clicks the item from code: runs the handler only while the item is enabled.
    void clickFromCode();
    /// The check mark shown beside the caption. Clicking the item never changes it.
    void setCheckMark(bool on);
    bool checkMark() const { return m_checkMark; }
    /// The click handler, run when the item is chosen in its menu or clicked from code.
    std::function<void()> onClick;

private:
    bool m_checkMark = false;
};

/// A single-line edit box with the designer's change and key-down events.
class Edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Edit(QWidget *parent = nullptr);
    /// Letters typed (or pasted) are turned to upper case as they arrive.
    void setUpperCase(bool on);
    bool upperCase() const { return m_upperCase; }
    /// Runs on every change of the text, typed or set from code.
    std::function<void()> onChange;
    /// Runs for each key pressed in the box, before the box acts on it; key is named as in
    /// Keys.h, and setting it to vk::None keeps the key from the box.
    std::function<void(int &key, Qt::KeyboardModifiers shift)> onKeyDown;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_upperCase = false;
    /// The change being made is the operator's (typed, pasted, dropped), not set from code.
    bool m_edited = false;
};

/// A picture: draws its pixmap at its top-left corner; a click runs onClick.
class Picture : public QWidget {
    Q_OBJECT
public:
    explicit Picture(QWidget *parent = nullptr);
    /// Shows the pixmap; when autoSize is on the control takes the pixmap's size.
    void setPixmap(const QPixmap &pixmap, bool autoSize = false);
    QPixmap pixmap() const { return m_pixmap; }
    /// Runs when the mouse button is released over the picture after being pressed on it.
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_pixmap;
    bool m_pressed = false;
};
