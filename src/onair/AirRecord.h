#pragma once
// What went on air, kept in one place: the players' items as they start and leave the air go to
// the as-run log in memory (AsRunLog) and, when the station keeps its files, to the day's as-run
// file (AsRunFile, held back in memory while the disk refuses it), the now-playing file and the
// on-air journal (AirJournal). The first start after a run that died writes what that run left
// on air as cut, and hands the break it cut to the commercial player. The windows, the top bar's
// lamp and kelvaroctl read what is on air from the same items. UI thread.

#include "AirJournal.h"
#include "AsRun.h"
#include "PartTimer.h"

#include <QObject>

#include <memory>

namespace kelvaro {

class AsRunFile;
class CommercialPlayout;
class MusicPlayout;
class NowPlayingFile;
class OnAirRuntime;
struct AiredItem;

class AirRecord : public QObject
{
    Q_OBJECT
public:
    explicit AirRecord(OnAirRuntime& onAir, QObject* parent = nullptr);
    ~AirRecord() override;

    // The as-run file and the journal (a simulation's air is not the station's: off unless
    // turned on). The now-playing file follows the station's configuration.
    void keepFiles(bool on);
    bool keepsFiles() const { return bool(m_file); }

    // The players whose items are kept (nullptr: none any more).
    void follow(MusicPlayout* music);
    void follow(CommercialPlayout* commercials);

    // Once, before the first player starts: what a run that did not end in order left on air
    // goes to the as-run file as cut; the break it cut waits for the commercial player
    // (follow()), which airs the rest or logs it as not aired.
    void recover();

    AsRunLog& log() { return m_log; }
    const AsRunLog& log() const { return m_log; }
    AsRunFile* file() const { return m_file.get(); }
    // The items on air now, in the order they started.
    const QList<AsRunItem>& onAir() const { return m_onAirItems; }

    // Once a second: the journal's time alive, and the as-run lines kept are tried again.
    PartTimer& beat() { return m_beat; }
    // As-run lines still kept in memory, and lines lost.
    int pendingLines() const;
    int lostLines() const;
    // Writes what is kept; false while the disk still refuses it.
    bool flush();

    // Nothing is on air any more (the air ended in order): the journal is emptied.
    void airEnded();

Q_SIGNALS:
    void itemStarted(const kelvaro::AsRunItem& item);
    void itemEnded(const kelvaro::AsRunItem& item);
    // What is on air changed (an item started or ended).
    void onAirChanged();

private:
    void started(const AsRunItem& item);
    void ended(const AsRunItem& item);
    void musicItem(const AiredItem& aired, bool started);
    void writeNowPlaying(const AsRunItem& item);
    void handOverCutBreak();
    QDateTime now() const;

    OnAirRuntime& m_onAir;
    AsRunLog m_log;
    std::unique_ptr<AsRunFile> m_file;
    std::unique_ptr<AirJournal> m_journal;
    std::unique_ptr<NowPlayingFile> m_nowPlaying;
    MusicPlayout* m_music = nullptr;
    CommercialPlayout* m_commercials = nullptr;
    QList<AsRunItem> m_onAirItems;
    QList<QMetaObject::Connection> m_musicLinks, m_commercialLinks;
    PartTimer m_beat;
    bool m_recovered = false;
    // What the last run cut, for the commercial player.
    QList<AsRunItem> m_cutCommercials;
    std::optional<AirJournal::OpenBreak> m_cutBreak;
};

} // namespace kelvaro
