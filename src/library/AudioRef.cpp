/*
 * Parses a tag back into an AudioRef. Fields after the third are ignored, so longer row tags still
 * parse.
 */
#include "AudioRef.h"

#include <QStringList>

namespace kelvaro {

std::optional<AudioRef> AudioRef::fromTag(const QString& tag)
{
    const QStringList f = tag.split(QLatin1Char('^'));
    if (f.size() < 3 || f[0].isEmpty() || f[1].isEmpty() || f[2].isEmpty())
        return std::nullopt;
    return AudioRef{f[0], f[1], f[2]};
}

} // namespace kelvaro
