#pragma once
// What the engine is asked to do and what came of it. A unification or an undo is a request
// that goes in and an outcome that comes out: the engine runs it on a connection, in a
// transaction of its own, and never touches a window, its lists or its browsing transaction.
// The window, the command-line tool and the tests turn the outcome into their own messages.

#include "engine/catalog/Kinds.h"

#include "Error.h"

#include <QString>
#include <QStringList>

/// Who confirmed a run: the code its history row records (in decimal, "0" for the supervisor)
/// and the name its report shows.
struct Operator {
    QString code;
    QString name;
};

/// One unification: the duplicates' references moved to the principal and the duplicates
/// deleted, with a history row, a report file and a journal, all committed together or none.
struct UnifyRequest {
    KindOfRecord kind;
    QString principal;      ///< the principal's RecordKey
    QStringList duplicates; ///< the duplicates' RecordKeys, in the order the run takes them
    Operator confirmedBy;
};

/// The undo of one unification, named by its journal or by its report file.
struct UndoRequest {
    qint64 journal = 0; ///< the journal's UDR_CODIGO; 0 when the report names the run
    QString report;     ///< the run's report file name, with or without its directory
    Operator confirmedBy;
};

/// How a request ended.
enum class Ending {
    Done,    ///< committed: the report is in place (or pending, with a warning)
    Refused, ///< a check before the first change said no; nothing changed
    Failed,  ///< something failed on the way; nothing of it was committed
    Unknown, ///< the commit was asked for and its answer was lost; the report stays pending
};

/// What came of a request.
struct Outcome {
    Ending ending = Ending::Failed;
    /// Done: the report file's full path. Unknown: the name the report takes should the commit
    /// turn out to have landed (it stays pending until a settling judges it).
    QString reportFile;
    /// Done: what the operator must know besides (a report that could not take its name).
    QStringList warnings;
    /// Refused: each reason. Failed: the reason, in Portuguese, with the server's or the
    /// system's own text. Unknown: what that means for the run.
    QStringList reasons;

    bool done() const { return ending == Ending::Done; }
    /// The reasons, one a line.
    QString reason() const { return reasons.join(u'\n'); }
};

/// Where a run reports how far it has come (the window's gauge): the number of steps first,
/// then the steps done.
class RunProgress {
public:
    virtual ~RunProgress() = default;
    virtual void setProgress(int value) = 0;
    virtual void setMaxValue(int value) = 0;
};

/// Something that stops a run, said for the operator.
class RunError : public Error {
public:
    using Error::Error;
};
