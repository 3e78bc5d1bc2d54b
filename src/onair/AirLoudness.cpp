/*
 * Keeps the library's loudness figures and cues in two hashes under one key made from server and
 * id. read() fills them from the library database when the player is built. readIfUnknown()
 * refills them when a lookup misses and the last read is at least kRereadMs old on the station's
 * clock. gainFor() turns a known audio's figures into a linear gain toward the configured target,
 * and cuesFor() returns cues only when they pass its range checks. A failed read keeps the hashes
 * from the last good read.
 */
#include "AirLoudness.h"

#include "base/Logging.h"
#include "library/LoudnessStore.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"

#include <cmath>

namespace kelvaro {

AirLoudness::AirLoudness(const Station& station)
    : m_station(station), m_on(station.config().loudness.on), m_target(station.config().loudness.targetLufs)
{
    // The refusal is only warned about: m_on stays as configured.
    if (m_on)
        if (const QString refused = station.config().loudness.refusal(); !refused.isEmpty())
            qCWarning(lcOnAir).noquote() << refused;
    read();
}

QString AirLoudness::key(const QString& server, const QString& id)
{
    // Both parts are trimmed and upper-cased, so server "x" with id "12 " and server "X" with id
    // "12" share the key "X^12".
    return server.trimmed().toUpper() + QLatin1Char('^') + id.trimmed().toUpper();
}

void AirLoudness::read()
{
    // The time is set before the read and also when it fails, so a failing database is tried at
    // most once every kRereadMs rather than on every unknown audio.
    m_readAt = m_station.clock().now();
    QHash<QString, audio::LoudnessFigures> figures;
    QHash<QString, AirCues> cues;
    QString error;
    LibraryDb db(m_station.folder(), m_station.config());
    const bool read = db.open(&error) && LoudnessStore(db).readLoudness(
                                             [&figures, &cues](const LoudnessRow& r) {
                                                 const QString k = key(r.server, r.id);
                                                 // A row not measured gives no figures but may still
                                                 // give cues; a missing integrated level or true peak
                                                 // leaves that field at its default.
                                                 if (!r.measured.isEmpty()) {
                                                     audio::LoudnessFigures f;
                                                     if (r.integratedLufs)
                                                         f.integratedLufs = *r.integratedLufs;
                                                     if (r.truePeakDbtp)
                                                         f.truePeakDbtp = *r.truePeakDbtp;
                                                     f.seconds = r.seconds;
                                                     figures.insert(k, f);
                                                 }
                                                 // Cues are kept only when both ends are present.
                                                 if (r.cueIn && r.cueOut)
                                                     cues.insert(k, AirCues{*r.cueIn, *r.cueOut});
                                             },
                                             &error);
    if (!read) {
        // The figures read before stay; what was never read plays as recorded.
        if (!m_failureSaid)
            qCWarning(lcOnAir).noquote() << "loudness figures not read, audios not measured before play as "
                                            "recorded:"
                                         << error;
        // The flag keeps repeated failures to one warning; a later success clears it, so the next
        // failure warns again.
        m_failureSaid = true;
        return;
    }
    m_failureSaid = false;
    // The new hashes replace the old ones whole, so audios gone from the table are forgotten.
    m_figures = std::move(figures);
    m_cues = std::move(cues);
}

void AirLoudness::readIfUnknown(const QString& k)
{
    // Both hashes are checked, so an audio known only by its cues or only by its figures never
    // causes a reread.
    if (!m_figures.contains(k) && !m_cues.contains(k) &&
        m_readAt.msecsTo(m_station.clock().now()) >= kRereadMs)
        read();
}

std::optional<AirCues> AirLoudness::cuesFor(const QString& server, const QString& id)
{
    if (id.trimmed().isEmpty())
        return std::nullopt;
    const QString k = key(server, id);
    readIfUnknown(k);
    const auto it = m_cues.constFind(k);
    // Rejects cues that are not finite, start below 0 or after kMaxCueIn, or leave under a second
    // of music: in 2.0 with out 2.5 fails because 2.5 < 3.0.
    if (it == m_cues.constEnd() || !std::isfinite(it->in) || !std::isfinite(it->out) || it->in < 0 ||
        it->in > kMaxCueIn || it->out < it->in + 1.0)
        return std::nullopt;
    return *it;
}

// Never rereads; it only looks in what the last good read left.
std::optional<audio::LoudnessFigures> AirLoudness::figuresOf(const QString& server, const QString& id) const
{
    const auto it = m_figures.constFind(key(server, id));
    return it == m_figures.constEnd() ? std::nullopt : std::optional<audio::LoudnessFigures>(*it);
}

float AirLoudness::gainFor(const QString& server, const QString& id)
{
    // An empty id plays at unit gain without any lookup.
    if (!m_on || id.trimmed().isEmpty())
        return 1.0f;
    readIfUnknown(key(server, id));
    const std::optional<audio::LoudnessFigures> f = figuresOf(server, id);
    // The figures' conversion to gain is left to audio::loudnessGain.
    return f ? audio::loudnessGain(*f, m_target) : 1.0f;
}

} // namespace kelvaro
