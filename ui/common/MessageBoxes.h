#pragma once
// The three kinds of message box the program shows, each keeping its own look:
//  - the system message box: explicit caption, icon and buttons from MB_ flag values;
//  - the typed information dialog: information icon, one OK button;
//  - the plain message: captioned with the application title, one OK button.
// Tests replace what they do through a responder, so modal boxes never block a test run.

#include <QString>

#include <functional>

/// System message box flags (the values of the Win32 MB_ constants the messages use).
namespace mb {
constexpr unsigned Ok = 0x00;
constexpr unsigned YesNo = 0x04;
constexpr unsigned IconError = 0x10;
constexpr unsigned IconQuestion = 0x20;
constexpr unsigned IconWarning = 0x30;
constexpr unsigned IconInformation = 0x40;
constexpr int IdOk = 1;
constexpr int IdYes = 6;
constexpr int IdNo = 7;
} // namespace mb

/// What kind of box was asked for.
enum class MessageKind { System, Information, Plain };

/// One request, as a responder sees it.
struct MessageRequest {
    MessageKind kind;
    QString text;
    QString caption;
    unsigned flags; ///< MB_ flags for System; 0 otherwise
};

/// System message box owned by the application; returns mb::IdOk, mb::IdYes or mb::IdNo.
int SystemMessageBox(const QString &text, const QString &caption, unsigned flags);
/// The toolkit's typed information dialog with one OK button.
void InformationDialog(const QString &text);
/// A plain message captioned with the application title, one OK button.
void PlainMessage(const QString &text);

/// Replaces the boxes (tests): the function gets each request and returns the button id.
/// An empty function restores the real boxes.
void SetMessageResponder(std::function<int(const MessageRequest &)> responder);
