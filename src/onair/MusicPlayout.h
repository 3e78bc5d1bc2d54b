#pragma once
// The music player of the station, the music window (frmAire2) without its widgets: it builds the
// coming rows (BreakBuilder), plays them from the top with a crossfade between songs on QDX's main
// and fade voices, jingles and play-overs on clip players, the spoken time between songs, and
// hands the air to the commercial player at break time (MusicHandOver).
//
// Running it: build it over the OnAirRuntime (the Station, the audio system, the spoken time), a
// RandomSource and the id of the logged-in user (for the activity log); add every timer of
// timers() to a driver (QtTimerDriver in the program and in `kelvaroctl onair`; SimulatedTimers
// against the station's ManualClock, with the engine advanced between ticks, in tests and in
// `kelvaroctl simulate`); call open(), which builds the first break and puts row 1 on air, or says
// through openState() and notice() why it cannot. From then on the timers keep the air going. To
// end: stop() (a one-second ramp; Aire2OnAir goes false when it is done), then close(), which is
// refused while on air and writes the music log still pending. UI thread.

#include "AsRun.h"
#include "BreakBuilder.h"
#include "MusicHandOver.h"
#include "MusicList.h"
#include "PartTimer.h"

#include "storage/ActivityLog.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace kelvaro {

class CommercialPlayout;
class OnAirRuntime;
class RandomSource;
class AirLoudness;
class SilenceWatchdog;
class Station;
struct clsAudio;
namespace audio {
class MediaGraph;
class QDX;
} // namespace audio

// What went on air: one row of the list as it started.
enum class AirKind
{
    Song,
    Jingle,
    PlayOver, // the clip before the song it announces
    Time,     // the spoken time
    Silence,  // dead air nobody asked for: the player is on air and nothing sounds
};
// "song", "jingle", "playover", "time", "silence".
QString airKindName(AirKind kind);

struct AiredItem
{
    AirKind kind = AirKind::Song;
    QString artist; // a clip's name for jingles and play-overs; text 184 for the time
    QString title;  // empty for clips; "hh:mm" said for the time
    QString server, genre, id;
    QString file; // full path; the clip folder for the time
    QDateTime started;
    QString note;       // "dead air" when the silence watchdog left it, "cut" when cut short
    double seconds = 0; // how long it lasts when played to its end; 0 when not known
};

// The as-run log's item for a row that went on air (its end left to the caller).
AsRunItem asRunItem(const AiredItem& item);

// What the now-playing area shows, as data (the window picks fonts, colours and pictures): what
// the mixer plays now, from the same items the as-run log is written from.
struct NowPlaying
{
    enum class State
    {
        Stopped, // nothing on air, as the operator asked
        Song,
        Clip,    // a jingle or a play-over
        Time,    // the spoken time
        Silence, // on air and nothing sounds: the dead-air alarm
        Break,   // the commercial player has the air: artist is the spot on air
    };
    State state = State::Stopped;
    QString artist, title;             // whole texts; the window cuts them to its labels
    QString lengthText;                // lbTotTmIt, "mm:ss"
    QString positionText;              // lbTmItem, minutes ":" seconds "." tenths
    QString leftText;                  // lbTmLeft, the same form
    QString mp3Inf;                    // "128 Kbps 44.1 Khz"
    bool stereo = false;               // ImgStereo 2 (else 1)
    QString cover;                     // the cover picture when its file exists; empty: ImgNoCover
    qint64 cueMax = 0;                 // CueBar.Maximo: LengthBytes / 100
    qint64 cuePos = 0;                 // CueBar.Posicion: PositionBytes / 100
    int levelLeft = 0, levelRight = 0; // VuLeft, VuRight (full scale 128)
    QString totalAudio;                // lbTotAudio, "Total Audio: " and the rows
    QString breakLeftText;             // during a break: the time left of it, "mm:ss"
};

// The intro countdown (lbIntro): the seconds left of the song's intro and what they mean.
struct IntroCountdown
{
    enum class Colour
    {
        Normal, // white
        Blue,   // less than half the intro left
        Red,    // a quarter or less left
    };
    bool visible = false;
    QString text; // "mm:ss"
    Colour colour = Colour::Normal;
};

class MusicPlayout : public QObject, public MusicHandOver
{
    Q_OBJECT
public:
    enum class OpenState
    {
        Closed,
        NoServer,            // the library has no server: nothing to play, nothing said
        ServerFolderMissing, // text 180 said (notice); the window can only be closed
        NothingToPlay,       // no break could be built (text 181 said)
        Open,                // rows built and row 1 put on air
    };

    // The clock is the station's; random is kept by reference.
    MusicPlayout(OnAirRuntime& onAir, RandomSource& random, const QString& userId, QObject* parent = nullptr);
    ~MusicPlayout() override;

    // Opening and closing, as the music window does.
    bool open();
    OpenState openState() const { return m_openState; }
    // Refused (false) while on air (Aire2OnAir); otherwise stops everything, writes the pending
    // music log, lets go of the engine.
    bool close();

    // Every timer below, for a driver to add.
    QList<PartTimer*> timers();
    PartTimer TmPlayer;       // 100 ms: the now-playing figures and meters
    PartTimer tmChek;         // 100 ms: near the end of the song on air? (automatic operation)
    PartTimer TmFade;         // 100 ms: the Fade button's ramp
    PartTimer tmInOut;        // 1 s: the intro countdown
    PartTimer tmStop;         // 100 ms: the Stop ramp
    PartTimer tmHabla;        // 100 ms (2 ms going down before the spoken time): talk-over ramp
    PartTimer tmPisador;      // 100 ms, or less to land on its end: waits for the end of a clip
    PartTimer tmAire2toAire1; // 500 ms: fades the music out for a commercial break
    PartTimer tmHora;         // 100 ms: waits for the end of the spoken time

    MusicList& list() { return m_list; }
    BreakBuilder& builder() { return *m_builder; }
    PlayHistory& history() { return m_history; }
    audio::QDX* player() const { return m_qdx.get(); } // nullptr before open()

    // The operator. Play, Fade, Talk and seeking work in manual operation only; Stop always.
    bool ManualMode() const { return m_manual; }
    void setManualMode(bool manual);
    bool TalkOn() const { return m_talkOn; }
    bool play();                // BtPlay: the selected row, or row 1
    void stop();                // BtStop: the Stop ramp
    bool fade();                // BtFade
    bool talk();                // BtTalk: talk-over on / off
    bool seek(qint64 cueValue); // CueBar moved: PositionBytes = value x 100
    bool fadeEnabled() const { return m_manual && !TmFade.isActive(); }
    bool cueEnabled() const { return m_manual && m_cueEnabled; }

    // What the music window shows.
    const NowPlaying& nowPlaying() const { return m_now; }
    const IntroCountdown& intro() const { return m_intro; }
    QString formatLabel() const { return m_builder->formatLabel(); }
    // lstHistorial: "hh:mm: artist - title" for every PlayHistory entry.
    QStringList historyLines() const;
    // The row on air (0 when none, or when the operator removed it).
    int onAirRow() const;
    // The row that goes on air when the one on air is done: the first row that is not on air (or
    // fading out, or the time being said); 0 when there is none.
    int nextRow() const;
    // Whether row i is taken by the air: on air, fading out, or the time being said. The operator
    // edits every other row, in automatic operation as well.
    bool rowInUse(int i) const { return i >= 1 && i <= m_list.count() && leaving(m_list.row(i).uid); }
    // Whose activity log the music lines go to (the user logged in now).
    void setUserId(const QString& userId);

    // The operator's format (or random programming): the coming rows the builder made under the
    // format before go, those the operator put in stay, a new break follows at once.
    bool chooseFormat(const QString& name);
    void chooseRandom();

    // On air and nothing sounds, with nobody having asked for silence (a song ended in manual
    // operation with nothing after it, or nothing could be played): the window and the top bar
    // warn. In manual operation the automatic takes the air back after the station's time for it.
    bool deadAirAlarm() const { return m_deadAirSince.isValid(); }
    QDateTime deadAirSince() const { return m_deadAirSince; }
    // Whether something of the music sounds on air now (a song, a clip, the spoken time).
    bool sounding() const;
    // The commercial player whose break the now-playing area shows while it has the air.
    void setCommercials(const CommercialPlayout* commercials) { m_commercials = commercials; }

    // The engine's operations, for the window and the commercial player.
    void PlayMe(int i, bool start);
    void RemoverItem(bool handOver);
    void StartFirstRow();
    void RefreshSalida(int i);
    // pos and len in seconds of the song on air: the next row starts CrossFadeSeconds before the
    // end, a clip when the song has ended.
    void EndCheck(double pos, double len);
    // Writes the play history's pending lines to the activity log (when AuditMusic is 1).
    bool WriteMusicLog();

    // MusicHandOver
    bool musicOnAir() const override;
    void fadeOutForBreak(std::function<void()> faded, bool atItemEnd = false) override;
    std::optional<double> itemEndsIn() const override;
    void resumeAfterBreak() override;

Q_SIGNALS:
    // A row went on air / left it (the next one started, the song was stopped, faded out for a
    // break, or a clip or the spoken time ended). Every rowStarted is followed by one rowEnded.
    void rowStarted(const kelvaro::AiredItem& item);
    void rowEnded(const kelvaro::AiredItem& item);
    // A message the window shows without waiting for an answer: text 180 (the main server's
    // folder is missing) or text 181 (no break could be built). title may be empty.
    void notice(const QString& title, const QString& text);
    void onAirChanged(bool onAir); // Aire2OnAir
    void nowPlayingChanged();
    void introChanged();
    // Manual/automatic, talk-over, fade and cue availability changed.
    void controlsChanged();
    void deadAirChanged(bool alarm);

private:
    enum class Phase
    {
        Idle,       // nothing on air
        Song,       // the row on air plays on the main voice
        Clip,       // the row on air plays on a clip player
        Announcing, // the spoken time
    };
    enum class Handover
    {
        None,
        Fading,     // fading out for a commercial break
        HandedOver, // the commercial player has the air
    };

    void onPlayerTick();
    void onCheckTick();
    void checkTick();
    void onFadeTick();
    void onIntroTick();
    void onStopTick();
    void onTalkTick();
    void onClipTick();
    void onBreakFadeTick();
    void onTimeTick();

    // Puts row i on air by its kind, skipping rows that cannot be played.
    void startRow(int i);
    // The loudness gain the audio plays with (1 before the player opens).
    float trimFor(const QString& server, const QString& id);
    bool playSong(int i, bool start);
    bool startClip(int i);
    bool startTime(int i);
    void timeSpoken();
    // The spoken time is cut short (Play, Stop, closing): its row goes, nothing follows by itself.
    void abandonTime();
    // Manual operation: the item on air has ended (its row leaves the list) and nothing follows.
    void endedInManual();
    // Raises or clears the dead-air alarm by what the player does now.
    void updateDeadAir();
    void takeBackAir();
    // After any change of the list: the marks of the row on air and the next, the start times,
    // the count.
    void listChanged();
    void updateMarks();
    // Seconds until the song or clip on air ends; infinity when that is not known.
    double secondsLeft() const;
    // Where the song on air ends, in seconds: its cue-out when it has one before the file's end.
    double songEnd(double fileSeconds) const;
    // The row on air is done: the next one starts.
    void advance(bool handOver);
    void finishBreakFade();
    bool buildBreak(int minutes);
    bool refill();
    // The coming rows again under the programme in force (see chooseFormat).
    void rebuildComing();
    // Whether the row is the one on air, fading out, or the time being said.
    bool leaving(quint64 uid) const;
    void manualCheck();
    void setIcons();
    void skipRow(int i, const QString& key, const QString& why);
    const clsAudio* audioOf(const MusicRow& row) const;
    // Where a file of a genre of the server lies (music in the server's folder, jingles and
    // commercials in radio/, other audios in radio/Xsound/).
    QString audioFile(const QString& server, const QString& genre, const QString& fileName) const;
    // The silence watchdog: whether the air stayed quiet long enough; then the row is left.
    bool silenceDue() const;
    void leaveSilentRow();
    void beginItem(const AiredItem& item);
    // The item on air leaves it; noted "cut" when it had not played to its end.
    void endItem();
    bool cutShort() const;
    void refreshNowPlaying();
    void showNowPlaying(const clsAudio& audio);
    void showTimes();
    void setOnAir(bool on);
    // Says a problem on standard error, once for each key.
    void report(const QString& key, const QString& message);

    OnAirRuntime& m_onAir;
    Station& m_station;
    RandomSource& m_random;
    QString m_userId;
    MusicList m_list;
    PlayHistory m_history;
    ActivityLog m_log;
    std::unique_ptr<BreakBuilder> m_builder;
    std::unique_ptr<audio::QDX> m_qdx;
    std::unique_ptr<audio::MediaGraph> m_clip;
    std::unique_ptr<SilenceWatchdog> m_watchdog; // when the station has it on
    std::unique_ptr<AirLoudness> m_loudness;     // the gains songs and jingles play with, the songs' cues
    double m_cueOut = 0;                         // the song on air's cue-out (seconds), 0: none
    std::function<void()> m_faded;
    const CommercialPlayout* m_commercials = nullptr;
    QDateTime m_deadAirSince;
    OpenState m_openState = OpenState::Closed;
    Phase m_phase = Phase::Idle;
    Handover m_break = Handover::None;
    AiredItem m_item; // what is on air, while m_itemOnAir
    bool m_itemOnAir = false;
    quint64 m_onAirUid = 0; // the row on air
    quint64 m_timeUid = 0;  // the time row being said
    quint64 m_fadedUid = 0; // the row the Fade button faded, until its ramp ends
    bool m_waitingForTime = false;
    bool m_playAfterTime = false; // the Fade button: row 1 plays after the time, in manual operation too
    bool m_manual = false;
    bool m_talkOn = false;
    bool m_cueEnabled = true;
    bool m_breakNoticeShown = false;
    int m_checkMs = 100; // the interval the latest check of tmChek asked for
    int m_introSeconds = 0;
    qint64 m_lastRetryMs = -1;
    NowPlaying m_now;
    IntroCountdown m_intro;
    QSet<QString> m_reported;
    mutable QHash<QString, qint64> m_missingSince; // files found missing, when
};

} // namespace kelvaro
