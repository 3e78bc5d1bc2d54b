#pragma once
// The Loudness table on a library connection: an audio's measured loudness, true peak and cues,
// keyed by server and audio id. The table is made by the first figure stored (a library made
// before it existed has none): until then every audio reads as not measured. The connection's
// thread.

#include <QString>

#include <functional>
#include <optional>

namespace kelvaro {

class LibraryDb;

// A row of Loudness: the integrated loudness (LUFS) and true peak (dBTP), Null (nothing) for a
// sound that is silence, the seconds measured and when (ISO 8601).
struct LoudnessRow
{
    QString server, id;
    std::optional<double> integratedLufs, truePeakDbtp;
    double seconds = 0;
    QString measured;
    // Where the music starts and ends (seconds from the file's start); nothing when not measured.
    std::optional<double> cueIn = std::nullopt, cueOut = std::nullopt;
    bool fromReplayGain = false; // the figures stand in from the file's ReplayGain tag, unmeasured
};

class LoudnessStore
{
public:
    explicit LoudnessStore(LibraryDb& db) : m_db(db) {}

    // Makes the table, or gives one made before the cues the columns it lacks.
    bool makeLoudnessTable(QString* error = nullptr);
    // Stores the row, replacing the figures the audio had.
    bool storeLoudness(const LoudnessRow& row, QString* error = nullptr);
    // Every row, one at a time.
    bool readLoudness(const std::function<void(const LoudnessRow&)>& row, QString* error = nullptr);
    // The audio's row; nothing both when it has none and when the statement fails (error set then).
    std::optional<LoudnessRow> findLoudness(const QString& server, const QString& id,
                                            QString* error = nullptr);
    // The figures of every audio with that id go (the audio left the library).
    bool removeAudio(const QString& id, QString* error = nullptr);

private:
    LibraryDb& m_db;
};

} // namespace kelvaro
