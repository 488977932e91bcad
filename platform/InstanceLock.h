#pragma once
// A lock held for the life of the process, so that two starts at the same moment cannot both
// pass the single-instance check (the title check alone cannot see a start that has not set its
// title yet).

#include <QString>

/// The per-user, per-display start-up lock: a file lock in the temporary directory.
class InstanceLock {
public:
    /// The lock file for this user and display (TMPDIR gives tests a place of their own).
    static QString lockFilePath();
    /// Takes the lock without waiting; false only when another process holds it. (When no
    /// lock file can be made, true: the title check is then the only guard.) The lock is
    /// released when the process ends.
    static bool tryAcquire();
    /// Gives the lock back (tests).
    static void release();
};
