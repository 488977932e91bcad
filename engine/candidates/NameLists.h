#pragma once
// The word lists the comparison of names relies on, each short and written out in
// NameLists.cpp: abbreviations as front desks type them, nicknames typed as names, the common
// given names with their gender, and the words that are not part of a name (particles, legal
// forms of companies, titles, generational suffixes). Every word is folded: upper case, no
// accents, letters and digits only.

#include <string_view>
#include <vector>

namespace names {

/// The gender a given name tells, as far as it tells one.
enum class Gender : unsigned char { Unknown = 0, Male = 1, Female = 2 };

/// The gender of a common Brazilian given name; Unknown for a word that is not one.
Gender GivenNameGender(std::string_view word);
/// Whether the word is one of the common given names.
bool IsGivenName(std::string_view word);

/// The full form of a person's abbreviation ("FCO" -> "FRANCISCO", "APDA" -> "APARECIDA",
/// "JR" -> "JUNIOR"); empty when the word is none. `dotted` says whether the word was followed by
/// a dot: a few abbreviations ("MA" for MARIA) are read only then.
std::string_view PersonAbbreviation(std::string_view word, bool dotted);
/// The full form of an abbreviation in a company's name ("COM" -> "COMERCIO", "CIA" ->
/// "COMPANHIA", "IND" -> "INDUSTRIA", "REPRES" -> "REPRESENTACOES"); empty when the word is none.
std::string_view CompanyAbbreviation(std::string_view word);

/// The names a nickname stands for ("ZE" -> JOSE; "BETO" -> ROBERTO, ALBERTO...); a name of two
/// words ("MALU" -> "MARIA LUIZA") is given with its blank. Empty for a word that is none.
const std::vector<std::string_view> &NicknameOf(std::string_view word);

/// Particles that join the words of a name: DA, DE, DO, DAS, DOS, E.
bool IsParticle(std::string_view word);
/// Legal forms a company's name may carry or leave out: LTDA, LIMITADA, ME, EPP, EIRELI.
bool IsCompanyForm(std::string_view word);
/// Titles typed before a person's name: DR, DRA, SR, SRA, PROF...
bool IsTitle(std::string_view word);
/// Generational suffixes: JUNIOR, FILHO, NETO, SOBRINHO. A father and his son differ only there.
bool IsGenerationalSuffix(std::string_view word);

} // namespace names
