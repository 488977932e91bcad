#pragma once
// Where the start-up code and the operator's password come from: the terminal, typed without
// echo, or standard input, one per line, when a script drives the program. Never the command
// line or the environment, which other users of the machine can read.

#include <QString>

#include <memory>
#include <optional>

/// Asks for secrets one at a time.
class SecretReader {
public:
    virtual ~SecretReader() = default;
    /// Asks with the prompt and reads one secret; nothing at the end of the input.
    virtual std::optional<QString> read(const QString &prompt) = 0;
    /// How many answers one question gets: three at a terminal, one from a script.
    virtual int attempts() const = 0;
};

/// The terminal (echo off while typing; the prompt on standard error) when standard input is
/// one, else standard input read line by line.
std::unique_ptr<SecretReader> MakeSecretReader();
