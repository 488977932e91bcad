#pragma once
// The installation's adjustments to the check of references that the statement sets do not
// cover: section [REFERENCIAS] of unificacao.ini.
//
//   [REFERENCIAS]
//   IGNORAR=HOSPEDE.PES_CODIGO_ANTIGO, TARIFA.PSV_CODTAB
//   MOVER=FIDELIDADE.PES_CODIGO, PESSOA.PES_CODRESP
//
// IGNORAR names columns whose names look like references but that hold something else; they
// are left out of the check. MOVER names columns that a unification moves to the principal
// too, with the kind's other updates.

#include <QList>
#include <QString>

/// A column named in the settings as TABELA.COLUNA, letter case as written.
struct SettingsColumn {
    QString table;
    QString column;
    bool operator==(const SettingsColumn &) const = default;
};

/// What [REFERENCIAS] holds; both lists are empty without the section.
struct ReferenceSettings {
    QList<SettingsColumn> ignored; ///< IGNORAR
    QList<SettingsColumn> moved;   ///< MOVER
};

/// Reads [REFERENCIAS] of the program's own settings file (OwnSettingsFilePath()).
ReferenceSettings LoadReferenceSettings();
/// Reads [REFERENCIAS] of the given file. A missing file or section gives empty lists; an
/// entry that is not two identifiers joined by a dot throws SettingsError naming the file and
/// the key, never the value.
ReferenceSettings ReadReferenceSettings(const QString &filePath);
