#pragma once
// The commercial player (frmAire1) without its window: loads the day's commercial schedule, looks
// every 5 seconds for a block that is due, fades the music out through MusicHandOver, plays the
// block's commercials one after another on its own QDX (on the engine it shares with the music
// player), logs each one, and hands the air back. The operator's calls of the window are here
// too: manual play of one commercial, Stop, automatic/manual, choosing a schedule.
//
// A break starts at its block's time (the music fades out from then on), or, when the station
// waits for the song (AirConfig::waitForSongEndSeconds) and the item on air ends within that many
// seconds of the block's time, as that item ends, without a fade; the countdown counts to that
// moment. A block still airs up to kLateLimitMinutes late. The player answers for
// every block whose due time it has been watching since the schedule was loaded (or automatic
// operation resumed): a block that came due while another break played, or that a clock put
// forward jumped over, is played as soon as the player is free, never dropped; nothing is aired
// twice, also when the clock goes back or the same schedule is loaded again. A block already more
// than kLateLimitMinutes late is not aired any more and is logged as missed. After midnight the
// schedule is loaded again for the new day: the new day's schedule when it was chosen by the
// settings, the same one when the operator chose it. Which block is owed, aired or missed is kept
// by DueBlocks; this class acts on it.
//
// With the station's silence watchdog on, a commercial of an automatic break in which the air
// stays quiet for the watchdog's time is left for the next one, noted "dead air" in the as-run
// log and in the activity log; a commercial the operator plays is his.
//
// Timers (PartTimer, driven by QtTimerDriver or SimulatedTimers): tmCheck 5000 ms, TmPlayer
// 100 ms, tmRem 700 ms (the countdown), and a 1 s guard while the music fades. A failure inside
// a tick never stops them: it is written to the activity log or reported once on standard error.
// UI thread.

#include "AirLoudness.h"
#include "AsRun.h"
#include "CommercialList.h"
#include "CommercialSchedule.h"
#include "DueBlocks.h"
#include "PartTimer.h"

#include "audio/QDX.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace kelvaro {

class MusicHandOver;
class SilenceWatchdog;
class OnAirRuntime;
class Station;

// What the commercial window shows of the commercial on air, as data.
struct CommercialNowPlaying
{
    QString name;                      // lbNombre (after text 37 and ": ")
    QString block;                     // lbBloque (after text 18 and ": ")
    QString mp3Inf;                    // the sample rate in kilohertz: "44.1 Khz"
    QString positionText;              // "mm:ss"
    QString leftText;                  // "mm:ss"
    QString lengthText;                // "mm:ss"
    int sliderMax = 0;                 // LengthSeconds
    int sliderPos = 0;                 // PositionSeconds
    int levelLeft = 0, levelRight = 0; // full scale 128
};

class CommercialPlayout : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLateLimitMinutes = DueBlocks::kLateLimitMinutes;

    enum class Mode
    {
        Automatic,
        Manual
    };
    enum class State
    {
        Idle,            // waiting for the next block (automatic) or for the operator
        WaitingForMusic, // the music is fading out for the break
        Playing,         // a break, or a commercial the operator started
    };
    // The kind of schedule chosen at opening (lbFmt): text 203, 204 or 201.
    enum class ScheduleKind
    {
        Daily,
        MondayToFriday,
        Weekend
    };
    // What happened to the commercials the player had to air.
    struct Counts
    {
        int aired = 0;    // went on air
        int notAired = 0; // the file is missing or cannot be played
        int cut = 0;      // their break was stopped, replaced, or its block came too late
    };

    // music may be null (no music player); it can be set later.
    CommercialPlayout(Station& station, OnAirRuntime& onAir, MusicHandOver* music, QObject* parent = nullptr);
    ~CommercialPlayout() override;

    void setMusic(MusicHandOver* music) { m_music = music; }
    // Whose activity log the lines go to (the logged-in user).
    void setUserId(const QString& userId) { m_userId = userId; }
    const QString& userId() const { return m_userId; }

    // Opening the window: takes the engine of the output (shared with the music player), chooses
    // the schedule by the settings and loads it, sets Aire1OnAir; automatic mode, tmCheck running.
    // False (error set) when there is no output to play on.
    bool start(int device = -1, QString* error = nullptr);
    // Closing: refused (false) while Aire1OnAir; otherwise the player lets its output go.
    bool close();

    CommercialList& list() { return m_list; }
    const CommercialList& list() const { return m_list; }
    // The timers, for a driver.
    QList<PartTimer*> timers();
    PartTimer& tmCheck() { return m_tmCheck; }
    PartTimer& TmPlayer() { return m_TmPlayer; }
    PartTimer& tmRem() { return m_tmRem; }

    // Loads the schedule of that name into the list (the blocks already past are passed over);
    // false when it has no file. The problems found are in problems() and signalled.
    bool LOAD_PAUTA(const QString& name);
    // The operator's choice from the schedule menu: kept across midnight.
    void chooseSchedule(const QString& name);
    // The schedule menu: every schedule's name, and the one to check.
    QStringList scheduleNames() const;
    QString checkedSchedule() const;
    QString scheduleName() const { return m_scheduleName; }
    bool chosenByOperator() const { return m_operatorChoice; }
    ScheduleKind scheduleKind() const { return m_kind; }
    const QList<ScheduleProblem>& problems() const { return m_problems; }

    // The ticks.
    void onTmCheck();
    void onTmPlayer();
    void onTmRem();

    // A break for the block at row: fades the music out when it is on air (or, atItemEnd, waits
    // for the item on air to end), then plays the block's commercials. A block without
    // commercials starts nothing.
    void StartBreak(int blockRow, bool atItemEnd = false);
    // Puts one commercial row on air and logs it.
    void PlayRow(int row);

    // The operator's calls.
    // Play (BtPlay, double click): manual mode only, a commercial row; the music fades out first
    // and comes back after it, as for a break.
    bool playRow(int row);
    // Stop (BtStop): the commercial ends, the break is over, Aire1OnAir is cleared. Music that
    // was faded for the break is handed back.
    void Stop();
    void setManual(bool manual);
    Mode mode() const { return m_mode; }
    State state() const { return m_state; }

    // What the window shows.
    int currentRow() const { return m_currentRow; }
    int remaining() const { return m_remaining; }
    // lbBloque: the running block's time; lbNombre: the commercial on air.
    QString runningBlock() const { return m_runningBlock; }
    QString commercialName() const { return m_onAirName; }
    // lbPauta: shown while a next block is waited for, with the seconds left to its time.
    bool countdownShown() const { return m_tmRem.isActive(); }
    QString nextBlock() const;
    int countdownSeconds() const;
    // Text 193 instead of the list.
    bool showsNoItems() const { return m_list.isEmpty(); }
    const audio::QDX& player() const { return m_qdx; }
    audio::QDX& player() { return m_qdx; } // the mixer's volume and balance
    // The commercial on air: figures refreshed every TmPlayer tick while it plays.
    const CommercialNowPlaying& nowPlaying() const { return m_now; }
    // Seconds left of the break on air: of the commercial on air and of those still to come.
    int breakSecondsLeft() const;

    // What aired before this player started (the as-run log of today and yesterday): a block
    // one of whose commercials started within its due time is taken as aired and is not aired
    // again. Before or after start().
    void noteAiredBefore(const QList<AsRunItem>& items);

    // A break of the automatic on air: its block's moment and time, its commercials, and how many
    // of them have played to their end. Nothing when none is under way.
    struct BreakUnderWay
    {
        QDateTime due;
        QString block;
        int commercials = 0;
        int done = 0;
    };
    std::optional<BreakUnderWay> breakUnderWay() const;
    // A break that a crash (or a kill) left under way before this start, after noteAiredBefore():
    // while its block may still air, its commercials from the first one not played to its end
    // air again; later they are logged as not aired. Said once.
    void resumeCutBreak(const BreakUnderWay& cut);
    // The activity-log line of a commercial that the stop of the last run cut short.
    void logCutByStop(const AsRunItem& item);

    const Counts& counts() const { return m_counts; }
    // Writes the activity-log lines that could not be written yet; false while some still cannot.
    bool flushLogs();

Q_SIGNALS:
    void scheduleLoaded(const QString& name, bool found);
    // Message 168: a block time appears twice; the second block was left out.
    void repeatedBlock(const QString& time);
    void unknownCommercial(const QString& name, const QString& block);
    void stateChanged(State state);
    void breakStarted(const QString& block);
    void breakEnded(const QString& block);
    // A block whose time had passed too long ago to air it (logged as missed).
    void breakMissed(const QString& block);
    void countdownChanged(int seconds);
    void nowPlayingChanged();
    void currentRowChanged(int row);
    // A commercial went on air, and later left it (item.end set).
    void itemStarted(const AsRunItem& item);
    void itemEnded(const AsRunItem& item);
    // A commercial that could not go on air (row of the list at the time).
    void notAired(const QString& name, const QString& block, const QString& why);
    // A failure reported on standard error (once per kind).
    void failure(const QString& text);
    // The break on air moved on (a commercial started or left the air, the break began or ended):
    // see breakUnderWay().
    void breakProgress();

private:
    struct OnAir
    {
        int row = 0;
        quint64 generation = 0;
        CommercialRow data;
        bool opened = false;
        bool manual = false; // the operator played it
        int haltedTicks = 0;
        AsRunItem item;
    };

    bool loadFor(const QString& name, const QDate& day, const QDateTime& watchFrom);
    // The problems of the schedule just loaded: logged, reported once, signalled; the commercials
    // the library lacks are noted for their blocks.
    void reportScheduleProblems(const QString& name);
    ScheduleKind kindFor(const QDate& day) const;
    QString automaticName(const QDate& day) const;
    void check();
    // When the break of b starts, seen at now; atItemEnd: as the music's item on air ends.
    QDateTime startAt(const DueBlocks::Block& b, const QDateTime& now, bool* atItemEnd) const;
    // The music fades out (or plays its item to the end) and then the commercials start.
    void askMusicToLeave(bool atItemEnd);
    // Starts the first block that is due or owed; passes over what is past; true when a break
    // started.
    bool startDueBlock(const QDateTime& now);
    void showNextBlock(const QDateTime& now);
    void beginCommercials();
    void musicFaded(quint64 serial);
    void onFadeWait();
    bool rowEnded();
    // The watchdog's time of quiet passed in a commercial of an automatic break: it is left.
    bool silenceDue() const;
    void leaveSilentRow();
    // The commercial on air leaves it: as-run and activity log, "cut" when it was cut short.
    void endOnAir();
    void commercialOver();
    void endOfBreak();
    void handBack();
    void cutRest();
    void showNowPlaying();
    void setState(State s);
    void setCurrentRow(int row);
    // The commercials the schedule named for the block at row that the library lacks are missed.
    void missUnaired(int row, const QDateTime& now);
    QString commercialPath(const CommercialRow& row) const;
    void writeLog(const QDateTime& at, const QString& line);
    void reportOnce(const QString& text);
    template <typename F> void guarded(const char* what, F&& f);

    Station& m_station;
    OnAirRuntime& m_onAir;
    MusicHandOver* m_music;
    QString m_userId;
    int m_device = -1;

    CommercialList m_list;
    audio::QDX m_qdx;
    std::unique_ptr<AirLoudness> m_loudness; // the gains commercials play with, made by start()
    PartTimer m_tmCheck;
    PartTimer m_TmPlayer;
    PartTimer m_tmRem;
    PartTimer m_tmFadeWait;

    Mode m_mode = Mode::Automatic;
    State m_state = State::Idle;
    int m_currentRow = 1;
    int m_remaining = 0;
    QString m_runningBlock;
    QString m_onAirName;
    CommercialNowPlaying m_now;

    QString m_scheduleName;
    QDate m_scheduleDate;
    bool m_operatorChoice = false;
    QString m_chosen;
    ScheduleKind m_kind = ScheduleKind::Daily;
    QList<ScheduleProblem> m_problems;
    std::optional<CommercialCatalogue> m_catalogue;
    DueBlocks m_due;
    int m_nextBlock = -1;     // the block the countdown counts to, in m_due
    quint64 m_generation = 0; // one per load of the list

    std::unique_ptr<SilenceWatchdog> m_watchdog; // when the station has it on
    OnAir m_onAirRow;
    bool m_manualPlay = false;
    bool m_handedOver = false; // the music was faded for the break and waits to be handed back
    quint64 m_fadeSerial = 0;
    int m_doneInBreak = 0; // commercials of the running break that played to their end
    int m_breakSpots = 0;
    QDateTime m_breakDue;
    bool m_waitingForItemEnd = false;
    int m_manualRow = 0; // the commercial the operator played, once the music has left
    int m_fadeWaitTicks = 0;

    Counts m_counts;
    struct PendingLine
    {
        QDate date;
        QString line;
    };
    QList<PendingLine> m_pendingLines;
    QSet<QString> m_reported;
};

} // namespace kelvaro
