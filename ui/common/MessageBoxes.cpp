/*
 * Shows the program's three kinds of message box. Each is a toolkit message box parented to the
 * active window and run through ExecModal. When a responder has been set, the request goes to it
 * instead and no box appears.
 */
#include "MessageBoxes.h"

#include "Focus.h"
#include "Settings.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
std::function<int(const MessageRequest &)> &responder()
{
    // A function-local static, so the responder exists before any box is asked for, whatever the
    // order of static initialisation.
    static std::function<int(const MessageRequest &)> r;
    return r;
}

QMessageBox::Icon iconFor(unsigned flags)
{
    // The icon is the second hex digit of the flags: 0x30 gives Warning, and any unlisted digit
    // gives no icon.
    switch (flags & 0xF0u) {
    case mb::IconError: return QMessageBox::Critical;
    case mb::IconQuestion: return QMessageBox::Question;
    case mb::IconWarning: return QMessageBox::Warning;
    case mb::IconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}
} // namespace

int SystemMessageBox(const QString &text, const QString &caption, unsigned flags)
{
    if (responder())
        return responder()(MessageRequest{MessageKind::System, text, caption, flags});

    QMessageBox box(iconFor(flags), caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    // The buttons come from the low hex digit. Only YesNo gets two buttons; every other value, Ok
    // included, gets a single OK.
    if ((flags & 0x0Fu) == mb::YesNo) {
        // The first button is the default, as with the system box: "Sim" then "Não".
        QPushButton *yes = box.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        ExecModal(box);
        // Esc clicks No, and any answer but Yes returns IdNo.
        return box.clickedButton() == yes ? mb::IdYes : mb::IdNo;
    }
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ExecModal(box);
    return mb::IdOk;
}

void InformationDialog(const QString &text)
{
    if (responder()) {
        responder()(MessageRequest{MessageKind::Information, text, QStringLiteral("Informação"), 0});
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Informação"), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ExecModal(box);
}

void PlainMessage(const QString &text)
{
    if (responder()) {
        responder()(MessageRequest{MessageKind::Plain, text, ApplicationTitle, 0});
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ExecModal(box);
}

void SetMessageResponder(std::function<int(const MessageRequest &)> r)
{
    responder() = std::move(r);
}
