#pragma once
// The diagnostic log: a plain-text file beside the reports, "unificacao.log" in the log folder,
// where the program writes what an operator's message does not say, for support staff to read
// later: every unification or undo that failed (with the server's or the system's own text),
// was refused (with each reason) or ended without knowing whether its commit landed; every
// pending report settled (named or removed); every error the program caught and went on from.
//
// Each entry is one line, or more for a text of several lines (the later ones indented):
//
//   2005-03-15 14:07:09 [4242 unificacao-cli] falha: o banco de dados respondeu: ...
//
// with the local time, the process id and the program's name. The file is Windows-1252 text,
// like the reports, created readable and writable by its owner only. When an entry would take
// it past DiagnosticLogLimit bytes, it becomes the older copy "unificacao.log.1" (replacing the
// one before) and a new file starts. Several processes, on this machine or others sharing the
// folder, append to it at once: each entry is written whole under the file's lock.
//
// An entry holds the program's own messages and the texts of the database server and of the
// system; the program never puts into one a password, a support secret or what was typed at a
// prompt.

#include <QString>

/// What an entry is about; its word opens the entry's text.
enum class Diagnostic {
    Failure,   ///< "falha": a unification or undo that failed, nothing of it committed
    Refusal,   ///< "recusa": a unification or undo refused before it changed anything
    Unknown,   ///< "resultado desconhecido": the commit's answer was lost
    Settled,   ///< "relatório pendente": a pending report named or removed by a settling
    Swallowed, ///< "erro ignorado": an error caught where nobody was there to be told
};

/// Size past which the log becomes its older copy: 1 MiB.
constexpr qint64 DiagnosticLogLimit = 1024 * 1024;

/// Appends one entry to the log of the log folder (the folder is made when missing). Never
/// throws: a log that cannot be written is reported once on the warning channel, and the
/// program goes on.
void WriteDiagnostic(Diagnostic kind, const QString &text);

/// "unificacao.log" in the log folder.
QString DiagnosticLogPath();
/// Its older copy, "unificacao.log.1".
QString OlderDiagnosticLogPath();

/// Tests: the size limit in bytes instead of DiagnosticLogLimit; 0 gives the real one back.
void SetDiagnosticLogLimitForTesting(qint64 bytes);
