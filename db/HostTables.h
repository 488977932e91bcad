#pragma once
// The host product's tables and columns that this program reads or writes, by name, so that
// code and tests name them in one way. Column names are a three-letter table prefix, an
// underscore and an abbreviation; a record's code column is the prefix followed by "_CODIGO".

#include <QLatin1String>

#include <array>

/// Names of the host database's tables and columns.
namespace host {

// ---- Tables browsed and read ---------------------------------------------------------------
inline constexpr QLatin1String PESSOA{"PESSOA"};
inline constexpr QLatin1String CIDADE{"CIDADE"};
inline constexpr QLatin1String USUARIO{"USUARIO"};
inline constexpr QLatin1String CONHECI{"CONHECI"};
inline constexpr QLatin1String NACIONAL{"NACIONAL"};
inline constexpr QLatin1String PRODSERV{"PRODSERV"};
inline constexpr QLatin1String PROFISS{"PROFISS"};
inline constexpr QLatin1String CFG{"CFG"};
/// The program's own history table, created when missing.
inline constexpr QLatin1String UNIFICACAO{"UNIFICACAO"};

// ---- Tables whose references to a unified record are moved or removed ------------------------
inline constexpr QLatin1String PESHOSP{"PESHOSP"};
inline constexpr QLatin1String CONTA{"CONTA"};
inline constexpr QLatin1String RESERVA{"RESERVA"};
inline constexpr QLatin1String LANCCON{"LANCCON"};
inline constexpr QLatin1String LANCMES{"LANCMES"};
inline constexpr QLatin1String ESTTRANSF{"ESTTRANSF"};
inline constexpr QLatin1String NOTAFISC{"NOTAFISC"};
inline constexpr QLatin1String BANCO{"BANCO"};
inline constexpr QLatin1String COMANDA{"COMANDA"};
inline constexpr QLatin1String SEQCOMAN{"SEQCOMAN"};
inline constexpr QLatin1String GRUPO{"GRUPO"};
/// Present in some installations only.
inline constexpr QLatin1String CTRCTP{"CTRCTP"};
inline constexpr QLatin1String CTRCTP2{"CTRCTP2"};
inline constexpr QLatin1String BOLETO{"BOLETO"};
inline constexpr QLatin1String COMISPES{"COMISPES"};
inline constexpr QLatin1String OBPESSOA{"OBPESSOA"};
inline constexpr QLatin1String SETOR{"SETOR"};
inline constexpr QLatin1String CFGLCAAU{"CFGLCAAU"};
inline constexpr QLatin1String LANCAUTO{"LANCAUTO"};
inline constexpr QLatin1String ESTMOVIM{"ESTMOVIM"};
inline constexpr QLatin1String STPROSER{"STPROSER"};
inline constexpr QLatin1String LANCDISC{"LANCDISC"};
inline constexpr QLatin1String ESTITEM{"ESTITEM"};
inline constexpr QLatin1String ESTOQUE{"ESTOQUE"};
inline constexpr QLatin1String FICHATEC{"FICHATEC"};

// ---- PESSOA ----------------------------------------------------------------------------------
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
inline constexpr QLatin1String CON_CODIGO{"CON_CODIGO"};
inline constexpr QLatin1String NAC_CODIGO{"NAC_CODIGO"};
inline constexpr QLatin1String PRO_CODIGO{"PRO_CODIGO"};

// ---- CIDADE ----------------------------------------------------------------------------------
inline constexpr QLatin1String CID_CODIGO{"CID_CODIGO"}; ///< 32-bit integer, primary key
inline constexpr QLatin1String CID_DESCRI{"CID_DESCRI"}; ///< text 30, required
inline constexpr QLatin1String UF_CODIGO{"UF_CODIGO"};   ///< text 2
inline constexpr QLatin1String PAI_CODIGO{"PAI_CODIGO"}; ///< 32-bit integer, required
inline constexpr QLatin1String CID_DDDLOCAL{"CID_DDDLOCAL"};
inline constexpr QLatin1String CID_SIGLA{"CID_SIGLA"};
inline constexpr QLatin1String CID_AREA{"CID_AREA"};
inline constexpr QLatin1String CID_CAPITAL{"CID_CAPITAL"};
inline constexpr QLatin1String CID_SETOR{"CID_SETOR"};

// ---- USUARIO ---------------------------------------------------------------------------------
inline constexpr QLatin1String USU_CODIGO{"USU_CODIGO"}; ///< 16-bit integer, primary key
inline constexpr QLatin1String USU_NOME{"USU_NOME"};     ///< text 20
inline constexpr QLatin1String USU_SENHA{"USU_SENHA"};   ///< text 10
inline constexpr QLatin1String PFL_CODIGO{"PFL_CODIGO"};
inline constexpr QLatin1String USU_DESAVI{"USU_DESAVI"};
inline constexpr QLatin1String USU_DESAPZ{"USU_DESAPZ"};

// ---- Lookup tables: code and description columns ---------------------------------------------
inline constexpr QLatin1String CON_DESCRI{"CON_DESCRI"};
inline constexpr QLatin1String NAC_DESCRI{"NAC_DESCRI"};
inline constexpr QLatin1String PSV_CODIGO{"PSV_CODIGO"};
inline constexpr QLatin1String PSV_DESCRI{"PSV_DESCRI"};
inline constexpr QLatin1String PRO_DESCRI{"PRO_DESCRI"};

// ---- Reference columns of the moved and removed tables ---------------------------------------
inline constexpr QLatin1String PES_CODFAT{"PES_CODFAT"};
inline constexpr QLatin1String PES_CODAGE{"PES_CODAGE"};
inline constexpr QLatin1String PES_CODDER{"PES_CODDER"};
inline constexpr QLatin1String PES_CODORI{"PES_CODORI"};
inline constexpr QLatin1String PES_CODTRA{"PES_CODTRA"};
inline constexpr QLatin1String PSV_CODORI{"PSV_CODORI"};
inline constexpr QLatin1String PSV_CODFTC{"PSV_CODFTC"};

// ---- UNIFICACAO ------------------------------------------------------------------------------
inline constexpr QLatin1String UNI_DATA{"UNI_DATA"};     ///< DATE: day of the unification
inline constexpr QLatin1String UNI_HORA{"UNI_HORA"};     ///< TIME: time of the unification
inline constexpr QLatin1String UNI_LOG{"UNI_LOG"};       ///< text blob: the report
inline constexpr QLatin1String UNI_TABELA{"UNI_TABELA"}; ///< CHAR(1): letter of the kind of record
// USU_CODIGO (SMALLINT) is the operator who confirmed it, named above.

/// The history table's columns in the order the table is created with.
inline constexpr std::array<QLatin1String, 5> HistoryColumns{UNI_DATA, UNI_HORA, UNI_LOG, USU_CODIGO,
                                                             UNI_TABELA};

/// A kind of record that can be unified: its table and its code and description columns.
struct RecordKind {
    QLatin1String table;
    QLatin1String code;
    QLatin1String description;
};
/// The four lookup kinds; their code column is the description's prefix followed by "_CODIGO".
inline constexpr std::array<RecordKind, 4> LookupKinds{{
    {CONHECI, CON_CODIGO, CON_DESCRI},
    {NACIONAL, NAC_CODIGO, NAC_DESCRI},
    {PRODSERV, PSV_CODIGO, PSV_DESCRI},
    {PROFISS, PRO_CODIGO, PRO_DESCRI},
}};

/// A column through which a unification reaches a table: its value is moved from the
/// duplicate's code to the principal's, or the rows holding the duplicate's code are removed.
struct Reference {
    QLatin1String table;
    QLatin1String column;
    bool removed;
};
/// Every reference the unification statements move or remove.
inline constexpr std::array<Reference, 38> References{{
    {PESHOSP, PES_CODIGO, false},  {CONTA, PES_CODFAT, false},     {CONTA, PES_CODAGE, false},
    {RESERVA, PES_CODIGO, false},  {RESERVA, PES_CODFAT, false},   {RESERVA, PES_CODAGE, false},
    {LANCCON, PES_CODIGO, false},  {LANCCON, PSV_CODIGO, false},   {LANCMES, PES_CODIGO, false},
    {LANCMES, PSV_CODIGO, false},  {ESTTRANSF, PES_CODIGO, false}, {NOTAFISC, PES_CODDER, false},
    {NOTAFISC, PES_CODIGO, false}, {BANCO, PES_CODIGO, false},     {COMANDA, PES_CODORI, false},
    {COMANDA, PES_CODTRA, false},  {SEQCOMAN, PES_CODIGO, false},  {GRUPO, PES_CODIGO, false},
    {CTRCTP, PES_CODIGO, false},   {CTRCTP2, PES_CODIGO, false},   {BOLETO, PES_CODIGO, false},
    {COMISPES, PES_CODIGO, true},  {OBPESSOA, PES_CODIGO, true},   {PESSOA, CON_CODIGO, false},
    {PESSOA, NAC_CODIGO, false},   {PESSOA, PRO_CODIGO, false},    {CFG, NAC_CODIGO, false},
    {CFG, PRO_CODIGO, false},      {SETOR, PSV_CODIGO, false},     {CFGLCAAU, PSV_CODIGO, false},
    {LANCAUTO, PSV_CODIGO, false}, {ESTMOVIM, PSV_CODIGO, true},   {STPROSER, PSV_CODIGO, true},
    {LANCDISC, PSV_CODIGO, true},  {ESTITEM, PSV_CODIGO, true},    {ESTOQUE, PSV_CODIGO, true},
    {FICHATEC, PSV_CODORI, true},  {FICHATEC, PSV_CODFTC, true},
}};

/// Tables that some installations lack; the person statements leave them out then.
inline constexpr std::array<QLatin1String, 3> OptionalTables{CTRCTP, CTRCTP2, BOLETO};

} // namespace host
