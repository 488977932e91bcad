#pragma once
// What the unification engine needs to know about the marking workspace, without reaching
// into its widgets. The main window implements it.

#include <QString>

/// Progress of a long run (the main window's gauge).
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setProgress(int value) = 0;
    virtual int progress() const = 0;
    virtual void setMaxValue(int value) = 0;
    virtual int maxValue() const = 0;
};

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

/// The workspace state the engine reads, and the few things it asks of the window.
class Workspace {
public:
    virtual ~Workspace() = default;
    /// The record grid shows DM->Ds_Pessoa (persons or companies).
    virtual bool showsPersons() const = 0;
    /// Item index of the table chooser, 0..5 (-1 when none).
    virtual int tableChoice() const = 0;
    /// Text shown by the table chooser.
    virtual QString tableChoiceText() const = 0;
    /// Field name of the record grid's third column.
    virtual QString descriptionField() const = 0;
    /// Repaints the main window at once.
    virtual void repaintNow() = 0;
    /// A system message box owned by the application; returns the button id (mb::IdOk...).
    virtual int messageBox(const QString &text, const QString &caption, unsigned flags) = 0;
};

/// The workspace the engine talks to (set by the main window; tests may set their own).
Workspace *CurrentWorkspace();
void SetCurrentWorkspace(Workspace *w);
