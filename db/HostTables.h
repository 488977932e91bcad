#pragma once
// The host product's tables and columns that this program reads, by name, so that code names
// them in one way. Column names are a three-letter table prefix, an underscore and an
// abbreviation; a record's code column is the prefix followed by "_CODIGO". The kinds of record
// and their lookup tables are in the engine's catalogue; the tables the statement sets change
// are named by the statements themselves.

#include <QLatin1String>

/// Names of the host database's tables and columns.
namespace host {

// ---- Tables read ---------------------------------------------------------------------------
inline constexpr QLatin1String PESSOA{"PESSOA"};
inline constexpr QLatin1String CIDADE{"CIDADE"};
inline constexpr QLatin1String USUARIO{"USUARIO"};
/// The program's own history table, created when missing.
inline constexpr QLatin1String UNIFICACAO{"UNIFICACAO"};

// ---- PESSOA: the columns of the person list ---------------------------------------------------
inline constexpr QLatin1String PES_CODIGO{"PES_CODIGO"}; ///< 32-bit integer, required
inline constexpr QLatin1String PES_NOME{"PES_NOME"};     ///< text 50, required
inline constexpr QLatin1String PES_ENDERE{"PES_ENDERE"}; ///< text 50
inline constexpr QLatin1String PES_BAIRRO{"PES_BAIRRO"}; ///< text 30
inline constexpr QLatin1String PES_CEP{"PES_CEP"};       ///< 32-bit integer
inline constexpr QLatin1String PES_FONERE{"PES_FONERE"}; ///< text 20
inline constexpr QLatin1String PES_FONECO{"PES_FONECO"}; ///< text 20
inline constexpr QLatin1String PES_FONECE{"PES_FONECE"}; ///< text 20
inline constexpr QLatin1String PES_FAX{"PES_FAX"};       ///< text 20
inline constexpr QLatin1String PES_EMAIL{"PES_EMAIL"};   ///< text 50
inline constexpr QLatin1String PES_CNPJF{"PES_CNPJF"};   ///< text 18
inline constexpr QLatin1String PES_TIPO{"PES_TIPO"};     ///< '1' private customer, '0' company

// ---- CIDADE ----------------------------------------------------------------------------------
inline constexpr QLatin1String CID_CODIGO{"CID_CODIGO"}; ///< 32-bit integer, primary key
inline constexpr QLatin1String CID_DESCRI{"CID_DESCRI"}; ///< text 30, required
inline constexpr QLatin1String UF_CODIGO{"UF_CODIGO"};   ///< text 2

// ---- USUARIO ---------------------------------------------------------------------------------
inline constexpr QLatin1String USU_CODIGO{"USU_CODIGO"}; ///< 16-bit integer, primary key
inline constexpr QLatin1String USU_NOME{"USU_NOME"};     ///< text 20
inline constexpr QLatin1String USU_SENHA{"USU_SENHA"};   ///< text 10

// ---- UNIFICACAO ------------------------------------------------------------------------------
inline constexpr QLatin1String UNI_DATA{"UNI_DATA"};     ///< DATE: day of the unification
inline constexpr QLatin1String UNI_HORA{"UNI_HORA"};     ///< TIME: time of the unification
inline constexpr QLatin1String UNI_LOG{"UNI_LOG"};       ///< text blob: the report
inline constexpr QLatin1String UNI_TABELA{"UNI_TABELA"}; ///< CHAR(1): letter of the kind of record
// USU_CODIGO (SMALLINT) is the operator who confirmed it, named above.

} // namespace host
