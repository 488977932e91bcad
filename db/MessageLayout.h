#pragma once
// Internal to the dataset layer: where the values of a message (a result row or a statement's
// parameters) lie, and reading and writing their bytes.

#include "DataAccess.h"

#include <ibase.h>

#include <QString>

#include <cstring>

namespace db::detail {

/// ISC_DATE counts days from 17 November 1858, Julian day 2400001.
inline constexpr qint64 IscDateEpoch = 2400001;

/// One column of a message (a result row or a statement's parameters).
struct Column {
    QString name;         ///< alias as the statement names it
    unsigned sqlType = 0; ///< SQL_* without the nullable bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0; ///< bytes in the message
    unsigned offset = 0;
    unsigned nullOffset = 0;
    FieldType type = FieldType::Other;
    /// Characters of a text column (the connection's character set is single-byte).
    int size() const {
        return (sqlType == SQL_TEXT || sqlType == SQL_VARYING) ? static_cast<int>(length) : 0;
    }
};

/// The value of type T that starts at p (message slots need not be aligned).
template <typename T> T load(const unsigned char *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/// Writes a value of type T at p.
template <typename T> void store(unsigned char *p, T v) {
    std::memcpy(p, &v, sizeof v);
}

/// Ten to the power of a column's scale, the factor between a numeric's stored integer and its value.
inline qint64 powerOfTen(int exponent) {
    qint64 v = 1;
    for (int i = 0; i < exponent; ++i)
        v *= 10;
    return v;
}

} // namespace db::detail
