#pragma once
// A text key that compares and hashes without regard to letter case, without making a folded copy.

#include <QString>

namespace kelvaro {

struct CaseInsensitiveKey
{
    QString text;

    friend bool operator==(const CaseInsensitiveKey& a, const CaseInsensitiveKey& b)
    {
        return a.text.size() == b.text.size() && a.text.compare(b.text, Qt::CaseInsensitive) == 0;
    }

    // FNV-1a over the case-folded UTF-16 units; ASCII folds without a table lookup.
    struct Hash
    {
        size_t operator()(const CaseInsensitiveKey& key, size_t seed = 0) const noexcept
        {
            size_t h = 1469598103934665603ull ^ seed;
            for (QChar c : key.text) {
                char16_t u = c.unicode();
                if (u < 0x80)
                    u = (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
                else
                    u = c.toCaseFolded().unicode();
                h = (h ^ u) * 1099511628211ull;
            }
            return h;
        }
    };
};

inline size_t qHash(const CaseInsensitiveKey& key, size_t seed = 0) noexcept
{
    return CaseInsensitiveKey::Hash()(key, seed);
}

} // namespace kelvaro
