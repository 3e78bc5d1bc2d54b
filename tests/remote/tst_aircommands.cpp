// The commands of the web server on the players, without the server: what each does to the air,
// the permission it needs, and what the bridge publishes of it.
#include "RemoteAir.h"

#include "onair/CommercialPlayout.h"
#include "storage/ActivityLog.h"

#include <QJsonArray>
#include <QtTest>

using namespace kelvaro;
using test::RemoteAir;

namespace {

// A remote caller named "dj" with the given flags and a fixed origin, which refusals write into
// the activity log.
RemoteCaller caller(const QString& flags)
{
    return RemoteCaller{QStringLiteral("dj"), false, PermissionFlags::fromSetting(flags),
                        QStringLiteral("192.0.2.7")};
}
// The same flags the fixture gives the "dj" user.
const QString kMusic = QStringLiteral("0,1,0,0,0,0,0,0,1");
const QString kAll = QStringLiteral("1,1,1,1,1,1,1,1,1");

// The kind of the item the bridge currently publishes, such as "song" or "jingle".
QString kindOn(RemoteAir& air)
{
    return air.bridge->snapshot().item.kind;
}

// Moves the first row of kind after the row on air.
void bringNext(RemoteAir& air, MusicRowKind kind)
{
    MusicList& list = air.session->music().list();
    const int onAir = air.session->music().onAirRow();
    // List rows are numbered from 1 to count(), and a row counts as a jingle when its Tema is
    // "Jingles". When no row of the kind follows the row on air, the list is left unchanged.
    for (int i = onAir + 1; i <= list.count(); ++i) {
        const bool jingle = list.row(i).Tema == QLatin1String("Jingles");
        if ((kind == MusicRowKind::Jingle) == jingle) {
            list.move(i, onAir + 1);
            return;
        }
    }
}

} // namespace

class TestAirCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Silences the on-air warnings that skipped and cut items would print.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.onair.warning=false")); }

    // Next in automatic operation: what follows goes on air at once (a song crossfaded, a jingle
    // after the song faded), the rows passed over leave the list, and the automation goes on.
    void nextInAutomaticOperation()
    {
        RemoteAir air;
        MusicPlayout& music = air.session->music();
        // Two seconds into the first song, so the next one is crossfaded rather than started from
        // silence.
        air.advance(2000);
        bringNext(air, MusicRowKind::Song);
        const quint64 before = air.bridge->itemSerial();
        const QString second = music.list().row(music.onAirRow() + 1).Tema;
        CommandResult r = air.commands->run(QStringLiteral("next"), {}, caller(kMusic));
        QCOMPARE(r.status, 200);
        // itemSerial grows by one for each item change, so one "next" is exactly one change.
        QCOMPARE(air.bridge->itemSerial(), before + 1);
        QCOMPARE(music.list().row(music.onAirRow()).Tema, second);
        // The passed row left the list, so the new item is again at row 1.
        QCOMPARE(music.onAirRow(), 1);
        QVERIFY(!music.ManualMode());
        // The body gives the uid of the row now on air as a JSON number.
        QCOMPARE(r.body.value(QStringLiteral("row")).toDouble(), double(music.list().row(1).uid));

        bringNext(air, MusicRowKind::Jingle);
        QCOMPARE(air.commands->run(QStringLiteral("next"), {}, caller(kMusic)).status, 200);
        QCOMPARE(kindOn(air), QStringLiteral("jingle"));
        QCOMPARE(music.onAirRow(), 1);
        // During the clip: the song after it.
        QCOMPARE(air.commands->run(QStringLiteral("next"), {}, caller(kMusic)).status, 200);
        QCOMPARE(kindOn(air), QStringLiteral("song"));
        QCOMPARE(music.onAirRow(), 1);
        QVERIFY(!music.ManualMode());
        // And the air goes on by itself.
        const quint64 after = air.bridge->itemSerial();
        air.advance(12000);
        QVERIFY(air.bridge->itemSerial() > after);
    }

    void nextInManualOperation()
    {
        RemoteAir air;
        MusicPlayout& music = air.session->music();
        music.setManualMode(true);
        bringNext(air, MusicRowKind::Song);
        const QString second = music.list().row(music.onAirRow() + 1).Tema;
        QCOMPARE(air.commands->run(QStringLiteral("next"), {}, caller(kMusic)).status, 200);
        QCOMPARE(music.list().row(music.onAirRow()).Tema, second);
        QVERIFY(music.ManualMode());
        // In manual mode, "next" keeps manual mode on. A fade is refused with 409 until the ramp
        // started by "next" has finished, which it has after 2.5 s.
        QCOMPARE(air.commands->run(QStringLiteral("fade"), {}, caller(kMusic)).status,
                 409); // its ramp still runs
        air.advance(2500);
        QCOMPARE(air.commands->run(QStringLiteral("fade"), {}, caller(kMusic)).status, 200);
        music.setManualMode(false);
        // In automatic mode, fade and play are both refused with 409.
        QCOMPARE(air.commands->run(QStringLiteral("fade"), {}, caller(kMusic)).status, 409);
        QCOMPARE(air.commands->run(QStringLiteral("play"), {}, caller(kMusic)).status, 409);
        // Stopped: nothing to go next to.
        QCOMPARE(air.commands->run(QStringLiteral("stop"), {}, caller(kMusic)).status, 200);
        air.advance(1500);
        // Stop fades the air out; after 1.5 s the player is off air, so "next" has nothing to go
        // to.
        QVERIFY(!air.s->onAir->Aire2OnAir);
        QCOMPARE(air.commands->run(QStringLiteral("next"), {}, caller(kMusic)).status, 409);
    }

    // The flags of the windows; a refusal is written down with who and where from.
    void permissions()
    {
        // A caller with no flags gets 403 for each of the nine commands. Music flags without the
        // last one cannot switch to manual, and music flags cannot start a break or stop the
        // commercial player. An unknown command is 404 even with all flags, and the air stays on.
        RemoteAir air;
        const RemoteCaller guest = caller(QStringLiteral("0,0,0,0,0,0,0,0,0"));
        const RemoteCaller musicOnly = caller(QStringLiteral("0,1,0,0,0,0,0,0,0"));
        for (const char* command :
             {"next", "fade", "stop", "play", "mode", "move", "remove", "insert", "break"})
            QCOMPARE(air.commands->run(QLatin1String(command), {}, guest).status, 403);
        QCOMPARE(
            air.commands
                ->run(QStringLiteral("mode"), {{QStringLiteral("mode"), QStringLiteral("manual")}}, musicOnly)
                .status,
            403);
        QCOMPARE(air.commands->run(QStringLiteral("break"), {}, caller(kMusic)).status, 403);
        QCOMPARE(air.commands
                     ->run(QStringLiteral("stop"),
                           {{QStringLiteral("player"), QStringLiteral("commercials")}}, caller(kMusic))
                     .status,
                 403);
        QCOMPARE(air.commands->run(QStringLiteral("shutdown"), {}, caller(kAll)).status, 404);
        QVERIFY(air.session->isOnAir());
        const QStringList lines =
            ActivityLog(StationFolder(air.t.root())).readLines(QStringLiteral("dj"), air.clock.today());
        QCOMPARE(lines.filter(QStringLiteral("next refused (no permission) from 192.0.2.7")).size(), 1);
        // Nine guest refusals plus the mode, break and stop refusals make 12 "Remoto" lines, so
        // the unknown "shutdown" writes none.
        QCOMPARE(lines.filter(QStringLiteral(",Remoto,")).size(), 12);
    }

    // The coming rows: by hand in manual operation, never the row on air, never one gone.
    void comingRows()
    {
        RemoteAir air;
        MusicPlayout& music = air.session->music();
        MusicList& list = music.list();
        const quint64 aired = list.row(1).uid;
        // Nine seconds lets the ten-second first song leave the list; indexOf then returns 0 for
        // it, which is no row.
        air.advance(9000); // the first song leaves
        QVERIFY(list.indexOf(aired) == 0);
        QCOMPARE(air.commands
                     ->run(QStringLiteral("mode"), {{QStringLiteral("mode"), QStringLiteral("manual")}},
                           caller(kMusic))
                     .status,
                 200);
        QVERIFY(music.ManualMode());
        const auto row = [](quint64 uid) { return QJsonObject{{QStringLiteral("row"), double(uid)}}; };
        // A row that was in the list but has left is 410, a uid never seen is 404, and the row on
        // air cannot be removed (409).
        QCOMPARE(air.commands->run(QStringLiteral("remove"), row(aired), caller(kMusic)).status, 410);
        QCOMPARE(air.commands->run(QStringLiteral("remove"), row(aired + 10000), caller(kMusic)).status, 404);
        QCOMPARE(
            air.commands->run(QStringLiteral("remove"), row(list.row(music.onAirRow()).uid), caller(kMusic))
                .status,
            409);
        const quint64 third = list.row(3).uid, second = list.row(2).uid;
        QCOMPARE(
            air.commands
                ->run(QStringLiteral("move"),
                      {{QStringLiteral("row"), double(third)}, {QStringLiteral("before"), double(second)}},
                      caller(kMusic))
                .status,
            200);
        QCOMPARE(list.row(2).uid, third);
        // A null "before" moves the row to the end of the list.
        QCOMPARE(air.commands
                     ->run(QStringLiteral("move"),
                           {{QStringLiteral("row"), double(third)}, {QStringLiteral("before"), QJsonValue()}},
                           caller(kMusic))
                     .status,
                 200);
        QCOMPARE(list.row(list.count()).uid, third);
        QCOMPARE(air.commands
                     ->run(QStringLiteral("move"),
                           {{QStringLiteral("row"), double(second)},
                            {QStringLiteral("before"), double(list.row(1).uid)}},
                           caller(kMusic))
                     .status,
                 409); // before the row on air
        const int count = list.count();
        QCOMPARE(air.commands->run(QStringLiteral("remove"), row(second), caller(kMusic)).status, 200);
        QCOMPARE(list.count(), count - 1);

        // A library audio next: a song or a jingle, nothing else.
        const int onAir = music.onAirRow();
        // An insert names a library audio by server, genre and id, and the row goes in right after
        // the row on air. Its uid is returned in the body, the same way as for "next".
        const QJsonObject song{{QStringLiteral("server"), test::MusicStation::kServer},
                               {QStringLiteral("genre"), air.songs},
                               {QStringLiteral("id"), air.songIds.at(5)}};
        CommandResult r = air.commands->run(QStringLiteral("insert"), song, caller(kMusic));
        QCOMPARE(r.status, 200);
        QCOMPARE(list.row(onAir + 1).Tema, QStringLiteral("Title 5"));
        QCOMPARE(r.body.value(QStringLiteral("row")).toDouble(), double(list.row(onAir + 1).uid));
        QJsonObject spot = song;
        spot.insert(QStringLiteral("genre"), air.spots);
        spot.insert(QStringLiteral("id"), QStringLiteral("C-0000000B"));
        // A commercial is not a song or a jingle, so it is not found (404), just like an id the
        // library lacks.
        QCOMPARE(air.commands->run(QStringLiteral("insert"), spot, caller(kMusic)).status, 404);
        QJsonObject unknown = song;
        unknown.insert(QStringLiteral("id"), QStringLiteral("M-FFFFFFFF"));
        QCOMPARE(air.commands->run(QStringLiteral("insert"), unknown, caller(kMusic)).status, 404);
        QJsonObject injected = song;
        injected.insert(QStringLiteral("id"), QStringLiteral("M-1^Hora^Hora"));
        // An id not shaped like a library id is a bad request (400), not a lookup miss.
        QCOMPARE(air.commands->run(QStringLiteral("insert"), injected, caller(kMusic)).status, 400);
    }

    void startingTheNextBreak()
    {
        RemoteAir air;
        CommercialPlayout& c = air.session->commercials();
        // Six seconds gives the commercial player its first look at today's schedule, so it knows
        // the 10:30 block.
        air.advance(6000); // the player's first look at the schedule
        QCOMPARE(c.nextBlock(), QStringLiteral("10:30"));
        const RemoteCaller commercials = caller(QStringLiteral("1,0,0,0,0,0,0,0,0"));
        // Commercial flags alone are enough to start the next break.
        QCOMPARE(air.commands->run(QStringLiteral("break"), {}, commercials).status, 200);
        QVERIFY(c.state() != CommercialPlayout::State::Idle);
        QCOMPARE(air.commands->run(QStringLiteral("break"), {}, commercials).status, 409); // on air already
        air.advance(20000); // the music fades, the spot, the music back
        QCOMPARE(c.state(), CommercialPlayout::State::Idle);
        QCOMPARE(air.bridge->snapshot().breaksAired, quint64(1));
        // The aired block is passed over afterwards, so 11:00 becomes next. In manual mode a
        // remote break is refused.
        QCOMPARE(c.nextBlock(), QStringLiteral("11:00")); // 10:30 is not aired twice
        c.setManual(true);
        QCOMPARE(air.commands->run(QStringLiteral("break"), {}, commercials).status, 409);
    }

    void messagesAndQuickPlay()
    {
        RemoteAir air;
        // A message needs no flag. The control character is replaced by a space, and the signal
        // carries the caller's id and the cleaned text.
        QSignalSpy messages(air.commands.get(), &AirCommands::operatorMessage);
        QCOMPARE(air.commands
                     ->run(QStringLiteral("message"),
                           {{QStringLiteral("text"), QStringLiteral("Call the studio\x07")}},
                           caller(QStringLiteral("0,0,0,0,0,0,0,0,0")))
                     .status,
                 200);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("dj"));
        QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("Call the studio "));
        // A message that is too long, or one missing its text, is a bad request.
        QCOMPARE(air.commands
                     ->run(QStringLiteral("message"),
                           {{QStringLiteral("text"), QString(600, QLatin1Char('x'))}}, caller(kMusic))
                     .status,
                 400);
        QCOMPARE(air.commands->run(QStringLiteral("message"), {}, caller(kMusic)).status, 400);
        // kelvaroctl has no QuickPlay window.
        QCOMPARE(air.commands->run(QStringLiteral("quickplay"), {{QStringLiteral("slot"), 1}}, caller(kMusic))
                     .status,
                 409);
    }

    // What the bridge publishes: the item and the rows as the players have them.
    void theSnapshot()
    {
        RemoteAir air;
        // The second argument of changed is a mask of AirChange bits. ORing every emission shows
        // that both the item and the queue changed during the nine seconds.
        QSignalSpy changed(air.bridge.get(), &AirBridge::changed);
        air.advance(9000);
        QVERIFY(!changed.isEmpty());
        int changes = 0;
        for (const QList<QVariant>& c : std::as_const(changed))
            changes |= c.at(1).toInt();
        QVERIFY(changes & AirChange::Item);
        QVERIFY(changes & AirChange::Queue);
        const AirSnapshot s = air.bridge->snapshot();
        MusicPlayout& music = air.session->music();
        QVERIFY(s.hasItem);
        QCOMPARE(s.item.title, music.list().row(music.onAirRow()).Tema);
        // The queue mirrors list rows 1 to count() in order, and only the row on air has onAir
        // set.
        QCOMPARE(s.queue.size(), music.list().count());
        for (int i = 0; i < s.queue.size(); ++i) {
            QCOMPARE(s.queue[i].uid, music.list().row(i + 1).uid);
            QCOMPARE(s.queue[i].onAir, i + 1 == music.onAirRow());
        }
        QCOMPARE(s.item.length, 10.0);
        QVERIFY(s.songs >= 1);
        QCOMPARE(s.libraryMusic, 8);
        QCOMPARE(s.libraryCommercials, 1);
        // The schedule name is the daily name of kStart's date. Its second block, 11:00, holds the
        // two Bakery spots.
        QCOMPARE(s.scheduleName, QStringLiteral("02-03-2026"));
        QCOMPARE(s.nextBlock, QStringLiteral("10:30"));
        QCOMPARE(s.blocks.size(), 2);
        QCOMPARE(s.blocks[0].status, QStringLiteral("next"));
        QCOMPARE(s.blocks[1].commercials.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestAirCommands)
#include "tst_aircommands.moc"
