#pragma once
// The support code: the password of the start-up gate and of the supervisor. It is derived from
// the current hour, day and month through the installation's own scalings, so it changes at
// every full hour and at midnight. The scalings, the joining order and the start-up permutation
// come from the program's own settings file and must never be shown or logged.

#include <QString>

/// The support code in its built order: the hour, the day and the month, each scaled and written
/// as two upper-case hexadecimal digits, joined in the installation's order (six characters).
/// Sets the process-wide short date format "dd/mm/yy" and long time format "hh:mm".
/// Throws SettingsError when the settings file cannot be used.
QString BuildSupportCode();

/// The code the start-up gate expects: the six characters of a support code rearranged by the
/// installation's start-up permutation. Throws SettingsError when the settings file cannot be used.
QString ApplyStartupPermutation(const QString &code);
