// The on-air windows over the players of the on-air desk, offscreen: what the lists show, what a
// click or a drop reaches, what is open to the operator in automatic and manual operation,
// closing while on air, the cue on its own output, QuickPlay and the mixer; and one run of both
// windows through a commercial break. Simulated time on a manual clock, the engine pumped by hand.
#include "MusicStation.h"

#include "audio/AudioSystem.h"
#include "audio/MediaGraph.h"
#include "audio/QDX.h"
#include "controls/ui/CTooltip.h"
#include "controls/ui/SliderBar.h"
#include "controls/ui/WindowCatalogue.h"
#include "onair/AirJournal.h"
#include "onair/AirLock.h"
#include "onair/AsRunFile.h"
#include "onair/CommercialPlayout.h"
#include "onair/MusicPlayout.h"
#include "onair/OnAirDesk.h"
#include "onair/OnAirRuntime.h"
#include "onair/TimerDrivers.h"
#include "onair/ui/AirWatchWindow.h"
#include "onair/ui/CommercialWindow.h"
#include "onair/ui/CueWindow.h"
#include "onair/ui/MixerWindow.h"
#include "onair/ui/ModeSwitch.h"
#include "onair/ui/MusicWindow.h"
#include "onair/ui/OnAirWindows.h"
#include "onair/ui/QuickPlayWindow.h"
#include "programming/ProgrammeFiles.h"
#include "station/TextTable.h"
#include "station/WindowNames.h"
#include "storage/ActivityLog.h"
#include "storage/RecordCodec.h"
#include "storage/StationFolder.h"
#include "users/LoginService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace kelvaro;
using namespace kelvaro::ui;
using test::MusicStation;

namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(10, 0)); // a Monday

// A small station: ten-second songs, a jingle, two spots, sound effects, a daily schedule with a
// block at 10:05; its players on the desk under simulated timers.
struct Studio
{
    explicit Studio(int cueDevice = 0)
        : m(t), pop(m.addGenre(QStringLiteral("Pop"), GenreType::Music)),
          jingles(m.addGenre(QStringLiteral("Ids"), GenreType::Jingle)),
          spots(m.addGenre(QStringLiteral("Spots"), GenreType::Commercial)),
          effects(m.addGenre(QStringLiteral("Fx"), GenreType::Other)), clock(kStart)
    {
        for (int i = 0; i < 12; ++i)
            songs << m.addSong({pop, QStringLiteral("Artist %1").arg(i), QString(), 10});
        jingle = m.addClip(jingles, QStringLiteral("Station Id"), 2);
        spotA = m.addClip(spots, QStringLiteral("Spot A"), 3);
        m.addClip(spots, QStringLiteral("Spot B"), 2);
        for (int i = 0; i < 3; ++i)
            m.addClip(effects, QStringLiteral("Fx %1").arg(i + 1), 2);
        m.addClip(effects, QStringLiteral("Broken"), 2, false); // its file is missing
        m.settings.RepeatAfterMinutes = 1;
        m.settings.QuickInfo = 1;
        m.settings.AuditMusic = 1;
        m.settings.CueDevice = float(cueDevice);
        saveSchedule(StationFolder(t.root()).scheduleFile(dailyScheduleName(kStart.date())),
                     {{QStringLiteral("Spot A&Spot B&"), QStringLiteral("10:05")}});
        s = m.load(&clock);
        s->station->LanguageBase = TextTable::kSpanish;
        s->onAir->audio().setNullOutputs(2);
        engine = s->onAir->audio().engine(-1);
        sim = std::make_unique<SimulatedTimers>(clock, [this](qint64 ms) {
            total += ms;
            const qint64 frames = total * 44100 / 1000 - rendered;
            rendered += frames;
            engine->advance(size_t(frames));
        });
        s->onAir->desk().setTimerDriver([this](PartTimer* timer) { sim->add(timer); });
    }
    ~Studio()
    {
        // The windows go before the players they show.
        windows.clear();
    }
    template <typename W> W* keep(W* w)
    {
        windows.emplace_back(w);
        w->show();
        return w;
    }
    MusicWindow* music(bool maySwitch = true)
    {
        return keep(new MusicWindow(*s->station, *s->onAir, QStringLiteral("ana"), maySwitch));
    }
    CommercialWindow* commercials()
    {
        return keep(new CommercialWindow(*s->station, *s->onAir, QStringLiteral("ana"), true));
    }
    void advance(qint64 ms) { sim->advance(ms); }

    test::TestStation t;
    MusicStation m;
    QString pop, jingles, spots, effects;
    QStringList songs;
    QString jingle, spotA;
    ManualClock clock;
    std::unique_ptr<test::OnAirStation> s;
    std::shared_ptr<audio::AudioEngine> engine;
    std::unique_ptr<SimulatedTimers> sim;
    qint64 total = 0, rendered = 0;
    std::vector<std::unique_ptr<QWidget>> windows;
};

QMessageBox* openMessage(QWidget* w)
{
    for (QMessageBox* box : w->findChildren<QMessageBox*>())
        if (box->isVisible())
            return box;
    return nullptr;
}

QString tagOf(const QString& genre, const QString& id)
{
    return QStringLiteral("Srv-01^%1^%2").arg(genre, id);
}

} // namespace

class TestOnAirWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.onair.info=false")); }

    // Another process holds the station's air: the catalogue's on-air windows only watch it, from
    // the holder's journal, their transport buttons disabled and who holds the air said; nothing
    // of the desk opens, the other's journal is left alone. Once that air is let go the window
    // says so, and the next music window takes the air.
    void anAirHeldElsewhereIsOnlyWatched()
    {
        Studio studio;
        const StationFolder folder(studio.t.root());
        AirLock other(folder.airLockFile());
        QCOMPARE(other.take({QStringLiteral("kelvaroctl onair"), 4242, kStart.addSecs(-600)}),
                 AirLock::Taken::Yes);
        AsRunItem song;
        song.start = kStart.addSecs(-75);
        song.end = song.start;
        song.artist = QStringLiteral("Far Artist");
        song.title = QStringLiteral("Far Song");
        song.server = QStringLiteral("Srv-01");
        song.genre = QStringLiteral("0001");
        song.id = QStringLiteral("M-9");
        song.file = QStringLiteral("/far/song.mp3");
        AirJournal journal(folder.airJournalFile());
        journal.started(song, kStart);
        const QByteArray journalBefore = readFileBytes(folder.airJournalFile());

        LoginService login(*studio.s->station);
        WindowCatalogue catalogue;
        addOnAirWindows(catalogue);
        const WindowContext context{*studio.s->station, login, *studio.s->onAir};
        const Texts& texts = studio.s->station->texts();
        QPointer<AirWatchWindow> musicWatch;
        for (const QString& name : {QString(windowname::frmAire2), QString(windowname::frmAire1)}) {
            auto* watch = qobject_cast<AirWatchWindow*>(catalogue.make(name, context));
            QVERIFY2(watch, qPrintable(name));
            studio.keep(watch);
            QCOMPARE(watch->objectName(), name);
            QCOMPARE(watch->heldLabel()->text(), texts(OwnText::AirHeldElsewhere)
                                                     .arg(QStringLiteral("kelvaroctl onair"))
                                                     .arg(4242)
                                                     .arg(texts.clockText(kStart.addSecs(-600))));
            QVERIFY(!watch->transport().isEmpty());
            for (QToolButton* b : watch->transport())
                QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
            if (name == windowname::frmAire2) {
                musicWatch = watch;
                QCOMPARE(watch->artistLabel()->text(), QStringLiteral("Far Artist"));
                QCOMPARE(watch->titleLabel()->text(), QStringLiteral("Far Song"));
            } else {
                QCOMPARE(watch->artistLabel()->text(), texts(OwnText::NothingOnAirNow)); // no commercial on
            }
        }
        OnAirDesk& desk = studio.s->onAir->desk();
        QVERIFY(!desk.music() && !desk.commercials() && !desk.holdsAir());
        QCOMPARE(readFileBytes(folder.airJournalFile()), journalBefore); // not taken as a crash's
        QCOMPARE(AirLock::holder(folder.airLockFile())->pid, qint64(4242));

        other.release();
        musicWatch->refresh();
        QCOMPARE(musicWatch->heldLabel()->text(), texts(OwnText::AirNowFree));
        auto* music = qobject_cast<MusicWindow*>(catalogue.make(windowname::frmAire2, context));
        QVERIFY(music);
        studio.keep(music);
        QVERIFY(desk.holdsAir() && desk.music());
        QCOMPARE(AirLock::holder(folder.airLockFile())->pid, qint64(QCoreApplication::applicationPid()));
    }

    void theMusicListShowsThePlayersRows()
    {
        Studio st;
        MusicWindow* w = st.music();
        MusicPlayout& p = w->player();
        QVERIFY(st.s->onAir->Aire2OnAir);
        QAbstractItemModel* model = w->list()->model();
        QCOMPARE(model->rowCount(), p.list().count());
        QCOMPARE(model->index(0, 0).data().toString(), p.list().row(1).Artista);
        QCOMPARE(model->index(1, 2).data().toString(), p.list().row(2).Salida);
        QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(247, 155, 32));
        QCOMPARE(model->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(7, 30, 44));
        st.advance(5000);
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lbTmItem"))->text(), QStringLiteral("0:05.0"));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lbTmLeft"))->text(), QStringLiteral("0:05.0"));
        // The song changes: the list counts down with it.
        const QString first = p.list().row(1).Artista;
        st.advance(5000);
        QVERIFY(model->index(0, 0).data().toString() != first);
        QCOMPARE(model->rowCount(), p.list().count());
        // The history tab shows what played.
        w->findChild<QToolButton*>(QStringLiteral("BtHist"))->click();
        QVERIFY(w->history()->isVisible());
        QVERIFY(w->history()->count() >= 2);
        QVERIFY(w->history()->item(0)->text().contains(first, Qt::CaseInsensitive));
    }

    void controlsFollowTheMode()
    {
        Studio st;
        MusicWindow* w = st.music();
        const QStringList transport{QStringLiteral("BtPlay"), QStringLiteral("BtStop"),
                                    QStringLiteral("BtFade"), QStringLiteral("BtTalk")};
        const auto enabled = [w](const QString& name) { return w->findChild<QWidget*>(name)->isEnabled(); };
        for (const QString& b : transport)
            QVERIFY2(!enabled(b), qPrintable(b));
        QVERIFY(!w->findChild<SliderBar*>(QStringLiteral("CueBar"))->isEnabled());
        std::unique_ptr<QMenu> menu(w->openContextMenu(2, {}, false));
        QVERIFY(menu);
        QVERIFY(!menu->actions()[0]->isEnabled()); // Reproducir
        QVERIFY(menu->actions()[2]->isEnabled());  // the cue: always
        QVERIFY(menu->actions()[3]->isEnabled());  // Eliminar: a coming row, in automatic operation too
        menu.reset(w->openContextMenu(1, {}, false));
        QVERIFY(!menu->actions()[3]->isEnabled()); // not the row on air
        int rows = w->player().list().count();
        w->list()->setCurrentIndex(w->list()->model()->index(0, 0));
        QTest::keyClick(w->list(), Qt::Key_Delete);
        QCOMPARE(w->player().list().count(), rows); // the row on air stays
        w->list()->setCurrentIndex(w->list()->model()->index(2, 0));
        QTest::keyClick(w->list(), Qt::Key_Delete);
        QCOMPARE(w->player().list().count(), --rows);
        QVERIFY(w->dropRow(2, 0));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lbTotAudio"))->text(),
                 QStringLiteral("Total de audios: %1").arg(rows));

        w->findChild<ModeSwitch*>()->click();
        QVERIFY(w->player().ManualMode());
        for (const QString& b : transport)
            QVERIFY2(enabled(b), qPrintable(b));
        QVERIFY(w->findChild<SliderBar*>(QStringLiteral("CueBar"))->isEnabled());
        menu.reset(w->openContextMenu(2, {}, false));
        QVERIFY(menu->actions()[0]->isEnabled());
        QVERIFY(menu->actions()[3]->isEnabled());
        menu.reset();
        w->list()->setCurrentIndex(w->list()->model()->index(2, 0));
        const quint64 third = w->player().list().row(3).uid;
        QTest::keyClick(w->list(), Qt::Key_Delete);
        QCOMPARE(w->player().list().count(), rows - 1);
        QCOMPARE(w->player().list().indexOf(third), 0);
        // The Play button reaches the player: the selected row goes on air.
        w->list()->setCurrentIndex(w->list()->model()->index(3, 0));
        const quint64 chosen = w->player().list().row(4).uid;
        w->findChild<QToolButton*>(QStringLiteral("BtPlay"))->click();
        QCOMPARE(w->player().onAirRow(), w->player().list().indexOf(chosen));

        // A user without the permission cannot switch.
        Studio other;
        QVERIFY(!other.music(false)->findChild<ModeSwitch*>()->isEnabled());
    }

    // The library database away: a line in the window, said once, no message box; the air goes
    // on; the line goes when the database answers again.
    void aDatabaseThatDoesNotAnswerIsALine()
    {
        Studio st;
        MusicWindow* w = st.music();
        MusicPlayout& p = w->player();
        auto* line = w->findChild<QLabel*>(QStringLiteral("lbDbNotice"));
        QVERIFY(line && !line->isVisible());
        QSignalSpy said(&p.builder(), &BreakBuilder::databaseProblemChanged);
        const QString db = st.t.file(QStringLiteral("data/kelvaro.db"));
        QVERIFY(QFile::rename(db, db + QStringLiteral(".away")));
        p.builder().SetRandom();
        p.builder().SetRandom();
        QCOMPARE(said.size(), 1);
        QVERIFY(line->isVisible());
        QVERIFY2(line->text().contains(QStringLiteral("kelvaro.db")), qPrintable(line->text()));
        QVERIFY(!openMessage(w));
        QVERIFY(st.s->onAir->Aire2OnAir);
        st.advance(3000);
        QVERIFY(st.s->onAir->Aire2OnAir);
        if (qEnvironmentVariableIsSet("KELVARO_SHOTS"))
            w->grab().save(qEnvironmentVariable("KELVARO_SHOTS") + QStringLiteral("/music-db-away.png"));
        QVERIFY(QFile::rename(db + QStringLiteral(".away"), db));
        p.builder().SetRandom();
        QCOMPARE(said.size(), 2);
        QVERIFY(!line->isVisible());
    }

    void aMissingServerFolderLeavesOnlyTheMeters()
    {
        Studio st;
        QVERIFY(QDir(st.m.folder()).rename(st.m.folder(), st.m.folder() + QStringLiteral("-gone")));
        MusicWindow* w = st.music();
        QMessageBox* box = openMessage(w);
        QVERIFY(box);
        QVERIFY(box->text().startsWith(QStringLiteral("No se encontro el servidor:\nSrv-01\n")));
        for (const char* name : {"BtPlay", "BtStop", "BtFade", "BtTalk", "BtFmts", "lstMusik", "CueBar"})
            QVERIFY2(!w->findChild<QWidget*>(QLatin1String(name))->isEnabled(), name);
        QVERIFY(!w->findChild<ModeSwitch*>()->isEnabled());
        QVERIFY(w->findChild<QWidget*>(QStringLiteral("VuLeft"))->isEnabled());
        QVERIFY(!st.s->onAir->Aire2OnAir);
        box->close();
        QVERIFY(w->close()); // it can be closed
    }

    void propertySheetOpensForASongRow()
    {
        Studio st;
        MusicWindow* w = st.music();
        MusicList& list = w->player().list();
        int song = 0;
        for (int r = 1; r <= list.count() && !song; ++r)
            if (list.row(r).kind == MusicRowKind::Song)
                song = r;
        QVERIFY(song > 0);
        std::unique_ptr<QMenu> menu(w->openContextMenu(song, {}, false));
        QAction* sheet = menu->actions().last();
        QVERIFY(sheet->isEnabled());
        sheet->trigger();
        QWidget* opened = nullptr;
        for (QWidget* top : QApplication::allWidgets())
            if (top->objectName() == QLatin1String("frmPropMusik") && top->isVisible())
                opened = top;
        QVERIFY(opened);
        const QString artist = list.row(song).Artista;
        QCOMPARE(opened->findChild<QLineEdit*>(QStringLiteral("txtArtista"))->text(), artist);
        delete opened;
    }

    void timeRowHasNoMenuAndATitleOnlyBalloon()
    {
        Studio st;
        MusicWindow* w = st.music();
        MusicRow time;
        time.kind = MusicRowKind::Time;
        time.Artista = QStringLiteral("Hora Exacta");
        time.RowTag = RowTag::kTimeTag;
        w->player().list().insert(3, time);
        QVERIFY(!w->openContextMenu(3, {}, false));
        w->hoverRow(3);
        QVERIFY(w->quickInfo()->tipWindow()->isVisible());
        QCOMPARE(w->quickInfo()->Title(), QStringLiteral("Informacion Rapida"));
        QVERIFY(w->quickInfo()->TipText().isEmpty());
        w->hoverRow(2);
        QVERIFY(w->quickInfo()->TipText().contains(w->player().list().row(2).Artista));
        QVERIFY(w->quickInfo()->TipText().contains(QStringLiteral("No hay audio asignado")));
        w->hoverRow(0);
        QVERIFY(!w->quickInfo()->tipWindow()->isVisible());
    }

    void dropsFromOtherWindows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("added");
        QTest::newRow("song") << "song" << true;
        QTest::newRow("jingle") << "jingle" << true;
        QTest::newRow("commercial") << "commercial" << false;
        QTest::newRow("not a tag") << "bad" << false;
        QTest::newRow("unknown id") << "unknown" << false;
    }
    void dropsFromOtherWindows()
    {
        QFETCH(QString, kind);
        QFETCH(bool, added);
        Studio st;
        MusicWindow* w = st.music();
        MusicList& list = w->player().list();
        const int rows = list.count();
        const MusicRow third = list.row(3);
        const QString tag = kind == QLatin1String("song")         ? tagOf(st.pop, st.songs[0])
                            : kind == QLatin1String("jingle")     ? tagOf(st.jingles, st.jingle)
                            : kind == QLatin1String("commercial") ? tagOf(st.spots, st.spotA)
                            : kind == QLatin1String("unknown") ? tagOf(st.pop, QStringLiteral("M-FFFFFFFF"))
                                                               : QStringLiteral("Srv-01 Pop song");
        QCOMPARE(w->dropTag(tag, QStringLiteral("Dropped"), 3), added);
        QCOMPARE(list.count(), rows + (added ? 1 : 0));
        if (!added)
            return;
        const QTime salida =
            QTime::fromString(third.Salida, QStringLiteral("hh:mm")).addSecs(third.tag().seconds());
        QCOMPARE(list.row(4).Salida, salida.toString(QStringLiteral("hh:mm")));
        QVERIFY(list.row(4).RowTag.startsWith(tag + QLatin1Char('^')));
        QCOMPARE(list.row(4).Tema == QLatin1String("Jingles"), kind == QLatin1String("jingle"));
    }

    void draggingRowsInManualOperation()
    {
        Studio st;
        MusicWindow* w = st.music();
        MusicList& list = w->player().list();
        w->player().setManualMode(true);
        const int rows = list.count();
        const quint64 second = list.row(2).uid;
        QVERIFY(!w->dropRow(2, 2)); // onto itself
        QCOMPARE(list.indexOf(second), 2);
        QVERIFY(w->dropRow(2, 0)); // below the last row
        QCOMPARE(list.indexOf(second), rows);
        QVERIFY(w->dropRow(rows, 3)); // onto row 3: takes its place
        QCOMPARE(list.indexOf(second), 3);
        QCOMPARE(w->list()->model()->index(2, 0).data().toString(), list.row(3).Artista);
    }

    void closingAsksWhileOnAir()
    {
        Studio st;
        MusicWindow* w = st.music();
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QMessageBox* ask = openMessage(w);
        QVERIFY(ask);
        ask->button(QMessageBox::No)->click();
        QVERIFY(w->isVisible());
        QVERIFY(st.s->onAir->Aire2OnAir);

        // After Stop it closes without a question.
        w->player().setManualMode(true);
        w->findChild<QToolButton*>(QStringLiteral("BtStop"))->click();
        st.advance(1200);
        QVERIFY(!st.s->onAir->Aire2OnAir);
        QVERIFY(w->close());
        QVERIFY(!st.s->onAir->desk().music());

        // Yes: the music ramps down, then the window closes and the log is written.
        Studio again;
        MusicWindow* v = again.music();
        again.advance(3000);
        v->close();
        openMessage(v)->button(QMessageBox::Yes)->click();
        QVERIFY(v->isVisible()); // still ramping down
        again.advance(1200);
        QTRY_VERIFY(!v->isVisible());
        QVERIFY(!again.s->onAir->Aire2OnAir);
        QVERIFY(!again.s->onAir->desk().music());
        const QStringList log =
            ActivityLog(again.s->station->folder()).readLines(QStringLiteral("ana"), kStart.date());
        QVERIFY2(!log.isEmpty(), "the music log was written");
    }

    // No pre-listen output chosen, or the default one (the air's): the cue says so and plays
    // nothing. (The settings keep the list's position + 1: 1 is "Default output".)
    void cueWithoutAnOutputSaysSo_data()
    {
        QTest::addColumn<int>("cueDevice");
        QTest::newRow("none") << 0;
        QTest::newRow("the default output") << 1;
        QTest::newRow("an output that is not there") << 9;
    }
    void cueWithoutAnOutputSaysSo()
    {
        QFETCH(int, cueDevice);
        Studio st(cueDevice);
        MusicWindow* w = st.music();
        w->cueRow(2);
        CueWindow* cue = w->cueWindow();
        QVERIFY(cue);
        QMessageBox* box = openMessage(cue);
        QVERIFY(box);
        QVERIFY(box->text().contains(QStringLiteral("segundo dispositivo")));
        QVERIFY(!cue->findChild<QWidget*>(QStringLiteral("cmdPlay"))->isEnabled());
        QVERIFY(!cue->slider()->isEnabled());
        cue->play();
        QVERIFY(!cue->player().isPlaying());
        cue->close();
    }

    void theCuePlaysOnItsOwnOutput()
    {
        Studio st(3); // the list's third entry: "Null output 2"
        MusicWindow* w = st.music();
        st.advance(2000);
        w->cueRow(2);
        CueWindow* cue = w->cueWindow();
        QVERIFY(!openMessage(cue));
        QVERIFY(cue->player().player().engine());
        QVERIFY(cue->player().player().engine() != w->player().player()->engine());
        QVERIFY(cue->findChild<QLabel*>(QStringLiteral("lbName"))
                    ->text()
                    .contains(w->player().list().row(2).Artista));
        cue->play();
        QVERIFY(cue->player().isPlaying());
        const qint64 air = w->player().player()->PositionBytes();
        Q_EMIT cue->slider()->CambioPosicion(500);
        QCOMPARE(cue->player().player().PositionBytes(), qint64(50000));
        QCOMPARE(w->player().player()->PositionBytes(), air);
        cue->close();
        QVERIFY(!cue->player().isPlaying());
    }

    void quickPlaySlots()
    {
        Studio st;
        auto* q = st.keep(new QuickPlayWindow(*st.s->station, st.s->onAir->desk().quickPlay()));
        QCOMPARE(q->choices()->count(), 5); // "...volver" and four effects
        QCOMPARE(q->choices()->item(0)->text(), QStringLiteral("...volver"));
        // An empty slot offers the list; choosing fills the slot.
        q->slot(6)->click();
        QVERIFY(q->choices()->isVisible());
        q->choose(1);
        QCOMPARE(q->slot(6)->text(), QStringLiteral("Fx 1"));
        q->quickPlay().setCurrent(2);
        q->choose(2);
        QCOMPARE(q->slot(2)->text(), QStringLiteral("Fx 2"));
        // Right-clicking slot 3 and choosing play plays slot 3, whatever was clicked before.
        q->slot(6)->click();
        QVERIFY(q->quickPlay().playingFile().endsWith(QStringLiteral("Fx 1.wav")));
        // What plays is lit, with the time it has left; Stop ends it.
        QVERIFY(q->stopButton()->isEnabled());
        QVERIFY(q->slot(6)->text().endsWith(QStringLiteral("00:02")));
        q->stopButton()->click();
        QCOMPARE(q->quickPlay().playingSlot(), -1);
        QVERIFY(!q->stopButton()->isEnabled());
        QCOMPARE(q->slot(6)->text(), QStringLiteral("Fx 1"));
        q->slot(6)->click();
        std::unique_ptr<QMenu> menu(q->slotMenu(2, false));
        menu->actions()[0]->trigger();
        QVERIFY(q->quickPlay().playingFile().endsWith(QStringLiteral("Fx 2.wav")));
        // The same slot again starts from the beginning.
        st.engine->advance(44100);
        QVERIFY(q->quickPlay().playing()->CurrentPosition() > 0.5);
        q->slot(2)->click();
        QCOMPARE(q->quickPlay().playing()->CurrentPosition(), 0.0);
        // Slot 7 emptied shows "Slot 7".
        menu.reset(q->slotMenu(6, false));
        menu->actions()[2]->trigger();
        QCOMPARE(q->slot(6)->text(), QStringLiteral("Slot 7"));
        // A file that cannot be played: nothing sounds.
        q->quickPlay().setCurrent(4);
        q->choose(4);
        q->slot(4)->click();
        QVERIFY(!q->quickPlay().playing());
        // The slots are the desk's: a window opened again (the next login) finds them.
        q->close();
        auto* again = st.keep(new QuickPlayWindow(*st.s->station, st.s->onAir->desk().quickPlay()));
        QCOMPARE(again->slot(2)->text(), QStringLiteral("Fx 2"));
    }

    // Logging out closes the on-air windows as views, with no question: the air goes on, and the
    // next user's window takes the player over with its rows and history.
    void theWindowsLeaveTheAirPlaying()
    {
        Studio st;
        MusicWindow* w = st.music();
        CommercialWindow* c = st.commercials();
        MusicPlayout* player = &w->player();
        st.advance(5000);
        const int played = int(player->historyLines().size());
        w->closeLeavingAir();
        c->closeLeavingAir();
        QVERIFY(!w->isVisible() && !c->isVisible());
        QVERIFY(!openMessage(w) && !openMessage(c));
        QVERIFY(st.s->onAir->Aire2OnAir && st.s->onAir->Aire1OnAir);
        QVERIFY(player->sounding());
        st.advance(20000);
        auto* again = st.keep(new MusicWindow(*st.s->station, *st.s->onAir, QStringLiteral("bob"), true));
        QCOMPARE(&again->player(), player);
        QVERIFY(again->player().historyLines().size() > played);
        QCOMPARE(again->list()->model()->rowCount(), player->list().count());
        QCOMPARE(again->artistLabel()->toolTip(), player->nowPlaying().artist);
    }

    // A song ending in manual operation: the alarm shows at once, in the list's window; back in
    // automatic operation the next row goes on air and the alarm goes.
    void theDeadAirAlarmShowsAtOnce()
    {
        Studio st;
        MusicWindow* w = st.music();
        w->player().setManualMode(true);
        QVERIFY(w->deadAirLabel()->isHidden());
        st.advance(10200); // the song ends, nothing follows by itself
        QVERIFY(!w->deadAirLabel()->isHidden());
        QCOMPARE(w->artistLabel()->toolTip(), st.s->station->texts()(OwnText::DeadAirAlarm));
        w->findChild<ModeSwitch*>()->click();
        QVERIFY(w->deadAirLabel()->isHidden());
        QVERIFY(w->player().sounding());
    }

    // The balloon over the list says something or does not show: entering the list off a row
    // shows nothing.
    void noEmptyBalloon()
    {
        Studio st;
        MusicWindow* w = st.music();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(w->list()->viewport(), &enter);
        QTest::qWait(w->quickInfo()->DelayTime + 200);
        QVERIFY(!w->quickInfo()->tipWindow() || !w->quickInfo()->tipWindow()->isVisible());
        w->hoverRow(2);
        QVERIFY(w->quickInfo()->tipWindow()->isVisible());
        QVERIFY(!w->quickInfo()->TipText().isEmpty());
    }

    // The schedule loaded is the one checked in the schedule menu, whatever its kind.
    void theLoadedScheduleIsChecked()
    {
        Studio st;
        saveSchedule(StationFolder(st.t.root()).scheduleFile(QStringLiteral("lvWork")),
                     {{QStringLiteral("Spot B&"), QStringLiteral("11:00")}});
        st.s->station->settings.CommercialScheduleType = 1;
        st.s->station->settings.WeekdaySchedule = QStringLiteral("lvWork  ");
        CommercialWindow* c = st.commercials();
        QCOMPARE(c->player()->scheduleName(), QStringLiteral("lvWork"));
        std::unique_ptr<QMenu> menu(c->scheduleMenu(false));
        QStringList checked;
        for (QAction* a : menu->actions())
            if (a->isChecked())
                checked << a->text();
        QCOMPARE(checked, QStringList{QStringLiteral("lvWork")});
    }

    void mixerDecks()
    {
        Studio st;
        auto* mixer = st.keep(new MixerWindow(*st.s->station, *st.s->onAir));
        // Deck B with the music off air changes nothing.
        QVERIFY(!mixer->deckB().deck.available());
        QVERIFY(!mixer->deckB().volume->isEnabled());
        mixer->deckB().deck.volumeScrolled(-40);
        mixer->deckB().deck.panScrolled(30);

        MusicWindow* w = st.music();
        audio::QDX* music = w->player().player();
        QCOMPARE(music->Volume(), 100);
        QCOMPARE(music->Pan(), 0);
        mixer->tick();
        QVERIFY(mixer->deckB().volume->isEnabled());
        mixer->deckB().volume->setValue(60); // the slider shows the volume, full at the top
        QCOMPARE(music->Volume(), 60);
        mixer->deckB().mute->click();
        QCOMPARE(music->Volume(), 0);
        mixer->deckB().volume->blockSignals(true);
        mixer->deckB().volume->setValue(80);
        mixer->deckB().volume->blockSignals(false);
        mixer->deckB().mute->click();
        QCOMPARE(music->Volume(), 80); // the slider's volume, not the one before muting
        st.advance(200);
        mixer->tick();
        QVERIFY(mixer->deckB().left->value() > 0);

        // Deck A: the centre button puts the balance in the middle.
        CommercialWindow* c = st.commercials();
        QVERIFY(c->player());
        mixer->tick();
        QVERIFY(mixer->deckA().deck.available());
        mixer->deckA().deck.panScrolled(-70);
        QCOMPARE(c->player()->player().Pan(), -70);
        mixer->deckA().pan->setValue(-70);
        mixer->deckA().centre->click();
        QCOMPARE(mixer->deckA().pan->value(), 0);
        QCOMPARE(c->player()->player().Pan(), 0);
    }

    void commercialWindowListAndControls()
    {
        Studio st;
        CommercialWindow* c = st.commercials();
        QListView* list = c->list();
        QCOMPARE(list->model()->rowCount(), 3); // the block and its two spots
        QVERIFY(list->model()->index(0, 0).data().toString().contains(QStringLiteral("10:05")));
        QCOMPARE(list->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(218, 203, 159));
        QVERIFY(list->model()->index(1, 0).data().toString().contains(QStringLiteral("Spot A")));
        QVERIFY(!c->findChild<QToolButton*>(QStringLiteral("BtPlay"))->isEnabled());
        st.advance(5000);
        QLabel* pauta = c->findChild<QLabel*>(QStringLiteral("lbPauta"));
        QVERIFY(pauta->isVisible());
        QVERIFY(pauta->text().startsWith(QStringLiteral("Pauta en\n")));
        // Manual: the countdown stops; a double click on a commercial plays it, and it is logged.
        c->findChild<ModeSwitch*>()->click();
        QVERIFY(!pauta->isVisible());
        QVERIFY(!c->playRow(1)); // a block row plays nothing
        QVERIFY(c->playRow(2));
        QCOMPARE(c->player()->state(), CommercialPlayout::State::Playing);
        QVERIFY(c->findChild<QLabel*>(QStringLiteral("lbNombre"))->text().contains(QStringLiteral("Spot A")));
        // The schedule menu checks today's schedule.
        std::unique_ptr<QMenu> menu(c->scheduleMenu(false));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QVERIFY(menu->actions()[0]->isChecked());
        // Closing asks while on air; Stop lets it close.
        QVERIFY(!c->close());
        openMessage(c)->button(QMessageBox::No)->click();
        c->findChild<QToolButton*>(QStringLiteral("BtStop"))->click();
        QVERIFY(!st.s->onAir->Aire1OnAir);
        QVERIFY(c->close());
        QVERIFY(!st.s->onAir->desk().commercials());
    }

    void noScheduleShowsText193()
    {
        Studio st;
        QFile::remove(StationFolder(st.t.root()).scheduleFile(dailyScheduleName(kStart.date())));
        CommercialWindow* c = st.commercials();
        auto* stack = c->list()->parentWidget();
        QVERIFY(stack->findChild<QLabel*>(QStringLiteral("lbNoItems"))->isVisible());
        QVERIFY(!c->scheduleMenu(false));
    }

    void aBreakThroughBothWindows()
    {
        Studio st;
        MusicWindow* music = st.music();
        CommercialWindow* c = st.commercials();
        QStringList started;
        connect(&music->player(), &MusicPlayout::rowStarted, this,
                [&started](const AiredItem& i) { started << i.artist; });
        // 10:05:00: the block of 10:05 is due, not before; the music fades out (or ends first).
        st.advance(5 * 60 * 1000 - 500);
        QCOMPARE(c->player()->state(), CommercialPlayout::State::Idle);
        st.advance(600);
        QCOMPARE(c->player()->state(), CommercialPlayout::State::WaitingForMusic);
        const int songsBefore = started.size();
        for (int i = 0; i < 110 && c->player()->state() != CommercialPlayout::State::Playing; ++i)
            st.advance(100);
        QCOMPARE(c->player()->state(), CommercialPlayout::State::Playing);
        const QString onAir = c->findChild<QLabel*>(QStringLiteral("lbNombre"))->text();
        QVERIFY2(onAir.contains(QStringLiteral("Spot")), qPrintable(onAir));
        // The music window shows the spot on air and what is left of the break, no song.
        st.advance(200);
        QVERIFY(music->artistLabel()->toolTip().startsWith(QStringLiteral("Spot")));
        QVERIFY2(music->titleLabel()->toolTip().startsWith(QStringLiteral("Tanda: quedan 00:0")),
                 qPrintable(music->titleLabel()->toolTip()));
        QCOMPARE(music->player().list().onAirUid(), quint64(0));
        QCOMPARE(c->list()->model()->index(1, 0).data(Qt::DecorationRole).isValid(), true);
        // The spots play one after the other, then the music is back.
        st.advance(7000);
        QCOMPARE(c->player()->state(), CommercialPlayout::State::Idle);
        QVERIFY(started.size() > songsBefore);
        QVERIFY(st.s->onAir->Aire2OnAir);
        QVERIFY(music->player().player()->Playing());
        const QStringList log =
            ActivityLog(st.s->station->folder()).readLines(QStringLiteral("ana"), kStart.date());
        QCOMPARE(log.filter(QStringLiteral("Pauta ejecutada")).size(), 2);
        QCOMPARE(music->list()->model()->rowCount(), music->player().list().count());
        // The row on air is marked again, in the on-air colours.
        const int onAirRow = music->player().onAirRow();
        QVERIFY(onAirRow > 0);
        QCOMPARE(
            music->list()->model()->index(onAirRow - 1, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
            QColor(247, 155, 32));
        // What the windows put on air is in the day's as-run file, the spots with their block.
        const std::optional<AsRunFile::Day> day =
            AsRunFile::read(st.s->station->folder().asRunFile(kStart.date()));
        QVERIFY(day);
        QStringList spots;
        bool song = false;
        for (const AsRunItem& i : day->items) {
            if (i.kind == AsRunItem::Kind::Commercial)
                spots << i.artist + QLatin1Char(' ') + i.block;
            song = song || i.kind == AsRunItem::Kind::Song;
        }
        QCOMPARE(spots, QStringList({QStringLiteral("Spot A 10:05"), QStringLiteral("Spot B 10:05")}));
        QVERIFY(song);
    }
};

QTEST_MAIN(TestOnAirWindows)
#include "tst_onairwindows.moc"
