#pragma once
// The four kinds of genre and the letter that starts every genre code and audio id of that kind.

#include <QChar>
#include <QString>

#include <optional>

namespace kelvaro {

enum class GenreType : quint8
{
    Music = 0,
    Commercial = 1,
    Jingle = 2,
    Other = 3
};

// "M", "C", "S", "V" by type number 0..3.
inline constexpr char GenreLetters[4] = {'M', 'C', 'S', 'V'};

inline std::optional<GenreType> genreTypeFromNumber(int n)
{
    if (n < 0 || n > 3)
        return std::nullopt;
    return GenreType(n);
}

inline std::optional<GenreType> genreTypeOfCode(const QString& code)
{
    if (code.isEmpty())
        return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (code[0] == QLatin1Char(GenreLetters[i]))
            return GenreType(i);
    return std::nullopt;
}

inline QChar genreLetter(GenreType t)
{
    return QLatin1Char(GenreLetters[int(t)]);
}

} // namespace kelvaro
