#pragma once
// What the fixture's host schema must hold besides the columns the program reads: the other
// columns of the tables it reads, and every reference the unification statements move or
// remove. The tests check the schema against it, so that a statement never meets a column the
// fixture lacks.

#include "HostTables.h"

#include <array>

namespace host {

// ---- Tables whose references to a unified record are moved or removed ------------------------
inline constexpr QLatin1String CFG{"CFG"};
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

// ---- Columns of the tables read that the program leaves alone --------------------------------
inline constexpr QLatin1String PAI_CODIGO{"PAI_CODIGO"}; ///< 32-bit integer, required
inline constexpr QLatin1String CID_DDDLOCAL{"CID_DDDLOCAL"};
inline constexpr QLatin1String CID_SIGLA{"CID_SIGLA"};
inline constexpr QLatin1String CID_AREA{"CID_AREA"};
inline constexpr QLatin1String CID_CAPITAL{"CID_CAPITAL"};
inline constexpr QLatin1String CID_SETOR{"CID_SETOR"};
inline constexpr QLatin1String PFL_CODIGO{"PFL_CODIGO"};
inline constexpr QLatin1String USU_DESAVI{"USU_DESAVI"};
inline constexpr QLatin1String USU_DESAPZ{"USU_DESAPZ"};

// ---- Reference columns -----------------------------------------------------------------------
inline constexpr QLatin1String CON_CODIGO{"CON_CODIGO"};
inline constexpr QLatin1String NAC_CODIGO{"NAC_CODIGO"};
inline constexpr QLatin1String PRO_CODIGO{"PRO_CODIGO"};
inline constexpr QLatin1String PSV_CODIGO{"PSV_CODIGO"};
inline constexpr QLatin1String PES_CODFAT{"PES_CODFAT"};
inline constexpr QLatin1String PES_CODAGE{"PES_CODAGE"};
inline constexpr QLatin1String PES_CODDER{"PES_CODDER"};
inline constexpr QLatin1String PES_CODORI{"PES_CODORI"};
inline constexpr QLatin1String PES_CODTRA{"PES_CODTRA"};
inline constexpr QLatin1String PSV_CODORI{"PSV_CODORI"};
inline constexpr QLatin1String PSV_CODFTC{"PSV_CODFTC"};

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

} // namespace host
