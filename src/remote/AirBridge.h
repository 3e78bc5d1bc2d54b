#pragma once
// The on-air side of the web server: follows the players of whoever holds the air (the
// OnAirSession of `kelvaroctl onair`, or the OnAirDesk of the program, whose players come and go
// with their windows), reads what they publish (the item on air, the music list, the modes, the
// breaks, the commercial schedule, the engine's dead-air and underrun counters, the stream) and
// hands it to the server's thread as whole AirSnapshots: at once on every change (coalesced to
// one per pass of the event loop) and once a second for the figures that move by themselves.
// Levels go out ten times a second while someone listens for them. It only reads: commands come
// through AirCommands. UI thread.

#include "AirSnapshot.h"

#include "onair/CommercialPlayout.h"
#include "onair/MusicPlayout.h"
#include "onair/OnAirDesk.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>

namespace kelvaro {

class OnAirRuntime;
class OnAirSession;
class QuickPlay;
struct AiredItem;
struct AsRunItem;

class AirBridge : public QObject
{
    Q_OBJECT
public:
    explicit AirBridge(OnAirRuntime& onAir, QObject* parent = nullptr);
    ~AirBridge() override;

    // Whose players to follow: one of them, for the bridge's life.
    void followSession(OnAirSession& session);
    void followDesk(OnAirDesk& desk);

    MusicPlayout* music() const { return m_music; }
    CommercialPlayout* commercials() const { return m_commercials; }
    QuickPlay* quickPlay() const;
    OnAirRuntime& runtime() const { return m_onAir; }

    // The snapshot as it stands now.
    AirSnapshot snapshot() const;
    // Counts the items started (a command sees whether it put one on air).
    quint64 itemSerial() const { return m_serial; }
    // The highest row uid the music list has shown: a uid up to it that is not in the list any
    // more has aired or was removed.
    quint64 highestUid() const;
    // Publishes at once (tests; the server asks for one when it starts).
    void publishNow();

    // Any thread: how many want the levels (the sampling runs only while some do).
    void addLevelListeners(int delta) { m_levelListeners.fetch_add(delta); }

Q_SIGNALS:
    // changes: AirChange bits.
    void changed(const kelvaro::AirSnapshot& snapshot, int changes);
    // The air's peak levels, 0 … 1 each.
    void levels(double left, double right);

private:
    void attach(MusicPlayout* music, CommercialPlayout* commercials);
    void musicStarted(const AiredItem& item);
    void musicEnded(const AiredItem& item);
    void commercialStarted(const AsRunItem& item);
    void commercialEnded(const AsRunItem& item);
    void itemStarted(const AirItem& item);
    void itemEnded(quint64 serial);
    void note(int changes);
    void publish();
    void sampleProgress(AirSnapshot& s) const;
    void sampleFigures();
    void sampleLevels();
    void countLibrary();

    OnAirRuntime& m_onAir;
    QPointer<OnAirDesk> m_desk;
    QPointer<MusicPlayout> m_music;
    QPointer<CommercialPlayout> m_commercials;
    QList<QMetaObject::Connection> m_playerConnections;

    // What the players do not keep.
    AirItem m_item;
    bool m_hasItem = false;
    quint64 m_serial = 0;
    quint64 m_songs = 0, m_jingles = 0, m_playOvers = 0, m_times = 0, m_spots = 0;
    quint64 m_breaksAired = 0, m_breaksMissed = 0;
    QDateTime m_lastItemStart;
    double m_deadAirSeconds = 0;
    quint64 m_underruns = 0;
    // The engine the counters were last read from, and what it said then.
    const void* m_engine = nullptr;
    quint64 m_lastSilent = 0, m_lastUnderruns = 0;
    qint64 m_library[4] = {0, 0, 0, 0};
    qint64 m_libraryCountedMs = -1;

    mutable quint64 m_highestUid = 0;
    int m_pending = 0;
    QTimer m_publishSoon; // coalesces the changes of one pass of the event loop
    QTimer m_figures;     // once a second
    QTimer m_levels;      // ten times a second while listened to
    std::atomic<int> m_levelListeners{0};
};

} // namespace kelvaro
