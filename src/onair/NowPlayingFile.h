#pragma once
// data/nowplaying.json for a web page or an RDS encoder: what went on air last (artist, title,
// kind, started, length in seconds or null, the next row's artist and title), the whole file
// replaced at once on every start so a reader never sees half of it. A file that cannot be
// written is said once (until it can be again); the air never waits for it. UI thread.

#include "AsRun.h"

#include <QString>

namespace kelvaro {

class NowPlayingFile
{
public:
    explicit NowPlayingFile(QString path) : m_path(std::move(path)) {}

    // lengthSeconds < 0: unknown. False when the file could not be replaced.
    bool write(const AsRunItem& item, int lengthSeconds, const QString& nextArtist, const QString& nextTitle);
    QString path() const { return m_path; }

private:
    QString m_path;
    bool m_failing = false;
};

} // namespace kelvaro
