/*
 * Carries out remote commands on the players the AirBridge follows, each through the players' own
 * public calls. request() answers "search" straight from the library and passes every other
 * command to run(), which checks the caller's permission, dispatches to one private handler and
 * logs what succeeded or was refused. The handlers share two guards: musicMissing() for an open
 * (and, for next and fade, on-air) music player, and rowOf() for turning a uid argument into a
 * 1-based list position. Handlers that move the music list's selection save it by uid first and
 * restore it afterwards, so the window is left as the operator had it.
 */
#include "AirCommands.h"

#include "AirBridge.h"

#include "base/Logging.h"
#include "library/LibraryModel.h"
#include "onair/CommercialPlayout.h"
#include "onair/MusicListEdits.h"
#include "onair/MusicPlayout.h"
#include "onair/OnAirRuntime.h"
#include "onair/QuickPlay.h"
#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "storage/GenreType.h"

#include <cmath>

namespace kelvaro {

namespace {

// The event name written on every remote command's line in the activity log.
const QString kEvent = QStringLiteral("Remoto");

// A code that genreTypeOfCode does not know counts as Other and so comes out as "other".
QString kindOfGenre(const QString& genre)
{
    switch (genreTypeOfCode(genre).value_or(GenreType::Other)) {
    case GenreType::Music:
        return QStringLiteral("music");
    case GenreType::Commercial:
        return QStringLiteral("commercial");
    case GenreType::Jingle:
        return QStringLiteral("jingle");
    case GenreType::Other:
        break;
    }
    return QStringLiteral("other");
}

// A text of the caller's, fit for one line of the activity log.
QString oneLine(const QString& text, int max)
{
    // Control characters become spaces and simplified() then collapses the runs, so a caller's
    // text cannot break the log line; a text longer than max is cut and marked, e.g. 50 characters
    // with max 40 give the first 40 plus "…".
    QString out;
    for (const QChar c : text)
        out += c.isPrint() ? c : QLatin1Char(' ');
    out = out.simplified();
    return out.size() > max ? out.left(max) + QStringLiteral("…") : out;
}

// A uid given as a JSON number or a decimal text; 0 when it is neither.
quint64 uidOf(const QJsonValue& v)
{
    // A number must be a whole value from 1 up to 2^53−1, the largest integer a double holds
    // exactly, so 0, negatives, 3.5 or anything larger give 0. A text goes through toULongLong, so
    // "42" gives 42 and "x" gives 0; any other JSON type reads as an empty string and so also
    // gives 0.
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d >= 1 && d <= 9007199254740991.0 && d == std::floor(d) ? quint64(d) : 0;
    }
    bool ok = false;
    const quint64 n = v.toString().toULongLong(&ok);
    return ok ? n : 0;
}

} // namespace

// The success answer keeps status 200 and adds "ok": true to whatever body the handler built.
CommandResult CommandResult::ok(const QJsonObject& body)
{
    CommandResult r;
    r.body = body;
    r.body.insert(QStringLiteral("ok"), true);
    return r;
}

// An error answer carries only its status and an "error" text, never "ok".
CommandResult CommandResult::error(int status, const QString& why)
{
    CommandResult r;
    r.status = status;
    r.body = QJsonObject{{QStringLiteral("error"), why}};
    return r;
}

AirCommands::AirCommands(AirBridge& bridge, QObject* parent) : QObject(parent), m_bridge(bridge) {}

// Writes one line to the station's activity log, dated and timed by the station clock. A token's
// line goes to the user returned by setAirUser's function (empty when none is set), with the
// token's name in the details; a blank user falls back to the configured default login id. A
// failed write only raises a warning, so the command's answer never depends on the log.
void AirCommands::log(const RemoteCaller& caller, const QString& what) const
{
    const Station& station = m_bridge.runtime().station();
    // LanguageBase 1000 selects the Spanish wording of the log text; the answers to the caller
    // stay in English.
    const bool spanish = station.LanguageBase == 1000;
    const QDateTime now = station.clock().now();
    QString user = caller.who;
    QString details =
        what + (spanish ? QStringLiteral(" desde ") : QStringLiteral(" from ")) + caller.address;
    if (caller.token) {
        user = m_airUser ? m_airUser() : QString();
        details = QStringLiteral("token ") + caller.who + QStringLiteral(": ") + details;
    }
    if (user.trimmed().isEmpty())
        user = station.config().loginDefaultId;
    QString error;
    if (!ActivityLog(station.folder())
             .WriteLog(user.trimmed(), now.date(),
                       logtext::line(user.trimmed(), kEvent, logtext::hourMinute(now.time()), details),
                       &error))
        qCWarning(lcRemote).noquote() << "a remote command was not written to the activity log:" << error;
}

CommandResult AirCommands::run(const QString& command, const QJsonObject& args, const RemoteCaller& caller)
{
    // The permission each command needs, as the window that has its control.
    std::optional<Permission> need;
    static const QStringList music = {QStringLiteral("next"),   QStringLiteral("fade"),
                                      QStringLiteral("play"),   QStringLiteral("move"),
                                      QStringLiteral("remove"), QStringLiteral("insert")};
    // Read once here because both the permission choice and the log's suffix depend on it, even
    // for commands that ignore the player argument.
    const bool toCommercials =
        args.value(QStringLiteral("player")).toString() == QLatin1String("commercials");
    // The music-list commands always need Music; stop and mode need Commercials or Music by the
    // player argument; break needs Commercials; quickplay and message need no flag, and any other
    // name is answered 404 before any permission check.
    if (music.contains(command))
        need = Permission::Music;
    else if (command == QLatin1String("stop") || command == QLatin1String("mode"))
        need = toCommercials ? Permission::Commercials : Permission::Music;
    else if (command == QLatin1String("break"))
        need = Permission::Commercials;
    else if (command != QLatin1String("quickplay") && command != QLatin1String("message"))
        return CommandResult::error(404, QStringLiteral("no such command: ") + oneLine(command, 40));

    const bool spanish = m_bridge.runtime().station().LanguageBase == 1000;
    // mode needs AutoManual on top of its player's flag. A refusal is logged in the caller's name
    // before the 403 goes back, so denied attempts are recorded too.
    if ((need && !caller.flags.granted(*need)) ||
        (command == QLatin1String("mode") && !caller.flags.granted(Permission::AutoManual))) {
        log(caller, command + (spanish ? QStringLiteral(" rechazado (sin permiso)")
                                       : QStringLiteral(" refused (no permission)")));
        return CommandResult::error(403, QStringLiteral("%1 may not do this").arg(caller.who));
    }

    // Only known names get past the checks above, so the final else can only be "message".
    CommandResult r;
    if (command == QLatin1String("next"))
        r = next();
    else if (command == QLatin1String("fade"))
        r = fade();
    else if (command == QLatin1String("stop"))
        r = stop(args);
    else if (command == QLatin1String("play"))
        r = play(args);
    else if (command == QLatin1String("mode"))
        r = mode(args, caller);
    else if (command == QLatin1String("move"))
        r = move(args);
    else if (command == QLatin1String("remove"))
        r = remove(args);
    else if (command == QLatin1String("insert"))
        r = insert(args);
    else if (command == QLatin1String("break"))
        r = startBreak();
    else if (command == QLatin1String("quickplay"))
        r = quickPlay(args);
    else
        r = message(args, caller);

    // Only a successful command is logged, with its argument appended: the mode, the row's uid as
    // uidOf reads it, the inserted id, the slot, or the quoted message cut to 100 characters. A
    // play without a row therefore logs as "play 0".
    if (r.status == 200) {
        QString what = command;
        if (command == QLatin1String("mode"))
            what += QLatin1Char(' ') + args.value(QStringLiteral("mode")).toString();
        else if (command == QLatin1String("move") || command == QLatin1String("remove") ||
                 command == QLatin1String("play"))
            what += QLatin1Char(' ') + QString::number(uidOf(args.value(QStringLiteral("row"))));
        else if (command == QLatin1String("insert"))
            what += QLatin1Char(' ') + oneLine(args.value(QStringLiteral("id")).toString(), 40);
        else if (command == QLatin1String("quickplay"))
            what += QLatin1Char(' ') + QString::number(args.value(QStringLiteral("slot")).toInt());
        else if (command == QLatin1String("message"))
            what += QStringLiteral(" \"") + oneLine(args.value(QStringLiteral("text")).toString(), 100) +
                    QLatin1Char('"');
        if (toCommercials)
            what += spanish ? QStringLiteral(" (comerciales)") : QStringLiteral(" (commercials)");
        log(caller, what);
    }
    return r;
}

void AirCommands::request(quint64 id, const QString& command, const QJsonObject& args,
                          const RemoteCaller& caller)
{
    // search skips run(): it needs no permission, is not logged and is always answered ok, with a
    // default limit of 50 that search() clamps.
    if (command == QLatin1String("search")) {
        const QJsonArray found =
            search(args.value(QStringLiteral("q")).toString(), args.value(QStringLiteral("limit")).toInt(50));
        Q_EMIT answered(id, CommandResult::ok({{QStringLiteral("results"), found}}));
        return;
    }
    Q_EMIT answered(id, run(command, args, caller));
}

// Returns &out, filled with a 409, when the music player is absent or closed, or when onAir is
// asked for and the runtime's Aire2OnAir flag is false; nullptr means the caller may go on.
CommandResult* AirCommands::musicMissing(CommandResult& out, bool onAir) const
{
    MusicPlayout* m = m_bridge.music();
    if (!m || m->openState() == MusicPlayout::OpenState::Closed) {
        out = CommandResult::error(409, QStringLiteral("the music player is not open"));
        return &out;
    }
    if (onAir && !m_bridge.runtime().Aire2OnAir) {
        out = CommandResult::error(409, QStringLiteral("the music is not on air"));
        return &out;
    }
    return nullptr;
}

// Callers run musicMissing first, since this dereferences the music player. An unreadable uid
// gives 400; a uid not in the list gives 410 when it is at or below the bridge's highest uid shown
// and 404 otherwise, e.g. with highest 120, a missing uid 90 gives 410 and uid 500 gives 404; the
// on-air row gives 409. Each failure returns 0 with out set.
int AirCommands::rowOf(const QJsonObject& args, const QString& key, CommandResult& out) const
{
    const quint64 uid = uidOf(args.value(key));
    if (uid == 0) {
        out = CommandResult::error(400, QStringLiteral("\"%1\" must be a row's uid").arg(key));
        return 0;
    }
    MusicPlayout& m = *m_bridge.music();
    const int at = m.list().indexOf(uid);
    if (at == 0) {
        out = uid <= m_bridge.highestUid()
                  ? CommandResult::error(410, QStringLiteral("row %1 has aired or was removed").arg(uid))
                  : CommandResult::error(404, QStringLiteral("there is no row %1").arg(uid));
        return 0;
    }
    if (at == m.onAirRow()) {
        out = CommandResult::error(409, QStringLiteral("row %1 is on air").arg(uid));
        return 0;
    }
    return at;
}

CommandResult AirCommands::next()
{
    CommandResult r;
    if (musicMissing(r, true))
        return r;
    // A commercial break on air blocks Next, though none of the other music commands.
    if (CommercialPlayout* c = m_bridge.commercials(); c && c->state() != CommercialPlayout::State::Idle)
        return CommandResult::error(409, QStringLiteral("a commercial break is on air"));
    MusicPlayout& m = *m_bridge.music();
    MusicList& list = m.list();
    const bool automatic = !m.ManualMode();
    const int onAir = m.onAirRow();
    // Rows are remembered by uid, not position, because fading, playing and removing rows shift
    // the positions.
    const quint64 onAirUid = onAir > 0 ? list.row(onAir).uid : 0;
    const quint64 selectedUid = list.selected() > 0 ? list.row(list.selected()).uid : 0;
    // The window's own calls: the Fade button takes a song on air into the next row (in manual
    // operation, which Next takes for the moment); after a clip, the spoken time or a song
    // followed by a jingle, Play on the row after it.
    const quint64 serial = m_bridge.itemSerial();
    if (automatic)
        m.setManualMode(true);
    // Whether something went on air is judged by the bridge's item serial, whichever call started
    // it: the fade or the play below.
    const bool faded = m.fade();
    bool started = m_bridge.itemSerial() != serial;
    if (!started) {
        // When the fade started nothing, the row after the one that was on air is played, found
        // again by uid; with nothing on air, or that row gone, row 1 is played. E.g. the old
        // on-air row now at position 3 gives row 4, and in a list of only 3 rows nothing is
        // played.
        const int from = onAirUid ? list.indexOf(onAirUid) : 0;
        const int following = from > 0 ? from + 1 : 1;
        if (following <= list.count()) {
            list.setSelected(following);
            started = m.play() && m_bridge.itemSerial() != serial;
        }
    }
    if (automatic) {
        // Rows passed over go as the automation would take them off the top.
        MusicListEdits edits(m_bridge.runtime().station(), m);
        // Walking upward from the row just above the new on-air one keeps the positions still to
        // visit valid as rows go; the row that was on air is kept only when fade() succeeded.
        for (int i = m.onAirRow() - 1; i >= 1; --i)
            if (list.row(i).uid != onAirUid || !faded)
                edits.removeRow(i);
        m.setManualMode(false);
    }
    // The selection comes back by uid; a selected row that was removed resolves to 0, no
    // selection.
    list.setSelected(selectedUid ? list.indexOf(selectedUid) : 0);
    if (!started)
        return CommandResult::error(409, QStringLiteral("there is no next row to play"));
    QJsonObject body;
    // The new on-air row is named by uid, sent as a JSON number, and left out when onAirRow is 0.
    const int at = m.onAirRow();
    if (at > 0)
        body.insert(QStringLiteral("row"), double(list.row(at).uid));
    return CommandResult::ok(body);
}

// Unlike Next, Fade never switches the mode: it is refused in automatic operation, and the
// player's own fade() decides whether there is a song to fade.
CommandResult AirCommands::fade()
{
    CommandResult r;
    if (musicMissing(r, true))
        return r;
    MusicPlayout& m = *m_bridge.music();
    if (!m.ManualMode())
        return CommandResult::error(409, QStringLiteral("fade works in manual operation only"));
    if (!m.fade())
        return CommandResult::error(409, QStringLiteral("no song to fade"));
    return CommandResult::ok();
}

// The commercial player only has to exist; the music player has to be open, not on air.
CommandResult AirCommands::stop(const QJsonObject& args)
{
    if (args.value(QStringLiteral("player")).toString() == QLatin1String("commercials")) {
        CommercialPlayout* c = m_bridge.commercials();
        if (!c)
            return CommandResult::error(409, QStringLiteral("the commercial player is not open"));
        c->Stop();
        return CommandResult::ok();
    }
    CommandResult r;
    if (musicMissing(r, false))
        return r;
    m_bridge.music()->stop();
    return CommandResult::ok();
}

// Without a row argument, play takes row 1, the top of the list; with one, rowOf refuses the
// on-air row and unknown uids. The selection moves to the row only for the call to play() and then
// returns by uid.
CommandResult AirCommands::play(const QJsonObject& args)
{
    CommandResult r;
    if (musicMissing(r, false))
        return r;
    MusicPlayout& m = *m_bridge.music();
    if (!m.ManualMode())
        return CommandResult::error(409, QStringLiteral("play works in manual operation only"));
    MusicList& list = m.list();
    const quint64 selectedUid = list.selected() > 0 ? list.row(list.selected()).uid : 0;
    int row = 1;
    if (args.contains(QStringLiteral("row"))) {
        row = rowOf(args, QStringLiteral("row"), r);
        if (row == 0)
            return r;
    } else if (list.isEmpty()) {
        return CommandResult::error(409, QStringLiteral("the music list is empty"));
    }
    list.setSelected(row);
    const bool played = m.play();
    list.setSelected(selectedUid ? list.indexOf(selectedUid) : 0);
    if (!played)
        return CommandResult::error(409, QStringLiteral("the row cannot be played"));
    return CommandResult::ok();
}

// Both players take the same two words; the commercial player is switched only when it exists, the
// music player only when open.
CommandResult AirCommands::mode(const QJsonObject& args, const RemoteCaller& caller)
{
    const QString wanted = args.value(QStringLiteral("mode")).toString();
    if (wanted != QLatin1String("manual") && wanted != QLatin1String("automatic"))
        return CommandResult::error(400, QStringLiteral("\"mode\" must be \"manual\" or \"automatic\""));
    const bool manual = wanted == QLatin1String("manual");
    if (args.value(QStringLiteral("player")).toString() == QLatin1String("commercials")) {
        CommercialPlayout* c = m_bridge.commercials();
        if (!c)
            return CommandResult::error(409, QStringLiteral("the commercial player is not open"));
        c->setManual(manual);
        return CommandResult::ok();
    }
    CommandResult r;
    if (musicMissing(r, false))
        return r;
    m_bridge.music()->setManualMode(manual);
    return CommandResult::ok();
}

CommandResult AirCommands::move(const QJsonObject& args)
{
    CommandResult r;
    if (musicMissing(r, false))
        return r;
    MusicPlayout& m = *m_bridge.music();
    if (!m.ManualMode())
        return CommandResult::error(409, QStringLiteral("rows move in manual operation only"));
    const int from = rowOf(args, QStringLiteral("row"), r);
    if (from == 0)
        return r;
    int onto = 0; // the end
    const QJsonValue before = args.value(QStringLiteral("before"));
    // An absent or null "before" moves the row to the end. Otherwise it must name a coming row,
    // and with a row on air the target must lie below it, since rowOf already refuses the on-air
    // row itself.
    if (!before.isNull() && !before.isUndefined()) {
        onto = rowOf(args, QStringLiteral("before"), r);
        if (onto == 0)
            return r;
        if (onto < m.onAirRow())
            return CommandResult::error(409, QStringLiteral("a row cannot go before the row on air"));
    }
    MusicList& list = m.list();
    const quint64 uid = list.row(from).uid;
    const quint64 selectedUid = list.selected() > 0 ? list.row(list.selected()).uid : 0;
    MusicListEdits(m_bridge.runtime().station(), m).moveRow(from, onto);
    list.setSelected(selectedUid ? list.indexOf(selectedUid) : 0);
    // The answer gives the moved row's new position, looked up by uid after the edit.
    return CommandResult::ok({{QStringLiteral("position"), list.indexOf(uid)}});
}

// Removal goes through MusicListEdits, in manual operation only, and rowOf keeps the on-air row
// from being removed.
CommandResult AirCommands::remove(const QJsonObject& args)
{
    CommandResult r;
    if (musicMissing(r, false))
        return r;
    MusicPlayout& m = *m_bridge.music();
    if (!m.ManualMode())
        return CommandResult::error(409, QStringLiteral("rows are removed in manual operation only"));
    const int row = rowOf(args, QStringLiteral("row"), r);
    if (row == 0)
        return r;
    MusicListEdits(m_bridge.runtime().station(), m).removeRow(row);
    return CommandResult::ok();
}

CommandResult AirCommands::insert(const QJsonObject& args)
{
    CommandResult r;
    if (musicMissing(r, false))
        return r;
    const QString server = args.value(QStringLiteral("server")).toString();
    const QString genre = args.value(QStringLiteral("genre")).toString();
    const QString id = args.value(QStringLiteral("id")).toString();
    Station& station = m_bridge.runtime().station();
    // The three parts are joined with '^' into one key for the drop below, so an empty part, or
    // one holding '^', is refused with 400.
    if (server.isEmpty() || genre.isEmpty() || id.isEmpty() || server.contains(QLatin1Char('^')) ||
        genre.contains(QLatin1Char('^')) || id.contains(QLatin1Char('^')))
        return CommandResult::error(400, QStringLiteral("\"server\", \"genre\" and \"id\" name the audio"));
    // The audio must exist in the station's library before the drop is tried; no library at all
    // also gives 404.
    if (!station.Biblio || !station.Biblio->findAudio(server, genre, id))
        return CommandResult::error(404, QStringLiteral("the library has no audio %1").arg(oneLine(id, 40)));
    MusicPlayout& m = *m_bridge.music();
    MusicList& list = m.list();
    const quint64 selectedUid = list.selected() > 0 ? list.row(list.selected()).uid : 0;
    // The on-air row is selected for the drop, and the new row is then looked for right after it,
    // or at the end of the list when nothing is on air; e.g. on air at position 2, the answer
    // looks at position 3.
    const int after = m.onAirRow();
    list.setSelected(after);
    const int before = list.count();
    const MusicListEdits::Dropped dropped =
        MusicListEdits(station, m)
            .dropAudio(server + QLatin1Char('^') + genre + QLatin1Char('^') + id, QString());
    const int at = after > 0 ? after + 1 : list.count();
    // A uid is reported only when the drop was not refused and the list grew; otherwise the
    // answer's row is 0.
    const quint64 uid =
        dropped != MusicListEdits::Dropped::Refused && list.count() > before && at >= 1 && at <= list.count()
            ? list.row(at).uid
            : 0;
    // The selection is restored before a refusal is answered, so a refused drop also leaves the
    // window as it was.
    list.setSelected(selectedUid ? list.indexOf(selectedUid) : 0);
    if (dropped == MusicListEdits::Dropped::Refused)
        return CommandResult::error(422, QStringLiteral("only songs and jingles go into the music list"));
    return CommandResult::ok({{QStringLiteral("row"), double(uid)}, {QStringLiteral("position"), at}});
}

// A break is started by hand only in automatic operation and while the player is idle. The next
// block of the schedule is found by its time among the list's block rows, counted from 1, and
// StartBreak is given that row; a player still idle afterwards means the block held no
// commercials.
CommandResult AirCommands::startBreak()
{
    CommercialPlayout* c = m_bridge.commercials();
    if (!c)
        return CommandResult::error(409, QStringLiteral("the commercial player is not open"));
    if (c->mode() != CommercialPlayout::Mode::Automatic)
        return CommandResult::error(409,
                                    QStringLiteral("breaks start by themselves in automatic operation only"));
    if (c->state() != CommercialPlayout::State::Idle)
        return CommandResult::error(409, QStringLiteral("a break is on air"));
    const QString block = c->nextBlock();
    if (block.isEmpty())
        return CommandResult::error(409, QStringLiteral("no break is left in today's schedule"));
    const CommercialList& list = c->list();
    for (int i = 1; i <= list.count(); ++i) {
        if (list.isBlockRow(i) && list.row(i).blockTime == block) {
            c->StartBreak(i);
            if (c->state() == CommercialPlayout::State::Idle)
                return CommandResult::error(409,
                                            QStringLiteral("the break of %1 has no commercials").arg(block));
            return CommandResult::ok({{QStringLiteral("block"), block}});
        }
    }
    return CommandResult::error(409, QStringLiteral("no break is left in today's schedule"));
}

CommandResult AirCommands::quickPlay(const QJsonObject& args)
{
    QuickPlay* q = m_bridge.quickPlay();
    if (!q)
        return CommandResult::error(409, QStringLiteral("the QuickPlay window is not open"));
    const QJsonValue v = args.value(QStringLiteral("slot"));
    // The slot must be a whole JSON number counted from 1: 3.5, "3" or a missing slot give 0 and
    // so a 400, while QuickPlay itself counts slots from 0.
    const int slot = v.isDouble() && v.toDouble() == std::floor(v.toDouble()) ? v.toInt() : 0;
    if (slot < 1 || slot > QuickPlay::kSlots)
        return CommandResult::error(400, QStringLiteral("\"slot\" must be 1 to %1").arg(QuickPlay::kSlots));
    if (q->isEmpty(slot - 1))
        return CommandResult::error(409, QStringLiteral("slot %1 holds no audio").arg(slot));
    // The window's current slot is put back after play(), whether the audio played or not.
    const int current = q->current();
    q->setCurrent(slot - 1);
    const bool played = q->play();
    q->setCurrent(current);
    if (!played)
        return CommandResult::error(409, QStringLiteral("the audio of slot %1 cannot be played").arg(slot));
    return CommandResult::ok();
}

CommandResult AirCommands::message(const QJsonObject& args, const RemoteCaller& caller)
{
    const QString text = args.value(QStringLiteral("text")).toString().trimmed();
    // The length is checked on the trimmed text, before cleaning, against kMaxMessage characters.
    if (text.isEmpty() || text.size() > kMaxMessage)
        return CommandResult::error(400,
                                    QStringLiteral("\"text\" must hold 1 to %1 characters").arg(kMaxMessage));
    QString clean;
    // Unlike oneLine, newlines are kept so the operator sees the lines as sent; other control
    // characters become spaces.
    for (const QChar c : text)
        clean += c.isPrint() || c == QLatin1Char('\n') ? c : QLatin1Char(' ');
    // A token's message is marked as such in the sender's name, as in the activity log.
    Q_EMIT operatorMessage(caller.token ? QStringLiteral("token ") + caller.who : caller.who, clean);
    return CommandResult::ok();
}

// Walks every server, genre and audio of the library in order, matching the trimmed text anywhere
// in the artist or title, letter case aside, and stops as soon as limit results are found. An
// empty text or no library gives an empty array.
QJsonArray AirCommands::search(const QString& text, int limit) const
{
    QJsonArray found;
    const Station& station = m_bridge.runtime().station();
    const QString needle = text.trimmed();
    if (!station.Biblio || needle.isEmpty())
        return found;
    // limit is clamped, so 0 or a negative still yields up to one result and 1000 yields at most
    // kMaxSearch.
    limit = qBound(1, limit, kMaxSearch);
    for (const clsSrv& srv : *station.Biblio) {
        for (const clsGenre& g : srv.GensInSrv) {
            for (const clsAudio& a : g.AudiosInGen) {
                if (!a.Artist.contains(needle, Qt::CaseInsensitive) &&
                    !a.Title.contains(needle, Qt::CaseInsensitive))
                    continue;
                found.append(QJsonObject{{QStringLiteral("server"), srv.SrvName},
                                         {QStringLiteral("genre"), g.GenName},
                                         {QStringLiteral("id"), a.Id},
                                         {QStringLiteral("kind"), kindOfGenre(g.GenName)},
                                         {QStringLiteral("artist"), a.Artist},
                                         {QStringLiteral("title"), a.Title},
                                         {QStringLiteral("length"), a.Seconds}});
                if (found.size() >= limit)
                    return found;
            }
        }
    }
    return found;
}

} // namespace kelvaro
