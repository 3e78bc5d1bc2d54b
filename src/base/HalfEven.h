#pragma once
// Whole-number division rounded to the nearest, halves to even: the rounding the stored lengths
// and frame sizes use.

#include <QtGlobal>

namespace kelvaro {

// n / d rounded to the nearest whole number, halves to even (d > 0, n >= 0).
inline qint64 divideHalfEven(qint64 n, qint64 d)
{
    qint64 q = n / d;
    const qint64 r2 = 2 * (n % d);
    if (r2 > d || (r2 == d && (q & 1)))
        ++q;
    return q;
}

} // namespace kelvaro
