#pragma once
// The program's style: the toolkit's own look with a focus frame that shows. The toolkit draws
// the frame of the control that has the keyboard as a faint tint that vanishes on the navy bars
// and the highlighted rows of the grids; here it is the dotted rectangle of the desktop the
// program comes from, in the colour that stands out on what it is drawn over.

#include <QProxyStyle>

/// The toolkit's style with a visible focus frame (PE_FrameFocusRect), on buttons, grid rows and
/// every other control that draws one while it has the keyboard.
class FocusStyle : public QProxyStyle {
    Q_OBJECT
public:
    FocusStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    /// A push button with the keyboard: the toolkit's button, then the focus frame inside it.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    /// The colour of a focus frame drawn over the background: white on a dark one, black on a
    /// light one or when the background is not known.
    static QColor FrameColourOn(const QColor &background);
};

/// Makes FocusStyle the application's style (the application object must exist).
void UseFocusStyle();
