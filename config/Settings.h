#pragma once
// Configuration: the host product's kepo.ini (read only) and the program's own unificacao.ini.

#include "Error.h"

#include <QString>

/// The application title, by which a running instance is recognised.
extern const QString ApplicationTitle; // ".:: Unificação de Registros ::."

/// Database location read from kepo.ini by LoadSettings.
extern QString ServerName;
extern QString DatabasePath;

/// Reads a value from an initialisation file following the Windows profile rules
/// (case-insensitive names, trimming, one pair of quotes removed, 2047-character cut,
/// ';' comments, empty value is not the default). Missing or unreadable file: the default.
QString ReadProfileString(const QString &filePath, const QString &section, const QString &key,
                          const QString &defaultValue);

/// Fills ServerName and DatabasePath from kepo.ini in the Windows directory.
void LoadSettings();
/// The directory where kepo.ini and unificacao.ini are read (--windows-dir, else the default).
QString GetWindowsDirectoryPath();
/// The argument unchanged when it ends in '\' or '/', else the argument followed by '\'.
QString WithTrailingBackslash(const QString &text);

/// Command-line places: --windows-dir DIR and --log-dir DIR. Empty means the default.
void SetWindowsDirectoryOverride(const QString &dir);
void SetLogDirectoryOverride(const QString &dir);
/// Directory of the report files.
QString LogDirectoryPath();

/// A setting of the program's own file that is present but cannot be used.
class SettingsError : public Error {
public:
    using Error::Error;
};

/// The program's own settings (unificacao.ini beside kepo.ini). Never logged or shown.
struct OwnSettings {
    QString databaseUser;      ///< [BD] USUARIO, default "tov"
    QString databasePassword;  ///< [BD] SENHA
    // Support-code secrets ([SUPORTE]): the three scalings, the joining order and the
    // start-up permutation. Defaults are the installation's own choice.
    int hourMultiplier, hourAddend;
    int dayMultiplier, dayAddend;
    int monthMultiplier, monthAddend;
    QString joinOrder;        ///< a permutation of "HDM"
    QString startupPermutation; ///< a permutation of "012345"
    /// No [SUPORTE] section: the secrets above are the program's own, readable in its source.
    bool builtInSupportSecrets = false;
};
/// Reads unificacao.ini. A missing file, or one without [SUPORTE], gives the built-in support
/// secrets; a [SUPORTE] section that is there must hold each of its keys and no other. Throws
/// SettingsError naming the file and the key (never the value) for a value that cannot be used
/// or a missing or unknown [SUPORTE] key, and naming the file when it is there but cannot be read.
OwnSettings LoadOwnSettings();
QString OwnSettingsFilePath();
