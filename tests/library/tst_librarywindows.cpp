// The library windows' wiring that matters, offscreen: a refused genre keeps its entry, the
// importer reads files into its list and asks before dropping a batch, its picker passes over
// what the library holds unless asked, the browser opens the
// sheet with its list disabled until the sheet closes, and removes by Id.

#include "AudioFiles.h"
#include "TestStation.h"

#include "controls/ui/ClickLabel.h"
#include "library/GenreCatalog.h"
#include "library/ui/BrowserWindow.h"
#include "library/ui/GenreWindow.h"
#include "library/ui/ImportWindow.h"
#include "library/ui/Mp3AddWindow.h"
#include "library/ui/PropertySheetWindow.h"
#include "station/Clock.h"
#include "storage/ActivityLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

using namespace kelvaro;
using namespace kelvaro::ui;
using kelvaro::test::TestStation;

namespace {

// Server code shared by the fixture's server record, its catalogue, both library rows and every
// lookup the tests make, so the windows and the assertions all point at the same server.
const QString kSrv = QStringLiteral("Srv-01");

// A real MP3 of a second (encoded once) with an ID3v1 tag.
QByteArray mp3(const QByteArray& title, const QByteArray& artist)
{
    // The sine is encoded once per process by this static initialiser. If writing it or reading it
    // back fails, sound stays empty and each call returns only the tag. The temporary folder
    // outlives the read because it is declared first and so destroyed last.
    static const QByteArray sound = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mp3"));
        QFile f(path);
        return kelvaro::test::writeSine(path, 44100, 2, 440, 0.25, 1.0, kelvaro::test::SoundFormat::Mp3) &&
                       f.open(QIODevice::ReadOnly)
                   ? f.readAll()
                   : QByteArray();
    }();
    // The ID3v1 tag goes at the end of the file, where tag readers look for it. Its title and
    // artist are what the importer lists and the browser searches and shows.
    return sound + kelvaro::test::id3v1Tag(title, artist, "", "", "", 0, 0);
}

// Builds one server whose folder is "music", a catalogue of Rock then Pop, and two files on disk.
// It also adds two library rows, both in genre M00001, which the tests treat as Rock because Rock
// comes first. Only a.mp3 is both on disk and in the library. Any failure returns nullptr, so the
// calling test fails at its QVERIFY(station).
std::unique_ptr<Station> makeStation(const TestStation& t)
{
    ServerRecord r;
    r.Code = kSrv;
    r.Name = QStringLiteral("Main");
    r.Path = t.file(QStringLiteral("music"));
    t.writeServers({r});
    t.writeCatalogue(kSrv, {{QStringLiteral("Rock"), 0}, {QStringLiteral("Pop"), 0}});
    t.writeFile(QStringLiteral("music/a.mp3"), mp3("Song A", "Band A"));
    t.writeFile(QStringLiteral("music/b.mp3"), mp3("Song B", "Band B"));
    {
        // The database object lives in its own scope, so it is destroyed before t.station() and
        // LoadAll run on the same folder.
        LibraryDb db(StationFolder(t.root()), StationConfig());
        if (!db.create())
            return nullptr;
        NewMusicRow row = kelvaro::test::musicRow(QStringLiteral("M-00000001"), QStringLiteral("M00001"),
                                                  kSrv, QStringLiteral("Band A"));
        row.Nom_Fisico = QStringLiteral("a.mp3");
        if (!LibraryStore(db).insertMusic(row))
            return nullptr;
        NewMusicRow second = kelvaro::test::musicRow(QStringLiteral("M-00000002"), QStringLiteral("M00001"),
                                                     kSrv, QStringLiteral("Band B"));
        second.Nom_Fisico = QStringLiteral("b-live.mp3"); // not on the disk: b.mp3 is not in the library
        // The title gives the second row something for the browser's title search to match ("song
        // b").
        second.Tema = QStringLiteral("Song B");
        if (!LibraryStore(db).insertMusic(second))
            return nullptr;
    }
    auto s = t.station();
    s->LoadAll();
    // Set after LoadAll, so the windows that consult the main server get kSrv whatever the loaded
    // settings held.
    s->settings.MainServerCode = kSrv;
    return s;
}

// Returns the first visible QMessageBox among the top-level widgets, or nullptr when none is
// shown. This lets a test inspect a box the window opened without blocking on it.
QMessageBox* openMessage()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// close() hides the box, so openMessage stops returning it and the loop ends once no visible box
// is left.
void closeMessages()
{
    while (QMessageBox* box = openMessage())
        box->close();
}

void answer(QMessageBox::StandardButton b)
{
    // QVERIFY in a helper returns only from the helper on failure. The calling test goes on and
    // reports its own later failures too.
    QMessageBox* box = openMessage();
    QVERIFY(box);
    box->button(b)->click();
}

// Who uses the windows: nobody with rights, or one with the library's (importer) and genres'.
Actor nobody()
{
    // Both helpers build an Actor from a name and a PermissionFlags: empty flags for "ana", flags
    // parsed from a setting string for "lib". The browser test reads the audit trail under "lib".
    return Actor{QStringLiteral("ana"), PermissionFlags(), {}};
}
Actor librarian()
{
    return Actor{
        QStringLiteral("lib"), PermissionFlags::fromSetting(QStringLiteral("0,0,0,0,0,0,1,1,0")), {}};
}

} // namespace

// Each slot makes its own TestStation and station, so no test sees another's files, rows or open
// windows.
class TestLibraryWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The first click on btNuevo starts an entry and disables the list. A second click with " ROCK
    // " while Rock exists is refused with a message and leaves the entry open. A third click with
    // "Salsa" stores it, re-enables the list and appends it as the third item.
    void refusedGenreKeepsEntry()
    {
        TestStation t;
        auto station = makeStation(t);
        QVERIFY(station);
        // A fixed clock, so whatever the window stamps on a stored genre is the same on every run.
        ManualClock clock(QDateTime(QDate(2007, 12, 25), QTime(14, 5)));
        GenreWindow w(nullptr, station->folder(), station->servers, kSrv, {}, librarian(), clock,
                      station->texts());
        auto* list = w.findChild<QListWidget*>(QStringLiteral("lstGen"));
        auto* nuevo = w.findChild<QPushButton*>(QStringLiteral("btNuevo"));
        auto* name = w.findChild<QLineEdit*>(QStringLiteral("txtNombre"));
        QCOMPARE(list->count(), 2);
        nuevo->click();
        QVERIFY(!list->isEnabled());
        name->setText(QStringLiteral(" ROCK "));
        nuevo->click();
        // QTRY_VERIFY keeps processing events while it polls, so a message shown after a queued
        // step is still caught.
        QTRY_VERIFY(openMessage());
        closeMessages();
        QCOMPARE(name->text(), QStringLiteral(" ROCK ")); // kept as typed
        QCOMPARE(w.admin().entry(), GenreAdmin::Entry::Creating);
        name->setText(QStringLiteral("Salsa"));
        nuevo->click();
        QVERIFY(list->isEnabled());
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(2)->text(), QStringLiteral("Salsa"));
    }

    // Reads three names into the first genre (Rock). Two files exist and are listed, and a.mp3
    // gets a tooltip because the library already holds it. The missing gone.mp3 is reported in a
    // message. Declining the close question keeps both entries.
    void importerReadsAndAsksBeforeDropping()
    {
        TestStation t;
        auto station = makeStation(t);
        QVERIFY(station);
        ImportWindow w(*station);
        auto* genres = w.findChild<QListWidget*>(QStringLiteral("lstGeneros"));
        QCOMPARE(genres->count(), 2);
        genres->setCurrentRow(0);
        QSignalSpy added(&w, &ImportWindow::filesAdded);
        // The names are bare file names; only a.mp3 and b.mp3 exist in the server's music folder.
        w.addFiles({QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("gone.mp3")}, true);
        // Reading is awaited through the filesAdded signal, with a ten-second limit.
        QVERIFY(added.wait(10000));
        QTreeWidget* list = w.shownList();
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("Band B"));
        QVERIFY(!list->topLevelItem(0)->toolTip(0).isEmpty()); // a.mp3 is in Rock already
        QVERIFY(openMessage());                                // gone.mp3 was skipped
        closeMessages();

        // Starts true, so the check after "No" passes only if the callback was called with false.
        bool closed = true;
        w.closeThen([&closed](bool c) { closed = c; });
        QMessageBox* ask = openMessage();
        QVERIFY(ask);
        ask->button(QMessageBox::No)->click();
        QVERIFY(!closed);
        // Two entries remain in the batch after "No", the same two that were listed.
        QCOMPARE(w.session().batch().count(), 2);
    }

    // The picker marks the files the library holds and passes them over unless asked for again.
    void pickerPassesOverWhatIsIn()
    {
        TestStation t;
        auto station = makeStation(t);
        QVERIFY(station);
        ImportWindow w(*station);
        // With Pop current, a.mp3 still counts as held because the library check does not depend
        // on the chosen genre.
        w.findChild<QListWidget*>(QStringLiteral("lstGeneros"))->setCurrentRow(1); // Pop: a.mp3 is in Rock
        Mp3AddWindow* picker = w.openPicker();
        QVERIFY(picker);
        QListWidget* files = picker->files();
        // Both files in the server folder are listed. Qt::UserRole is true, with a tooltip, only
        // for a.mp3, the one the library holds, and addAgain is shown.
        QCOMPARE(files->count(), 2);
        QCOMPARE(files->item(0)->text(), QStringLiteral("a.mp3"));
        QVERIFY(files->item(0)->data(Qt::UserRole).toBool());
        QVERIFY(!files->item(0)->toolTip().isEmpty());
        QVERIFY(!files->item(1)->data(Qt::UserRole).toBool());
        QVERIFY(!picker->addAgain()->isHidden());

        // Both files are selected, but with addAgain unchecked only b.mp3 (Band B) is added, and a
        // message is shown about the file passed over.
        files->selectAll();
        QSignalSpy added(&w, &ImportWindow::filesAdded);
        // Emitting the label's released signal triggers the add just as a click on the label
        // would.
        Q_EMIT picker->findChild<ClickLabel*>(QStringLiteral("lbAdd"))->released();
        QVERIFY(added.wait(10000));
        QCOMPARE(w.shownList()->topLevelItemCount(), 1);
        QCOMPARE(w.shownList()->topLevelItem(0)->text(0), QStringLiteral("Band B"));
        QMessageBox* told = openMessage();
        QVERIFY(told && told->text().contains(QLatin1String("1")));
        closeMessages();

        // A fresh picker. With addAgain checked, the held a.mp3 is added too and lands after Band
        // B as row 1.
        picker = w.openPicker();
        picker->files()->item(0)->setSelected(true);
        picker->addAgain()->setChecked(true);
        Q_EMIT picker->findChild<ClickLabel*>(QStringLiteral("lbAdd"))->released();
        QVERIFY(added.wait(10000));
        QCOMPARE(w.shownList()->topLevelItemCount(), 2);
        QCOMPARE(w.shownList()->topLevelItem(1)->text(0), QStringLiteral("Band A"));
        closeMessages();
    }

    // The new audios go into the library in memory; one that lacks their genre is loaded afresh.
    void importerSavesIntoLibrary_data()
    {
        QTest::addColumn<bool>("genreInMemory");
        QTest::newRow("added in place") << true;
        QTest::newRow("loaded afresh") << false;
    }

    void importerSavesIntoLibrary()
    {
        // The "loaded afresh" row replaces Biblio with an empty clsBiblio, so the target genre is
        // not in memory when saving.
        QFETCH(bool, genreInMemory);
        TestStation t;
        auto station = makeStation(t);
        QVERIFY(station);
        if (!genreInMemory)
            station->Biblio = std::make_unique<clsBiblio>();
        auto* w = new ImportWindow(*station);
        w->setActor(librarian());
        // Row 1 is Pop, so b.mp3 is saved into genre M00002.
        w->findChild<QListWidget*>(QStringLiteral("lstGeneros"))->setCurrentRow(1);
        QSignalSpy added(w, &ImportWindow::filesAdded);
        w->addFiles({QStringLiteral("b.mp3")}, true);
        QVERIFY(added.wait(10000));
        // Captured after reading and before saveAll, so the pointer and revision comparisons
        // measure only what the save did.
        const clsBiblio* before = station->Biblio.get();
        const quint64 revision = before->revision();
        QSignalSpy saved(w, &ImportWindow::saved);
        w->saveAll();
        QVERIFY(saved.wait(10000));
        // The pointer is unchanged when the genre was in memory, where the audio is added in place
        // and the revision moves. It is a new object when the library had to be loaded afresh.
        QCOMPARE(station->Biblio.get() == before, genreInMemory);
        if (genreInMemory)
            QVERIFY(station->Biblio->revision() != revision);
        // Either way Pop (M00002) ends with the one new audio, and Rock (M00001) keeps the
        // fixture's two rows.
        QCOMPARE(station->Biblio->Item(kSrv)->GensInSrv.Item(QStringLiteral("M00002"))->AudiosInGen.Count(),
                 1);
        QCOMPARE(station->Biblio->Item(kSrv)->GensInSrv.Item(QStringLiteral("M00001"))->AudiosInGen.Count(),
                 2);
        closeMessages();
        delete w;
    }

    // Opening the sheet for row 0 (Band A) disables the list until the sheet closes. Removing row
    // 0 then drops it from the model, from the in-memory genre and from the database (2 to 1
    // each), and writes one "audio.remove" line to lib's log for today.
    void browserSheetAndRemoval()
    {
        TestStation t;
        auto station = makeStation(t);
        QVERIFY(station);
        BrowserWindow w(*station, nullptr, librarian());
        QTreeView* list = w.list();
        QCOMPARE(w.model().rowCount(), 2);
        w.selectRow(0);
        QWidget* sheet = w.openSheet();
        QVERIFY(sheet);
        QVERIFY(!list->isEnabled());
        QCOMPARE(sheet->findChild<QLineEdit*>(QStringLiteral("txtArtista"))->text(),
                 QStringLiteral("Band A"));
        sheet->close();
        // QTRY_VERIFY because the list is re-enabled after the close is processed, not during
        // close().
        QTRY_VERIFY(list->isEnabled());

        QVERIFY(w.removeRow(0));
        QCOMPARE(w.model().rowCount(), 1);
        QCOMPARE(station->Biblio->Item(kSrv)->GensInSrv.Item(QStringLiteral("M00001"))->AudiosInGen.Count(),
                 1);
        LibraryDb db(station->folder(), station->config());
        QVERIFY(db.open());
        QCOMPARE(LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), kSrv)->size(), 1);
        // The removal is in the audit trail, with what the audio was.
        const QStringList trail =
            ActivityLog(station->folder()).readLines(QStringLiteral("lib"), QDate::currentDate());
        QCOMPARE(trail.filter(QStringLiteral("audio.remove")).size(), 1);
        QVERIFY(trail.first().contains(QStringLiteral("Band A")));
    }

    // A user without the library's permission removes nothing and edits nothing, and neither is
    // offered: the browser has no remove link, the sheet no edit button, the genre window no
    // new genre; the core refuses what the window would not offer.
    void noRightsInTheLibraryWindows()
    {
        TestStation t;
        auto station = makeStation(t);
        QVERIFY(station);
        // Without rights the remove link is hidden, and a direct removeRow still refuses and
        // leaves both rows. Any message it shows is closed before the checks go on.
        BrowserWindow w(*station, nullptr, nobody());
        QVERIFY(w.removeLink()->isHidden());
        QVERIFY(!w.removeRow(0));
        closeMessages();
        QCOMPARE(w.model().rowCount(), 2);
        w.selectRow(0);
        auto* sheet = qobject_cast<PropertySheetWindow*>(w.openSheet());
        QVERIFY(sheet);
        QVERIFY(sheet->editButton()->isHidden());
        QVERIFY(sheet->searchLink()->isHidden());
        LibraryDb db(station->folder(), station->config());
        QVERIFY(db.open());
        // Opens the sheet's core directly, without the window, to show that saving is refused
        // there too and not only hidden in the UI.
        std::optional<AudioSheet> core =
            AudioSheet::open(*station->Biblio, station->folder(),
                             AudioRef{kSrv, QStringLiteral("M00001"), QStringLiteral("M-00000001")}, &db, {});
        QVERIFY(core);
        // Only the artist changes ("Other"); title and album are copied from the core so nothing
        // else differs.
        SheetEdits e{QStringLiteral("Other"), core->title(), core->album(), 0, 0, {}};
        const SheetSaveResult r = core->save(
            e, db, *station->Biblio, nobody().libraryEditor(station->folder(), QDateTime::currentDateTime()));
        QVERIFY(r.notAllowed && !r.rowWritten);
        // The stored artist is still "Band A", so the refused save wrote nothing.
        QCOMPARE(LibraryStore(db)
                     .selectMusicOfGenre(QStringLiteral("M00001"), kSrv)
                     ->first()
                     .Artista.value_or(QString()),
                 QStringLiteral("Band A"));
        sheet->close();

        ManualClock clock(QDateTime(QDate(2007, 12, 25), QTime(14, 5)));
        GenreWindow genres(nullptr, station->folder(), station->servers, kSrv, {}, nobody(), clock,
                           station->texts());
        // The new-genre button is disabled for nobody, yet startNew() still succeeds. The refusal
        // comes at store(), which returns NotAllowed.
        QVERIFY(!genres.findChild<QPushButton*>(QStringLiteral("btNuevo"))->isEnabled());
        QVERIFY(genres.admin().startNew());
        QCOMPARE(genres.admin()
                     .store({QStringLiteral("Salsa"), {}, 0},
                            nobody().libraryEditor(station->folder(), clock.now()))
                     .kind,
                 GenreStoreResult::Kind::NotAllowed);
    }

    // Columns sort by a click; a search finds the next match each time, and says when there is
    // none; "Editar" opens the sheet.
    void browserSortsFindsAndEdits()
    {
        TestStation t;
        auto station = makeStation(t);
        QVERIFY(station);
        BrowserWindow w(*station, nullptr, librarian());
        // Sorting column 0 in descending order puts Band B first, so later searches run in that
        // sorted order.
        w.sortBy(0, Qt::DescendingOrder);
        QCOMPARE(w.list()->model()->index(0, 0).data().toString(), QStringLiteral("Band B"));
        QVERIFY(w.search(QStringLiteral("band")));
        QCOMPARE(w.currentRow(), 1); // Band B, first in the list as sorted
        QVERIFY(w.search(QStringLiteral("band")));
        QCOMPARE(w.currentRow(), 0); // the next one
        QVERIFY(w.search(QStringLiteral("song b")));
        QCOMPARE(w.currentRow(), 1); // by title too
        // A search with no match returns false and puts the NotFound text, filled with the query,
        // into the search label.
        QVERIFY(!w.search(QStringLiteral("zz top")));
        QCOMPARE(w.searchLabel()->text(), station->texts()(OwnText::NotFound).arg(QStringLiteral("zz top")));
        // Calling the signal function emits it as a click on the edit link would. Opening the
        // sheet is then seen through the disabled list.
        w.editLink()->released();
        QTRY_VERIFY(!w.list()->isEnabled()); // the sheet is open
    }

    // Leaving the sheet with typed edits asks; "No" closes without writing anything.
    void sheetAsksBeforeDroppingEdits()
    {
        TestStation t;
        auto station = makeStation(t);
        QVERIFY(station);
        BrowserWindow w(*station, nullptr, librarian());
        w.selectRow(0);
        auto* sheet = qobject_cast<PropertySheetWindow*>(w.openSheet());
        QVERIFY(sheet);
        // A QPointer becomes null when the sheet is deleted. It is still alive after reject()
        // because the question blocks the close, and it is gone after "No".
        QPointer<PropertySheetWindow> alive(sheet);
        sheet->toggleEdit();
        sheet->findChild<QLineEdit*>(QStringLiteral("txtArtista"))->setText(QStringLiteral("Typed"));
        sheet->reject();
        QVERIFY(alive);
        answer(QMessageBox::No);
        QTRY_VERIFY(!alive);
        LibraryDb db(station->folder(), station->config());
        QVERIFY(db.open());
        const auto rows = LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), kSrv);
        QVERIFY(rows);
        // No stored row in Rock carries "Typed", so closing with "No" wrote nothing.
        for (const StoredMusic& m : *rows)
            QVERIFY(m.Artista.value_or(QString()) != QStringLiteral("Typed"));
    }

    // An empty genre can be removed; one with audios cannot (and says how many); the genres after
    // a removed one keep their codes.
    void emptyGenreRemoved()
    {
        TestStation t;
        auto station = makeStation(t);
        QVERIFY(station);
        // The catalogue is rewritten after the station is made, so the codes run Rock M00001, Typo
        // M00002, Pop M00003. Both library rows stay in M00001.
        t.writeCatalogue(
            kSrv, {{QStringLiteral("Rock"), 0}, {QStringLiteral("Typo"), 0}, {QStringLiteral("Pop"), 0}});
        // The window takes ownership of the open database through the unique_ptr.
        auto db = std::make_unique<LibraryDb>(station->folder(), station->config());
        QVERIFY(db->open());
        ManualClock clock(QDateTime(QDate(2007, 12, 25), QTime(14, 5)));
        GenreWindow w(std::move(db), station->folder(), station->servers, kSrv, {}, librarian(), clock,
                      station->texts());
        auto* list = w.findChild<QListWidget*>(QStringLiteral("lstGen"));
        // Rock is selected. Removing it is refused, and the message carries 2, the audio count of
        // M00001.
        list->setCurrentRow(0);
        w.askRemove();
        answer(QMessageBox::Yes);
        QTRY_VERIFY(openMessage()); // Rock has audios
        QVERIFY(openMessage()->text().contains(QLatin1Char('2')));
        closeMessages();
        // Typo (row 1) has no audios, so its remove button is enabled and the removal goes
        // through.
        list->setCurrentRow(1);
        QVERIFY(w.removeButton()->isEnabled());
        w.askRemove();
        answer(QMessageBox::Yes);
        QTRY_COMPARE(list->count(), 2);
        clGeneros reread;
        reread.CargarGeneros(station->folder().catalogueFile(kSrv));
        QCOMPARE(reread.Total(), 2);
        // After Typo is removed, Pop keeps code M00003 and is not renumbered to M00002.
        QVERIFY(reread.Item(QStringLiteral("M00003")));
        QCOMPARE(reread.Item(QStringLiteral("M00003"))->sNombre, QStringLiteral("Pop"));
    }
};

// QTEST_MAIN creates the QApplication that the windows and message boxes need.
QTEST_MAIN(TestLibraryWindows)
#include "library/LibraryStore.h"
#include "tst_librarywindows.moc"
