#include "FocusStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionFocusRect>

FocusStyle::FocusStyle() = default;

QColor FocusStyle::FrameColourOn(const QColor &background)
{
    return background.isValid() && qGray(background.rgb()) < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const auto *frame = qstyleoption_cast<const QStyleOptionFocusRect *>(option);
    const QColor colour = FrameColourOn(frame ? frame->backgroundColor : QColor());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(colour, 1, Qt::DotLine));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // The toolkit marks a focused button only by a tint of its edge, and only after a key moved
    // the focus: a button that has the keyboard gets the frame inside its face, as on the desktop
    // the program comes from.
    if (element != CE_PushButton || !(option->state & State_HasFocus))
        return;
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(*option);
    frame.rect = subElementRect(SE_PushButtonFocusRect, option, widget);
    frame.backgroundColor = option->palette.color(QPalette::Button);
    drawPrimitive(PE_FrameFocusRect, &frame, painter, widget);
}

void UseFocusStyle()
{
    QApplication::setStyle(new FocusStyle);
}
