#pragma once
// The one base of the program's own errors: what went wrong, in words for the operator or for
// support staff. Each layer derives its error from it (the database layer's DbError, the
// settings' SettingsError, the journal's JournalError, ...), so that whoever reports a failure
// reads one message() whatever its kind.

#include <QString>

#include <stdexcept>

/// An error with its message. what() gives the same text in UTF-8, for the toolkit's default
/// error dialog and other places that know only std::exception.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message);
    /// The message as it was given.
    QString message() const { return m_message; }

private:
    QString m_message;
};
