#pragma once
// What every sub-command goes through before its work: the settings, the start-up gate, the
// connection, and for a change the confirmation of the operator, each ending the program with
// its own exit code and a message that says what was wrong.

#include "CliOptions.h"
#include "Secrets.h"

#include "engine/run/Request.h"

#include "Error.h"

#include <QString>

/// Ends the sub-command: the exit code and the message for the operator.
class CliFailure : public Error {
public:
    CliFailure(int exitCode, const QString &message);
    int exitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};

/// The program's session with the host database; the data module lives as long as it does.
class Session {
public:
    explicit Session(const CliRequest &request);
    /// Deletes the data module, which commits what its transaction holds (as the window's
    /// end does).
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    /// Reads the settings a run depends on besides the connection: [REFERENCIAS] (the check of
    /// the references the sets do not cover, the impact), and for a run that changes something
    /// [DESFAZER]. CliFailure (Usage) when one cannot be used, before anything is asked: a
    /// settings error is not a failed run.
    void checkRunSettings(bool forChanges);
    /// Asks for the start-up code until it is accepted; CliFailure (Refused) when the answers
    /// run out, (Usage) when the settings cannot give a code.
    void passStartupGate(SecretReader &secrets);
    /// Connects as the window does at start-up. For a look that must change nothing, the
    /// history table is not created when missing and no dataset is opened; otherwise pending
    /// reports of killed runs are settled too. CliFailure (RunFailed) when the database cannot
    /// be reached (with a hint when another program holds a local database file), (Usage) when
    /// the settings cannot be used.
    void connect(bool forChanges);
    /// Asks for the operator's password until it is accepted and keeps the operator, whom the
    /// runs then record (confirmedOperator). CliFailure (Refused) for an unknown operator or
    /// when the answers run out.
    void confirmOperator(SecretReader &secrets, const QString &operatorCode);
    /// The operator confirmed last; empty before a confirmation.
    const Operator &confirmedOperator() const { return m_operator; }

private:
    Operator m_operator;
};
