/*
 * Runs commercial breaks against a schedule: tmCheck ticks call check(), which asks DueBlocks for
 * the next step and starts a due block with StartBreak. When music is on air, askMusicToLeave asks
 * MusicHandOver to fade it (or to let its item end), and musicFaded or the fade guard then calls
 * beginCommercials. PlayRow opens one row at a time on the QDX; TmPlayer ticks notice its end or
 * dead air, and commercialOver moves to the next row until endOfBreak looks again for an owed
 * block and handBack returns the music. m_generation stamps each load of the list, so a commercial
 * from a replaced list neither advances nor counts toward the new one. Activity-log lines queue in
 * m_pendingLines and failures go through reportOnce; every tick runs inside guarded.
 */
#include "CommercialPlayout.h"

#include "library/AudioPaths.h"

#include "MusicHandOver.h"
#include "OnAirRuntime.h"
#include "SilenceWatchdog.h"

#include "base/Helpers.h"
#include "base/Logging.h"
#include "base/PathResolver.h"
#include "programming/ProgrammeFiles.h"
#include "station/Station.h"
#include "storage/ActivityLog.h"

#include <QDir>
#include <QHash>
#include <QPointer>

#include <cmath>
#include <exception>

namespace kelvaro {

namespace {
// Counted by onFadeWait on the 1000 ms fadeWait timer: after 20 ticks (20 s) in WaitingForMusic
// the commercials start without the music's answer.
constexpr int kFadeWaitTicks = 20;  // 1 s ticks: the music fades from 100 in 10 s
constexpr int kCheckMs = 5000;      // tmCheck, but landing on the next block's time
// Counted by rowEnded on 100 ms TmPlayer ticks while the file is halted with no length: 100 ticks
// is 10 s, the figure the message derives as kOpenWaitTicks / 10.
constexpr int kOpenWaitTicks = 100; // 100 ms ticks: a file that has not answered in 10 s is given up
// Cap on the activity-log lines waiting to be written; writeLog drops the oldest when it is
// reached.
constexpr int kMaxPendingLines = 10000;
// When a commercial ends before TmPlayer's next tick, the tick is moved onto its end, so the next
// one (or the music) follows as it ends instead of up to a tick later: commercials are not
// crossfaded.
constexpr int kCommercialTickMs = 100;
// reportOnce empties its set of reported texts on reaching this size, so old texts can be reported
// again afterwards.
constexpr int kMaxReported = 1000;

// Icon names given to m_list.setIcon: kClock for block rows and passed-over blocks, kNext for the
// next block or the row on air, kPlayed for finished rows, and kBefore for rows above the current
// one.
const QString kClock = QStringLiteral("clock");
const QString kNext = QStringLiteral("awl");
const QString kPlayed = QStringLiteral("awd");
const QString kBefore = QStringLiteral("sleep1");
} // namespace

// Each PartTimer gets a name, an interval in ms and the tick it calls; none of them runs until
// start() or a schedule load starts one.
CommercialPlayout::CommercialPlayout(Station& station, OnAirRuntime& onAir, MusicHandOver* music,
                                     QObject* parent)
    : QObject(parent), m_station(station), m_onAir(onAir), m_music(music),
      m_userId(station.config().loginDefaultId), m_qdx(onAir.audio()),
      m_tmCheck(QStringLiteral("tmCheck"), 5000, [this] { onTmCheck(); }),
      m_TmPlayer(QStringLiteral("TmPlayer"), 100, [this] { onTmPlayer(); }),
      m_tmRem(QStringLiteral("tmRem"), 700, [this] { onTmRem(); }),
      m_tmFadeWait(QStringLiteral("fadeWait"), 1000, [this] { onFadeWait(); })
{
}

// Timers stop before the members go, so no tick reaches a player being destroyed; then one more
// try writes the queued log lines, and any that still fail are lost with the object.
CommercialPlayout::~CommercialPlayout()
{
    for (PartTimer* t : timers())
        t->stop();
    flushLogs();
}

// The fade guard is listed here for a driver even though it has no accessor of its own.
QList<PartTimer*> CommercialPlayout::timers()
{
    return {&m_tmCheck, &m_TmPlayer, &m_tmRem, &m_tmFadeWait};
}

// Keeps exceptions out of the timer driver: the text of a std::exception, or "unexpected failure",
// goes to reportOnce, and the timer keeps its schedule.
template <typename F> void CommercialPlayout::guarded(const char* what, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        reportOnce(QStringLiteral("commercial player, %1: %2")
                       .arg(QLatin1String(what), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        reportOnce(QStringLiteral("commercial player, %1: unexpected failure").arg(QLatin1String(what)));
    }
}

// The QDX needs the device before Init. If Init fails, nothing else is set up. After that the
// loudness gains and, when configured, a silence watchdog on the same engine are made. Mode goes
// back to automatic with no operator choice, and today's schedule is loaded watching from now, so
// blocks already past are not owed. Aire1OnAir is set, and close() refuses while it stays set.
bool CommercialPlayout::start(int device, QString* error)
{
    m_device = device;
    m_qdx.setDevice(device);
    if (!m_qdx.Init()) {
        if (error)
            *error = QStringLiteral("no free voice on the output to play commercials on");
        return false;
    }
    m_qdx.InitValue = 2.0f;
    m_loudness = std::make_unique<AirLoudness>(m_station);
    if (m_station.config().silenceWatchdog.on)
        m_watchdog = std::make_unique<SilenceWatchdog>(m_onAir.audio().engine(device),
                                                       m_station.config().silenceWatchdog);
    const QDateTime now = m_station.clock().now();
    m_kind = kindFor(now.date());
    m_mode = Mode::Automatic;
    m_operatorChoice = false;
    m_chosen.clear();
    loadFor(automaticName(now.date()), now.date(), now);
    m_onAir.Aire1OnAir = true;
    m_tmCheck.start();
    return true;
}

// Refuses without changing anything while Aire1OnAir is set (Stop clears it). Otherwise the timers
// stop first, so no tick uses the QDX while it is stopped, closed and shut down.
bool CommercialPlayout::close()
{
    if (m_onAir.Aire1OnAir)
        return false;
    for (PartTimer* t : timers())
        t->stop();
    m_qdx.Stop();
    m_qdx.Close();
    m_qdx.Shutdown();
    m_watchdog.reset();
    flushLogs();
    return true;
}

// A CommercialScheduleType of 0 means one schedule for every day. Otherwise a weekday index below
// 5 gives MondayToFriday and any other index gives Weekend.
CommercialPlayout::ScheduleKind CommercialPlayout::kindFor(const QDate& day) const
{
    if (toWhole(m_station.settings.CommercialScheduleType) == 0)
        return ScheduleKind::Daily;
    return weekdayIndex(day) < 5 ? ScheduleKind::MondayToFriday : ScheduleKind::Weekend;
}

QString CommercialPlayout::automaticName(const QDate& day) const
{
    const Settings& s = m_station.settings;
    return scheduleNameFor(day, toWhole(s.CommercialScheduleType), s.WeekdaySchedule, s.WeekendSchedule);
}

// Loads for today and watches from now, so blocks whose time has already passed are not owed.
bool CommercialPlayout::LOAD_PAUTA(const QString& name)
{
    const QDateTime now = m_station.clock().now();
    return loadFor(name, now.date(), now);
}

// The choice is recorded before loading, so check() reloads this same name after midnight instead
// of the settings' schedule.
void CommercialPlayout::chooseSchedule(const QString& name)
{
    m_operatorChoice = true;
    m_chosen = name;
    LOAD_PAUTA(name);
}

QStringList CommercialPlayout::scheduleNames() const
{
    return m_station.folder().scheduleNames();
}

QString CommercialPlayout::checkedSchedule() const
{
    return m_chosen.isEmpty() ? m_scheduleName : m_chosen; // the one loaded, whatever its kind
}

// Re-reads the commercial catalogue on every load. If the read fails, the previous catalogue is
// kept, and with none at all the rows are matched against an empty one. An empty name gives no
// path, so loaded stays default-constructed. After the load, tmCheck is started again in automatic
// mode.
bool CommercialPlayout::loadFor(const QString& nameIn, const QDate& day, const QDateTime& watchFrom)
{
    const QString name = nameIn.trimmed();
    // A break under way: the commercial on air plays to its end, the rest of the break is gone
    // with the old list.
    if (m_state == State::WaitingForMusic || (m_state == State::Playing && !m_manualPlay))
        cutRest();

    QString error;
    ReadDamage damage;
    if (auto fresh = CommercialCatalogue::read(m_station, &error, &damage))
        m_catalogue = std::move(fresh);
    else
        reportOnce(QStringLiteral("the library's commercials cannot be read: %1").arg(error));
    m_station.noteDamage(damage);

    const QString path = name.isEmpty() ? QString() : m_station.folder().scheduleFile(name);
    ScheduleRows loaded;
    if (!path.isEmpty())
        loaded = scheduleRows(path, m_catalogue ? *m_catalogue : CommercialCatalogue(), m_station.texts());

    m_station.noteDamage(loaded.damage);
    // Any commercial still on air from the old list now carries an older generation, so
    // commercialOver, endOnAir and endOfBreak do not continue or count it against the new rows.
    ++m_generation;
    m_scheduleName = name;
    m_scheduleDate = day;
    m_problems = loaded.problems;
    m_list.setRows(loaded.rows);
    // m_nextBlock indexed the old DueBlocks, so it is cleared before showNextBlock sets it again.
    m_due.load(m_list, day, watchFrom);
    m_nextBlock = -1;
    setCurrentRow(1);

    reportScheduleProblems(name);
    if (!loaded.found)
        reportOnce(QStringLiteral("no commercial schedule %1 (%2): no breaks until another is loaded")
                       .arg(name.isEmpty() ? QStringLiteral("named") : name,
                            path.isEmpty() ? QStringLiteral("no name in the settings") : path));
    Q_EMIT scheduleLoaded(name, loaded.found);
    if (m_mode == Mode::Automatic)
        m_tmCheck.start();
    return loaded.found;
}

// Makes two passes. The first gathers the unknown commercials in first-seen order and collects,
// per name, the blocks naming it, so a commercial named at 08:00 and 12:00 gets one log line
// listing both. Each is also noted in m_due so it counts as missed when its block comes due. The
// log lines are written only when a catalogue exists. The second pass reports and signals every
// problem.
void CommercialPlayout::reportScheduleProblems(const QString& name)
{
    const QDateTime now = m_station.clock().now();
    // One log line per commercial the library lacks, with the blocks that name it.
    QStringList unknown;
    QHash<QString, QStringList> unknownBlocks;
    for (const ScheduleProblem& p : std::as_const(m_problems)) {
        if (p.kind != ScheduleProblem::Kind::UnknownCommercial)
            continue;
        // Checked before operator[] inserts the key, so each name enters unknown only once.
        if (!unknownBlocks.contains(p.name))
            unknown << p.name;
        unknownBlocks[p.name] << p.block;
        // Missed when its block comes due, as an aired commercial would have aired then.
        m_due.noteUnaired(p.block, p.name);
    }
    if (m_catalogue)
        for (const QString& n : std::as_const(unknown))
            writeLog(now, logtext::commercialUnknown(m_userId, now.time(), n, unknownBlocks[n], name,
                                                     m_station.LanguageBase));
    for (const ScheduleProblem& p : std::as_const(m_problems)) {
        switch (p.kind) {
        case ScheduleProblem::Kind::RepeatedBlock:
            reportOnce(QStringLiteral("schedule %1: block %2 appears twice; the second one is left out")
                           .arg(name, p.block));
            Q_EMIT repeatedBlock(p.block);
            break;
        case ScheduleProblem::Kind::UnknownCommercial:
            Q_EMIT unknownCommercial(p.name, p.block);
            break;
        case ScheduleProblem::Kind::BadBlockTime:
            reportOnce(
                QStringLiteral("schedule %1: a block's time \"%2\" is not a time of day; it is left out")
                    .arg(name, p.block));
            break;
        }
    }
}

// takeUnaired removes what it returns from m_due, so calling this again for the same row logs
// nothing more.
void CommercialPlayout::missUnaired(int row, const QDateTime& now)
{
    // The schedule named them for this block, and the library cannot air them: they are missed,
    // in the counts and the activity log, once.
    for (const QString& name : m_due.takeUnaired(row)) {
        ++m_counts.notAired;
        writeLog(now, logtext::commercialNotInLibrary(m_userId, now.time(), name, m_station.LanguageBase));
        Q_EMIT notAired(name, m_list.row(row).blockTime, QStringLiteral("it is not in the library"));
    }
}

// The rows of blocks that DueBlocks takes as aired before this start get the clock icon, like any
// block passed over.
void CommercialPlayout::noteAiredBefore(const QList<AsRunItem>& items)
{
    for (const int row : m_due.noteAiredBefore(items))
        m_list.setIcon(row, kClock);
}

// Written under the item's own start time rather than now, as not manual and cut.
void CommercialPlayout::logCutByStop(const AsRunItem& item)
{
    writeLog(item.start,
             logtext::commercialAired(m_userId, item.start.time(), QString(7, QLatin1Char(' ')) + item.artist,
                                      false, true, m_station.LanguageBase));
}

// DueBlocks decides from the break's due time and done count whether its block can still air. When
// it can, tmCheck is started only in automatic mode while idle, and the next check() starts the
// block from there. When it cannot, the commercials after the done ones are logged as not aired.
void CommercialPlayout::resumeCutBreak(const BreakUnderWay& cut)
{
    const QDateTime now = m_station.clock().now();
    DueBlocks::Block b;
    switch (m_due.resume(cut.due, cut.done, now, &b)) {
    case DueBlocks::Resume::NoBlock:
        return;
    case DueBlocks::Resume::Resumed:
        reportOnce(QStringLiteral("block %1 was cut short by the last stop (%2 of %3 commercials aired); "
                                  "the rest airs now")
                       .arg(cut.block)
                       .arg(cut.done)
                       .arg(b.commercials));
        if (m_mode == Mode::Automatic && m_state == State::Idle)
            m_tmCheck.start();
        return;
    case DueBlocks::Resume::TooLate:
        break;
    }
    // Too late: what it did not air is logged as not aired.
    for (int k = b.row + 1 + qMax(0, cut.done); k <= b.row + b.commercials; ++k) {
        if (!m_list.isCommercialRow(k))
            break;
        ++m_counts.notAired;
        writeLog(now, logtext::commercialNotAiredCut(m_userId, now.time(), m_list.row(k).name,
                                                     m_station.LanguageBase));
    }
    reportOnce(
        QStringLiteral("block %1 was cut short by the last stop (%2 of %3 commercials aired); too late "
                       "to air the rest, logged as not aired")
            .arg(cut.block)
            .arg(cut.done)
            .arg(b.commercials));
}

void CommercialPlayout::onTmCheck()
{
    guarded("check", [this] { check(); });
}

// The interval is restored before the early returns, so a shortened one never outlasts a single
// look.
void CommercialPlayout::check()
{
    m_tmCheck.setInterval(kCheckMs);
    if (m_mode != Mode::Automatic || m_state != State::Idle)
        return;
    const QDateTime now = m_station.clock().now();
    if (startDueBlock(now))
        return;
    // Blocks of the old day that are still owed start first. On reload, qMax keeps the player
    // owing from midnight when it was already watching then, or from later when watching only
    // began after midnight (for example, automatic resumed at 00:30). m_kind follows the date only
    // when the settings chose the schedule.
    if (now.date() > m_scheduleDate) {
        // A new day: its schedule, the blocks from its midnight on (if the player was watching then).
        const QDateTime midnight(now.date(), QTime(0, 0));
        loadFor(m_operatorChoice ? m_chosen : automaticName(now.date()), now.date(),
                qMax(m_due.watchingFrom(), midnight));
        if (!m_operatorChoice)
            m_kind = kindFor(now.date());
        if (startDueBlock(now))
            return;
    }
    showNextBlock(now);
    // The next look lands on the next block's time, so the break starts when it is due.
    if (m_nextBlock >= 0) {
        bool atEnd = false;
        const qint64 ms = now.msecsTo(startAt(m_due.at(m_nextBlock), now, &atEnd));
        m_tmCheck.setInterval(int(qBound(qint64(2), ms, qint64(kCheckMs))));
    }
}

// Example: with 30 s of waiting allowed, an item ending in 20 s and a block due in 25 s, the 5 s
// gap is within 30 s, so the break starts as the item ends. An item ending in 70 s leaves the
// block at its due time, and the music is faded. Music already handed over, or an unknown item
// end, always gives the due time.
QDateTime CommercialPlayout::startAt(const DueBlocks::Block& b, const QDateTime& now, bool* atItemEnd) const
{
    // At its time; or, when the station waits for the song and the item on air ends within that
    // many seconds of the block's time, as that item ends (without fading it).
    *atItemEnd = false;
    const int wait = m_station.config().air.waitForSongEndSeconds;
    if (wait > 0 && !m_handedOver && m_music && m_music->musicOnAir())
        if (const std::optional<double> in = m_music->itemEndsIn()) {
            const QDateTime end = now.addMSecs(qint64(*in * 1000.0));
            if (qAbs(end.msecsTo(b.due)) <= qint64(wait) * 1000) {
                *atItemEnd = true;
                return end;
            }
        }
    return b.due;
}

// Every step other than Wait and Start is acted on and the next step is asked for, so several past
// blocks can be passed over in one call before one starts or the loop waits.
bool CommercialPlayout::startDueBlock(const QDateTime& now)
{
    const auto startOf = [&](const DueBlocks::Block& b, bool* atItemEnd) {
        return startAt(b, now, atItemEnd);
    };
    for (;;) {
        const DueBlocks::Step step = m_due.nextStep(now, startOf);
        const DueBlocks::Block& b = step.block;
        switch (step.kind) {
        case DueBlocks::Step::Kind::Wait:
            return false;
        case DueBlocks::Step::Kind::Unwatched:
            m_list.setIcon(b.row, kClock);
            break;
        case DueBlocks::Step::Kind::Empty:
            missUnaired(b.row, now);
            break;
        case DueBlocks::Step::Kind::Missed: {
            // All commercials of a missed block count as cut. The lateness is whole minutes,
            // truncated: 7 530 s late reads as 125.
            m_counts.cut += b.commercials;
            missUnaired(b.row, now);
            m_list.setIcon(b.row, kClock);
            const QString time = m_list.row(b.row).blockTime;
            writeLog(now, logtext::blockMissed(m_userId, now.time(), time, m_station.LanguageBase));
            Q_EMIT breakMissed(time);
            reportOnce(QStringLiteral("block %1 of %2 was not aired: its time passed %3 minutes ago")
                           .arg(time, b.due.date().toString(Qt::ISODate))
                           .arg(b.due.secsTo(now) / 60));
            break;
        }
        case DueBlocks::Step::Kind::Start:
            StartBreak(b.row, step.atItemEnd);
            return true;
        }
    }
}

// The countdown timer is started only when it is not already running, so each look leaves its
// phase alone. With no pending block, the current row moves one past the last row. Every row above
// the current row then gets kBefore, replacing any icon it had.
void CommercialPlayout::showNextBlock(const QDateTime& now)
{
    m_nextBlock = m_due.firstPending();
    if (m_nextBlock >= 0) {
        const int row = m_due.at(m_nextBlock).row;
        m_list.setIcon(row, kNext);
        setCurrentRow(row);
        if (!m_tmRem.isActive())
            m_tmRem.start();
        Q_EMIT countdownChanged(countdownSeconds());
    } else {
        setCurrentRow(m_list.count() + 1);
        m_tmRem.stop();
    }
    for (int r = 1; r < m_currentRow && r <= m_list.count(); ++r)
        m_list.setIcon(r, kBefore);
}

// Does nothing without a block at that row, or while a break or a fade is under way. b is a copy
// taken before m_due.startBreak runs.
void CommercialPlayout::StartBreak(int blockRow, bool atItemEnd)
{
    const DueBlocks::Block* found = m_due.blockOfRow(blockRow);
    if (!found || m_state != State::Idle)
        return;
    const DueBlocks::Block b = *found;
    // beginCommercials plays m_currentRow + 1: a block at row 10 with skip 2 sets the current row
    // to 12, so row 13 airs first.
    setCurrentRow(blockRow + b.skip); // past what aired before a restart
    m_runningBlock = m_list.row(blockRow).blockTime;
    m_nextBlock = -1;
    missUnaired(blockRow, m_station.clock().now());
    // When startBreak refuses, the player stays idle with tmCheck still running, so the next look
    // carries on past this block.
    if (!m_due.startBreak(blockRow)) { // nothing to air: the search goes on from the next row
        m_tmRem.stop();
        return;
    }
    // Example: 5 commercials with skip 2 leave 3 to play. m_doneInBreak starts at skip, so
    // breakUnderWay counts the earlier ones as done.
    m_remaining = b.commercials - b.skip;
    m_breakDue = b.due;
    m_breakSpots = b.commercials;
    m_doneInBreak = b.skip;
    m_manualPlay = false;
    // tmCheck is stopped for the break; endOfBreak and Stop start it again.
    m_tmCheck.stop();
    m_onAir.Aire1OnAir = true;
    Q_EMIT breakStarted(m_runningBlock);
    // The countdown keeps running only while waiting for the item's end, when countdownSeconds
    // counts to that end.
    if (!m_handedOver && m_music && m_music->musicOnAir()) {
        // Waiting for the item on air to end, the countdown goes on to that moment.
        m_waitingForItemEnd = atItemEnd;
        if (atItemEnd)
            m_tmRem.start();
        else
            m_tmRem.stop();
        askMusicToLeave(atItemEnd);
    } else {
        m_tmRem.stop();
        beginCommercials();
    }
    Q_EMIT breakProgress();
}

// The serial tags this request. The callback holds a QPointer, so an answer after destruction does
// nothing, and musicFaded drops an answer whose serial is no longer current. When waiting for the
// item's end, the fade guard is not started.
void CommercialPlayout::askMusicToLeave(bool atItemEnd)
{
    setState(State::WaitingForMusic);
    const quint64 serial = ++m_fadeSerial;
    m_fadeWaitTicks = 0;
    // The guard counts from the end of the item waited for.
    if (!atItemEnd)
        m_tmFadeWait.start();
    QPointer<CommercialPlayout> self(this);
    m_music->fadeOutForBreak(
        [self, serial] {
            if (self)
                self->musicFaded(serial);
        },
        atItemEnd);
}

// Bumping the serial makes any later answer to this same request stale. m_handedOver lets handBack
// resume the music later. When Stop came during the fade (Idle), the music is handed back at once.
void CommercialPlayout::musicFaded(quint64 serial)
{
    if (serial != m_fadeSerial)
        return; // the player stopped waiting for this answer
    ++m_fadeSerial;
    m_tmFadeWait.stop();
    m_tmRem.stop();
    m_waitingForItemEnd = false;
    m_handedOver = true;
    if (m_state == State::WaitingForMusic)
        beginCommercials();
    else if (m_state == State::Idle)
        handBack(); // stopped meanwhile
}

// Stops itself once the player is no longer waiting. On giving up it bumps the serial so the late
// answer is ignored, and it still marks the music as handed over, so the break's end asks it to
// resume.
void CommercialPlayout::onFadeWait()
{
    guarded("waiting for the music", [this] {
        if (m_state != State::WaitingForMusic) {
            m_tmFadeWait.stop();
            return;
        }
        if (++m_fadeWaitTicks < kFadeWaitTicks)
            return;
        reportOnce(
            QStringLiteral("the music did not fade out for the break in %1 s; the commercials start anyway")
                .arg(kFadeWaitTicks));
        ++m_fadeSerial;
        m_tmFadeWait.stop();
        m_handedOver = true;
        beginCommercials();
    });
}

void CommercialPlayout::beginCommercials()
{
    // A manual play airs the row the operator chose; a break airs the row after the current one.
    // With nothing left, or no commercial row there, the break ends at once.
    const int row = m_manualPlay ? m_manualRow : m_currentRow + 1;
    if (m_remaining <= 0 || !m_list.isCommercialRow(row)) {
        endOfBreak();
        return;
    }
    setState(State::Playing);
    PlayRow(row);
}

// Returns empty when the server root or the file name is blank, or when staysInFolder rejects the
// name. Backslashes become slashes, and the file is looked for case-insensitively under the root's
// radio/ folder.
QString CommercialPlayout::commercialPath(const CommercialRow& row) const
{
    const QString root = m_station.folder().serverFolder(m_station.servers.MainServer.Path);
    if (root.trimmed().isEmpty() || row.fileName.trimmed().isEmpty() || !staysInFolder(row.fileName))
        return {};
    QString file = row.fileName;
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return resolveCaseInsensitive(QDir(root).filePath(QStringLiteral("radio/") + file));
}

void CommercialPlayout::PlayRow(int row)
{
    if (!m_list.isCommercialRow(row))
        return;
    // The row before gets the clock icon when it is the block's own row, and kPlayed when it was a
    // commercial.
    if (row > 1)
        m_list.setIcon(row - 1, m_list.isBlockRow(row - 1) ? kClock : kPlayed);
    m_list.setIcon(row, kNext);
    m_list.setSelected(row);
    setCurrentRow(row);

    const CommercialRow& r = m_list.row(row);
    // The previous file is closed, and m_onAirRow is reset whole and tagged with the current
    // generation.
    m_qdx.Close();
    m_onAirRow = OnAir{};
    m_onAirRow.row = row;
    m_onAirRow.generation = m_generation;
    m_onAirRow.data = r;
    m_onAirName = r.name;

    const QString path = commercialPath(r);
    QString why;
    // The gain comes from AirLoudness for the main server and the row's id, or 1.0 when there is
    // none.
    if (path.isEmpty() || !FileExists(path))
        why = QStringLiteral("no such file: %1").arg(path.isEmpty() ? r.fileName : path);
    else if (!m_qdx.Open(path, nullptr,
                         m_loudness ? m_loudness->gainFor(m_station.servers.MainServer.Code, r.id) : 1.0f))
        why = m_qdx.lastError();
    else
        m_onAirRow.opened = true;

    const QDateTime now = m_station.clock().now();
    if (m_onAirRow.opened) {
        m_qdx.Play();
        if (m_watchdog)
            m_watchdog->restart();
        // Counted when it starts; rowEnded moves it to notAired if the file never answers.
        ++m_counts.aired;
        AsRunItem& item = m_onAirRow.item;
        item.kind = AsRunItem::Kind::Commercial;
        item.start = now;
        item.artist = r.name;
        item.server = m_station.servers.MainServer.Code.trimmed();
        item.genre = r.genre;
        item.id = r.id;
        item.file = path;
        item.block = r.blockTime;
        m_onAirRow.manual = m_manualPlay;
        // Logged when it leaves the air, with "cut" when it was cut short (endOnAir).
        Q_EMIT itemStarted(item);
        Q_EMIT breakProgress();
    } else {
        ++m_counts.notAired;
        writeLog(now, logtext::commercialNotAired(m_userId, now.time(), r.name, m_station.LanguageBase));
        reportOnce(QStringLiteral("commercial %1 not aired: %2").arg(r.name, why));
        Q_EMIT notAired(r.name, r.blockTime, why);
    }
    showNowPlaying();
    m_TmPlayer.start();
}

// Stops itself outside Playing. For a row still playing, the seconds left go to intervalToEnd, so
// the last tick can fall on the end: 8 820 bytes left at 176 400 bytes/s is 0.05 s. A halted QDX,
// or one with an unknown rate, keeps 100 ms ticks. After a row change the interval goes back to
// 100 ms.
void CommercialPlayout::onTmPlayer()
{
    guarded("playing", [this] {
        if (m_state != State::Playing) {
            m_TmPlayer.stop();
            return;
        }
        if (rowEnded()) {
            commercialOver();
        } else if (silenceDue()) {
            leaveSilentRow();
            commercialOver();
        } else {
            showNowPlaying();
            const qint64 bps = m_qdx.BytesPerSecond();
            m_TmPlayer.setInterval(
                bps > 0 && !m_qdx.Halted()
                    ? intervalToEnd(double(m_qdx.LengthBytes() - m_qdx.PositionBytes()) / double(bps),
                                    kCommercialTickMs)
                    : kCommercialTickMs);
            return;
        }
        m_TmPlayer.setInterval(kCommercialTickMs);
    });
}

void CommercialPlayout::showNowPlaying()
{
    m_now.name = m_onAirName;
    m_now.block = m_runningBlock;
    const int rate = m_qdx.SampleRate();
    // A 44 100 Hz rate shows as "44.1 Khz"; with 'g' and 6 significant digits, 48 000 shows as "48
    // Khz".
    m_now.mp3Inf = rate > 0 ? QString::number(rate / 1000.0, 'g', 6) + QStringLiteral(" Khz") : QString();
    const int length = m_qdx.LengthSeconds();
    const int position = m_qdx.PositionSeconds();
    m_now.sliderMax = length;
    m_now.sliderPos = position;
    m_now.positionText = MinSec(position);
    m_now.leftText = MinSec(qMax(0, length - position));
    m_now.lengthText = MinSec(length);
    m_now.levelLeft = m_qdx.LevelLeft();
    m_now.levelRight = m_qdx.LevelRight();
    Q_EMIT nowPlayingChanged();
}

// A halted QDX with no length and no error means the file has not answered. After 100 such ticks
// the row is closed and its count moves from aired to notAired. Otherwise the row ends when the
// position reaches the length or the QDX stops playing, which includes the stop by leaveSilentRow.
bool CommercialPlayout::rowEnded()
{
    if (!m_onAirRow.opened)
        return true;
    if (m_qdx.Halted() && m_qdx.LengthBytes() == 0 && m_qdx.lastError().isEmpty()) {
        // Its file has not answered yet (a stalled share): wait a while, not for ever.
        if (++m_onAirRow.haltedTicks < kOpenWaitTicks)
            return false;
        m_qdx.Close();
        m_onAirRow.opened = false;
        --m_counts.aired;
        ++m_counts.notAired;
        const QDateTime now = m_station.clock().now();
        const CommercialRow& r = m_onAirRow.data;
        writeLog(now, logtext::commercialNotAired(m_userId, now.time(), r.name, m_station.LanguageBase));
        const QString why = QStringLiteral("its file did not answer in %1 s").arg(kOpenWaitTicks / 10);
        reportOnce(QStringLiteral("commercial %1 not aired: %2").arg(r.name, why));
        Q_EMIT notAired(r.name, r.blockTime, why);
        return true;
    }
    return m_qdx.PositionBytes() >= m_qdx.LengthBytes() || !m_qdx.Playing();
}

bool CommercialPlayout::silenceDue() const
{
    return m_watchdog && m_mode == Mode::Automatic && !m_manualPlay && m_onAirRow.opened && m_watchdog->due();
}

// The "dead air" note is set before commercialOver calls endOnAir, which appends "; cut" when time
// was left. The watchdog restarts, so this commercial's quiet is not counted against the next one.
void CommercialPlayout::leaveSilentRow()
{
    const QString name = m_onAirRow.data.name;
    const QDateTime now = m_station.clock().now();
    qCWarning(lcOnAir).noquote() << QStringLiteral(
                                        "dead air: %1 s of silence in the commercial %2, moving on")
                                        .arg(m_watchdog->quietMs() / 1000)
                                        .arg(name);
    writeLog(now, logtext::commercialDeadAir(m_userId, now.time(), name));
    m_onAirRow.item.note = QStringLiteral("dead air");
    m_qdx.Stop();
    m_watchdog->restart();
}

// opened is cleared first, so each row is logged and signalled once. Cut means more than 0.5 s was
// left: 44 100 bytes left at 176 400 bytes/s is 0.25 s, so not cut. Only uncut commercials of an
// automatic break from the current list count as done.
void CommercialPlayout::endOnAir()
{
    if (!m_onAirRow.opened)
        return;
    m_onAirRow.opened = false;
    AsRunItem& item = m_onAirRow.item;
    item.end = m_station.clock().now();
    // Cut: left with more than a moment of it still to play.
    const qint64 bps = m_qdx.BytesPerSecond();
    const bool cut = bps > 0 && m_qdx.LengthBytes() > 0 && m_qdx.PositionBytes() < m_qdx.LengthBytes() &&
                     double(m_qdx.LengthBytes() - m_qdx.PositionBytes()) / double(bps) > 0.5;
    if (cut)
        item.note = item.note.isEmpty() ? QStringLiteral("cut") : item.note + QStringLiteral("; cut");
    else if (!m_onAirRow.manual && m_onAirRow.generation == m_generation)
        ++m_doneInBreak;
    writeLog(item.start, logtext::commercialAired(m_userId, item.start.time(), m_onAirRow.data.text,
                                                  m_onAirRow.manual, cut, m_station.LanguageBase));
    Q_EMIT itemEnded(item);
    Q_EMIT breakProgress();
}

// m_remaining drops for rows that never opened too. The break goes on only within the same list;
// whatever is left after that counts as cut.
void CommercialPlayout::commercialOver()
{
    endOnAir();
    --m_remaining;
    const int next = m_onAirRow.row + 1;
    if (m_remaining > 0 && m_onAirRow.generation == m_generation && m_list.isCommercialRow(next)) {
        PlayRow(next);
        return;
    }
    if (m_remaining > 0) {
        m_counts.cut += m_remaining;
        m_remaining = 0;
    }
    endOfBreak();
}

// Icons change only when the list was not replaced. check() runs directly while m_handedOver is
// still true, so a block that came due meanwhile starts without another fade. The music returns
// only if the player is still idle afterwards.
void CommercialPlayout::endOfBreak()
{
    m_qdx.Stop();
    if (m_onAirRow.generation == m_generation && m_list.isCommercialRow(m_currentRow)) {
        m_list.setIcon(m_currentRow, kPlayed);
        if (m_currentRow < m_list.count())
            m_list.setIcon(m_currentRow + 1, kNext);
    }
    m_TmPlayer.stop();
    m_tmFadeWait.stop();
    m_remaining = 0;
    m_manualPlay = false;
    m_waitingForItemEnd = false;
    const QString block = m_runningBlock;
    setState(State::Idle);
    Q_EMIT breakEnded(block);
    Q_EMIT breakProgress();
    if (m_mode == Mode::Automatic) {
        // A block that came due meanwhile follows at once, the music still handed over.
        m_tmCheck.start();
        check();
    }
    if (m_state == State::Idle)
        handBack();
}

// Acts only after a handover, and resumes the music only when it is still on air.
void CommercialPlayout::handBack()
{
    if (!m_handedOver)
        return;
    m_handedOver = false;
    if (m_music && m_music->musicOnAir())
        m_music->resumeAfterBreak();
}

// Called when the list is replaced. While waiting for the music, the whole rest is cut. While
// playing, all but the one on air is cut: 4 remaining means 3 cut and m_remaining = 1, so the
// break ends after the current commercial.
void CommercialPlayout::cutRest()
{
    if (m_state == State::WaitingForMusic) {
        m_counts.cut += m_remaining;
        m_remaining = 0;
    } else if (m_state == State::Playing && m_remaining > 1) {
        m_counts.cut += m_remaining - 1;
        m_remaining = 1;
    }
}

// Manual mode only. Remaining commercials of an automatic break, other than the one on air, count
// as cut. The commercial on air leaves through endOnAir, cut if unfinished. A commercial the
// operator played earlier adds nothing to the cut count.
bool CommercialPlayout::playRow(int row)
{
    if (m_mode != Mode::Manual || !m_list.isCommercialRow(row))
        return false;
    if (m_state == State::Playing) {
        if (!m_manualPlay && m_remaining > 1)
            m_counts.cut += m_remaining - 1;
        endOnAir();
    } else if (m_state == State::WaitingForMusic) {
        if (!m_manualPlay)
            m_counts.cut += m_remaining;
    }
    m_runningBlock = m_list.row(row).blockTime;
    m_remaining = 1;
    m_manualPlay = true;
    m_manualRow = row;
    m_onAir.Aire1OnAir = true;
    // No second fade is asked for while one is pending; beginCommercials then plays m_manualRow
    // when the music has gone.
    if (m_state != State::WaitingForMusic && !m_handedOver && m_music && m_music->musicOnAir()) {
        // The music fades out first and comes back after the commercial, as for a break.
        askMusicToLeave(false);
        return true;
    }
    if (m_state == State::WaitingForMusic)
        return true; // the music is leaving already: this commercial follows it
    setState(State::Playing);
    PlayRow(row);
    return true;
}

// The QDX stops before endOnAir, so the position where it stopped decides "cut". When the music is
// still fading, m_handedOver is false and handBack does nothing here: musicFaded hands it back
// when the answer comes.
void CommercialPlayout::Stop()
{
    m_TmPlayer.stop();
    m_qdx.Stop();
    m_onAir.Aire1OnAir = false;
    if (m_state == State::Playing) {
        endOnAir();
        if (!m_manualPlay && m_remaining > 1)
            m_counts.cut += m_remaining - 1;
    } else if (m_state == State::WaitingForMusic) {
        if (!m_manualPlay) // (a spot the operator asked for is no missed commercial)
            m_counts.cut += m_remaining;
        m_tmFadeWait.stop(); // the fade's answer hands the music back
    }
    const bool wasBusy = m_state != State::Idle;
    m_remaining = 0;
    m_manualPlay = false;
    setState(State::Idle);
    if (wasBusy)
        Q_EMIT breakEnded(m_runningBlock);
    if (m_mode == Mode::Automatic)
        m_tmCheck.start(); // the next block still airs
    handBack();
}

// Going manual stops the look and the countdown. Going back to automatic owes only blocks due from
// now, not those that passed meanwhile.
void CommercialPlayout::setManual(bool manual)
{
    if (manual) {
        m_mode = Mode::Manual;
        m_tmRem.stop();
        m_tmCheck.stop();
    } else if (m_mode == Mode::Manual) {
        m_mode = Mode::Automatic;
        // The player answers again for what comes due from now on.
        m_due.watchFrom(m_station.clock().now());
        m_tmCheck.start();
    }
}

// Adds the listed seconds of the next m_remaining - 1 rows from the same list: 12 s left on air
// with 3 remaining and next rows of 30 s and 20 s gives 62.
int CommercialPlayout::breakSecondsLeft() const
{
    if (m_state != State::Playing)
        return 0;
    int left = qMax(0, m_qdx.LengthSeconds() - m_qdx.PositionSeconds());
    for (int k = 1; k < m_remaining; ++k)
        if (m_onAirRow.generation == m_generation && m_list.isCommercialRow(m_onAirRow.row + k))
            left += m_list.row(m_onAirRow.row + k).seconds;
    return left;
}

QString CommercialPlayout::nextBlock() const
{
    return m_nextBlock >= 0 ? m_list.row(m_due.at(m_nextBlock).row).blockTime : QString();
}

// While waiting for the item's end, counts to that end. Otherwise counts to the start rounded up:
// 1 001 ms gives 2, and a time already past gives 0.
int CommercialPlayout::countdownSeconds() const
{
    const QDateTime now = m_station.clock().now();
    if (m_state == State::WaitingForMusic && m_waitingForItemEnd && m_music) {
        const std::optional<double> in = m_music->itemEndsIn();
        return in ? int(std::ceil(*in)) : 0;
    }
    if (m_nextBlock < 0)
        return 0;
    bool atEnd = false;
    return int(qMax<qint64>(0, (now.msecsTo(startAt(m_due.at(m_nextBlock), now, &atEnd)) + 999) / 1000));
}

// m_breakDue is invalid until the first StartBreak; a manual play is never reported.
std::optional<CommercialPlayout::BreakUnderWay> CommercialPlayout::breakUnderWay() const
{
    if (m_state == State::Idle || m_manualPlay || !m_breakDue.isValid())
        return std::nullopt;
    return BreakUnderWay{m_breakDue, m_runningBlock, m_breakSpots, m_doneInBreak};
}

void CommercialPlayout::onTmRem()
{
    guarded("countdown", [this] { Q_EMIT countdownChanged(countdownSeconds()); });
}

// Signals only on a real change.
void CommercialPlayout::setState(State s)
{
    if (s == m_state)
        return;
    m_state = s;
    Q_EMIT stateChanged(s);
}

void CommercialPlayout::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    Q_EMIT currentRowChanged(row);
}

// Each line is queued and a flush is tried at once; a full queue loses its oldest line first.
void CommercialPlayout::writeLog(const QDateTime& at, const QString& line)
{
    if (m_pendingLines.size() >= kMaxPendingLines) {
        reportOnce(QStringLiteral("activity log: %1 lines could not be written; the oldest are dropped")
                       .arg(kMaxPendingLines));
        m_pendingLines.removeFirst();
    }
    m_pendingLines.append({at.date(), line});
    flushLogs();
}

// Writes in order under each line's own date and stops at the first failure, keeping that line and
// the ones after it for the next call.
bool CommercialPlayout::flushLogs()
{
    const ActivityLog log(m_station.folder());
    while (!m_pendingLines.isEmpty()) {
        QString error;
        if (!log.WriteLog(m_userId, m_pendingLines.first().date, m_pendingLines.first().line, &error)) {
            reportOnce(QStringLiteral("activity log cannot be written (kept to write later): %1").arg(error));
            return false;
        }
        m_pendingLines.removeFirst();
    }
    return true;
}

// The exact text is the key, so messages whose numbers differ are reported separately.
void CommercialPlayout::reportOnce(const QString& text)
{
    if (m_reported.contains(text))
        return;
    if (m_reported.size() >= kMaxReported)
        m_reported.clear();
    m_reported.insert(text);
    qCWarning(lcOnAir).noquote() << text;
    Q_EMIT failure(text);
}

} // namespace kelvaro
