/*
 * Routes the players' start and end signals through started() and ended(), which feed the
 * in-memory log, the list on air, the as-run file, the journal and the now-playing file, then
 * emit. The beat timer started here writes the journal's time alive and retries held as-run lines.
 * keepFiles() creates the file and journal together, and recover() needs the journal. The cut
 * commercials and open break that recover() finds wait until follow() supplies a commercial
 * player, whichever call comes first.
 */
#include "AirRecord.h"

#include "AsRunFile.h"
#include "CommercialPlayout.h"
#include "MusicPlayout.h"
#include "NowPlayingFile.h"
#include "OnAirRuntime.h"

#include "base/Logging.h"
#include "station/Station.h"

namespace kelvaro {

AirRecord::AirRecord(OnAirRuntime& onAir, QObject* parent)
    : QObject(parent), m_onAir(onAir), m_log(onAir.station().settings.RepeatAfterMinutes),
      m_beat(QStringLiteral("airBeat"), int(AirJournal::kBeatMs), [this] {
          // Without kept files the beat does nothing, though the timer keeps running.
          if (m_journal)
              m_journal->beat(now());
          if (m_file && m_file->pending() > 0)
              m_file->flush();
      })
{
    // The now-playing file follows the configuration alone, not keepFiles().
    if (onAir.station().config().nowPlaying)
        m_nowPlaying = std::make_unique<NowPlayingFile>(
            onAir.station().folder().dataFile(QStringLiteral("nowplaying.json")));
    m_beat.start();
}

AirRecord::~AirRecord()
{
    // Cuts the connections to both players before the members go.
    follow(static_cast<MusicPlayout*>(nullptr));
    follow(static_cast<CommercialPlayout*>(nullptr));
}

QDateTime AirRecord::now() const
{
    return m_onAir.station().clock().now();
}

void AirRecord::keepFiles(bool on)
{
    // Turning on twice keeps the files already made; turning off drops both.
    if (on && !m_file) {
        m_file = std::make_unique<AsRunFile>(m_onAir.station().folder());
        m_journal = std::make_unique<AirJournal>(m_onAir.station().folder().airJournalFile());
    } else if (!on) {
        m_file.reset();
        m_journal.reset();
    }
}

void AirRecord::follow(MusicPlayout* music)
{
    // Earlier connections are cut first, so following the same player again never doubles its
    // items.
    for (const QMetaObject::Connection& c : std::as_const(m_musicLinks))
        disconnect(c);
    m_musicLinks.clear();
    m_music = music;
    if (!music)
        return;
    m_musicLinks << connect(music, &MusicPlayout::rowStarted, this,
                            [this](const AiredItem& item) { musicItem(item, true); });
    m_musicLinks << connect(music, &MusicPlayout::rowEnded, this,
                            [this](const AiredItem& item) { musicItem(item, false); });
}

void AirRecord::follow(CommercialPlayout* commercials)
{
    for (const QMetaObject::Connection& c : std::as_const(m_commercialLinks))
        disconnect(c);
    m_commercialLinks.clear();
    m_commercials = commercials;
    if (!commercials)
        return;
    m_commercialLinks << connect(commercials, &CommercialPlayout::itemStarted, this, &AirRecord::started);
    m_commercialLinks << connect(commercials, &CommercialPlayout::itemEnded, this, &AirRecord::ended);
    // Each progress report rewrites the journal's break; with none under way an empty one is
    // written, so the journal stops holding a break.
    m_commercialLinks << connect(commercials, &CommercialPlayout::breakProgress, this, [this] {
        if (!m_journal || !m_commercials)
            return;
        std::optional<AirJournal::OpenBreak> open;
        if (const auto b = m_commercials->breakUnderWay())
            open = AirJournal::OpenBreak{b->due, b->block, b->commercials, b->done};
        m_journal->setBreak(open, now());
    });
    // A cut break that recover() found before any player existed is handed over now.
    handOverCutBreak();
}

void AirRecord::recover()
{
    // m_recovered is set only once a journal exists, so a call made before keepFiles(true) can run
    // again later.
    if (m_recovered || !m_journal)
        return;
    m_recovered = true;
    QString error;
    const std::optional<AirJournal::Left> left = m_journal->take(&error);
    if (!error.isEmpty())
        qCWarning(lcOnAir).noquote() << "on-air journal:" << error;
    if (!left)
        return;
    // Without a valid time alive, the cut items end at now.
    const QDateTime alive = left->alive.isValid() ? left->alive : now();
    for (AsRunItem item : left->items) {
        // On air when the program died: it ended then, cut.
        item.end = qMax(alive, item.start);
        item.note = item.note.isEmpty() ? QStringLiteral("cut") : item.note + QStringLiteral("; cut");
        m_file->append(item);
        // Only commercials are kept for the commercial player, which logs them in its own way.
        if (item.kind == AsRunItem::Kind::Commercial)
            m_cutCommercials.append(item);
        qCWarning(lcOnAir).noquote() << QStringLiteral("the last run ended without stopping the air; %1 %2 "
                                                       "was on air and is logged as cut at %3")
                                            .arg(AsRunItem::kindName(item.kind), item.artist,
                                                 isoWithOffset(item.end));
    }
    m_cutBreak = left->openBreak;
    handOverCutBreak();
}

void AirRecord::handOverCutBreak()
{
    // With no player yet, the cut items and break keep waiting.
    if (!m_commercials || (m_cutCommercials.isEmpty() && !m_cutBreak))
        return;
    for (const AsRunItem& item : std::as_const(m_cutCommercials))
        m_commercials->logCutByStop(item);
    m_cutCommercials.clear();
    if (m_cutBreak) {
        m_commercials->resumeCutBreak(CommercialPlayout::BreakUnderWay{
            m_cutBreak->due, m_cutBreak->block, m_cutBreak->commercials, m_cutBreak->done});
        m_cutBreak.reset();
    }
}

void AirRecord::musicItem(const AiredItem& aired, bool isStart)
{
    AsRunItem item = asRunItem(aired);
    if (isStart) {
        // Only songs reach songStarted().
        if (aired.kind == AirKind::Song)
            m_onAir.songStarted(aired.artist, aired.title);
        started(item);
    } else {
        // The end is stamped with the station clock's now.
        item.end = now();
        ended(item);
    }
}

void AirRecord::started(const AsRunItem& item)
{
    m_log.started(item);
    m_onAirItems.append(item);
    if (m_journal)
        m_journal->started(item, now());
    writeNowPlaying(item);
    Q_EMIT itemStarted(item);
    Q_EMIT onAirChanged();
}

void AirRecord::ended(const AsRunItem& item)
{
    m_log.ended(item);
    const QString key = AirJournal::keyOf(item);
    // The first item with the same key is removed; an end matching no start still goes to the file
    // and journal.
    for (qsizetype i = 0; i < m_onAirItems.size(); ++i)
        if (AirJournal::keyOf(m_onAirItems[i]) == key) {
            m_onAirItems.removeAt(i);
            break;
        }
    if (m_file)
        m_file->append(item);
    if (m_journal)
        m_journal->ended(item, now());
    Q_EMIT itemEnded(item);
    Q_EMIT onAirChanged();
}

void AirRecord::writeNowPlaying(const AsRunItem& item)
{
    if (!m_nowPlaying)
        return;
    int length = -1;
    QString nextArtist, nextTitle;
    // Commercials are written with length -1 and no next item.
    if (m_music && item.kind != AsRunItem::Kind::Commercial) {
        const MusicList& list = m_music->list();
        const int onAir = m_music->onAirRow();
        // A length is given only for a song whose on-air row is above 0 and whose tag yields
        // seconds.
        if (item.kind == AsRunItem::Kind::Song && onAir > 0) {
            bool ok = false;
            const int seconds = list.row(onAir).tag().seconds(&ok);
            if (ok)
                length = seconds;
        }
        if (const int next = m_music->nextRow()) {
            nextArtist = list.row(next).Artista;
            nextTitle = list.row(next).Tema;
        }
    }
    m_nowPlaying->write(item, length, nextArtist, nextTitle);
}

int AirRecord::pendingLines() const
{
    return m_file ? m_file->pending() : 0;
}

int AirRecord::lostLines() const
{
    return m_file ? m_file->lost() : 0;
}

bool AirRecord::flush()
{
    // True when no file is kept.
    return !m_file || m_file->flush();
}

void AirRecord::airEnded()
{
    // With items still listed on air the journal keeps them, so the next start logs them as cut.
    if (m_journal && m_onAirItems.isEmpty())
        m_journal->clear();
}

} // namespace kelvaro
