// An administrator's hour on a new station, driven through the core as the windows drive it:
// every change and every failed login is in the audit log, in the order it happened, with who
// and what; the log reads the same in either language.
#include "AudioFiles.h"
#include "TestStation.h"

#include "library/AudioSheet.h"
#include "library/GenreAdmin.h"
#include "library/ImportBatch.h"
#include "library/ImportFiles.h"
#include "library/ImportJobs.h"
#include "options/OptionControls.h"
#include "options/OptionsSession.h"
#include "station/Clock.h"
#include "storage/AuditLog.h"
#include "users/Audit.h"
#include "users/LoginService.h"
#include "users/UserAdmin.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {
// The one server's code, used for its record, its catalogue, the music row and the main server
// setting.
const QString kSrv = QStringLiteral("Srv-01");

// A real MP3 (a quiet second of sine, encoded once: the sheet writes tags only into audio it
// recognises) with an ID3v1 tag.
QByteArray mp3(const QByteArray& title, const QByteArray& artist)
{
    // Encoded once per process and reused by each call; if writing or reading fails, the sound is
    // empty and only the tag is returned.
    static const QByteArray sound = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mp3"));
        QFile f(path);
        return test::writeSine(path, 44100, 2, 440, 0.25, 1.0, test::SoundFormat::Mp3) &&
                       f.open(QIODevice::ReadOnly)
                   ? f.readAll()
                   : QByteArray();
    }();
    return sound + test::id3v1Tag(title, artist, "", "", "", 0, 0);
}
} // namespace

class TestAdminHour : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each step goes through the same core classes the windows use, then the audit log is read
    // back and compared line by line with the expected order.
    void everyChangeIsAudited()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        // Each section is followed by a minute on the manual clock, so its audit lines carry later
        // times than the section before.
        const auto later = [&clock] { clock.advanceMs(60 * 1000); };
        auto s = t.station(&clock);
        QVERIFY(s->initialise());
        ServerRecord r;
        r.Code = kSrv;
        r.Name = QStringLiteral("Main");
        r.Path = t.file(QStringLiteral("music"));
        t.writeServers({r});
        t.writeCatalogue(kSrv, {{QStringLiteral("Rock"), 0}, {QStringLiteral("Pop"), 0}});
        t.writeFile(QStringLiteral("music/a.mp3"), mp3("Song A", "Band A"));
        t.writeFile(QStringLiteral("music/new.mp3"), mp3("New", "Band N"));
        {
            // Scoped so this handle's lifetime ends before LoadAll reads the library.
            LibraryDb db(s->folder(), s->config());
            QVERIFY(db.open());
            NewMusicRow row = test::musicRow(QStringLiteral("M-00000001"), QStringLiteral("M00001"), kSrv,
                                             QStringLiteral("Band A"));
            row.Nom_Fisico = QStringLiteral("a.mp3");
            QVERIFY(LibraryStore(db).insertMusic(row));
        }
        QVERIFY(s->LoadAll());
        s->settings.MainServerCode = kSrv;

        // The first login: a wrong password, then the built-in one, which must be replaced.
        LoginService login(*s, QStringLiteral("studio-1"));
        // The failed attempt gives the first audit line, 'login.failed user'.
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("guess1234")),
                 LoginService::Result::WrongCredentials);
        later();
        // The built-in password only leads to NewPasswordNeeded; setFirstPassword finishes the
        // login, which logs the first password and then the login itself.
        QCOMPARE(login.Login(QStringLiteral("user"), QString::fromLatin1(LoginService::kBuiltInPassword)),
                 LoginService::Result::NewPasswordNeeded);
        QCOMPARE(login.setFirstPassword(QStringLiteral("the admin's passphrase"), nullptr),
                 LoginService::Result::LoggedIn);
        // Every later change is made as this actor, which is why each expected line starts with
        // 'user'.
        const Actor admin = login.actor();
        later();

        // Users: one created, given the music player and a password, another created and removed.
        {
            UserAdmin users(s->folder(), s->config(), admin, clock);
            // UserAdmin calls test false on success, hence the negated checks, while GenreAdmin's
            // calls below test true on success.
            QVERIFY(!users.load());
            QVERIFY(
                !users.create(QStringLiteral("dj"), QStringLiteral("dj passphrase"), QStringLiteral("DJ")));
            QVERIFY(!users.setBox(int(Permission::Music), true));
            QVERIFY(!users.save());
            QVERIFY(!users.setPassword(QStringLiteral("dj"), QStringLiteral("another passphrase")));
            QVERIFY(!users.create(QStringLiteral("tmp"), QStringLiteral("tmp passphrase"),
                                  QStringLiteral("Temp")));
            // remove takes a row index, found here by id; the expected log has tmp added and then
            // removed.
            QVERIFY(!users.remove(users.indexOf(QStringLiteral("tmp"))));
        }
        later();

        // Genres: one made, renamed, removed.
        LibraryDb db(s->folder(), s->config());
        QVERIFY(db.open());
        {
            // The first store logs both a free-text line naming Salsa and a genre.add line.
            GenreAdmin genres(s->folder(), s->servers, kSrv, &db);
            QVERIFY(genres.chooseServer(genres.mainServerIndex()));
            QVERIFY(genres.startNew());
            QVERIFY(
                genres.store({QStringLiteral("Salsa"), {}, 0}, admin.libraryEditor(s->folder(), clock.now()))
                    .stored());
            // Renaming needs the genre picked by its current name and an edit started; removing
            // needs the new name picked.
            QVERIFY(genres.pick(genres.names().indexOf(QStringLiteral("Salsa"))));
            QVERIFY(genres.startEdit());
            QVERIFY(genres
                        .store({QStringLiteral("Salsa y son"), {}, 0},
                               admin.libraryEditor(s->folder(), clock.now()))
                        .stored());
            QVERIFY(genres.pick(genres.names().indexOf(QStringLiteral("Salsa y son"))));
            QVERIFY(genres.removePicked(admin.libraryEditor(s->folder(), clock.now())).stored());
        }
        later();

        // The library: an audio's title edited, its cover set and taken away, an import, a removal.
        const AudioRef ref{kSrv, QStringLiteral("M00001"), QStringLiteral("M-00000001")};
        {
            std::optional<AudioSheet> sheet = AudioSheet::open(*s->Biblio, s->folder(), ref, &db, {});
            QVERIFY(sheet);
            // Only the title changes; artist, album, intro and outro are passed back as the sheet
            // read them.
            SheetEdits e{sheet->artist(), QStringLiteral("Song A (live)"),
                         sheet->album(),  sheet->intro(),
                         sheet->outro(),  {}};
            QVERIFY(sheet->save(e, db, *s->Biblio, admin.libraryEditor(s->folder(), clock.now())).ok());
            // The cover is written where coverFileFor places it, through a path relative to the
            // test root, which is what writeFile takes.
            const QString cover = coverFileFor(s->folder(), QStringLiteral("Band A"), QStringLiteral("Live"));
            QVERIFY(QDir().mkpath(QFileInfo(cover).absolutePath()));
            t.writeFile(QDir(t.root()).relativeFilePath(cover), QByteArray("\xFF\xD8\xFF\xE0", 4));
            QVERIFY(sheet->recordCover(cover, s->folder(), db, *s->Biblio,
                                       admin.libraryEditor(s->folder(), clock.now())));
            // An empty path takes the cover away, logged as audio.cover.remove.
            QVERIFY(sheet->recordCover({}, s->folder(), db, *s->Biblio,
                                       admin.libraryEditor(s->folder(), clock.now())));
        }
        {
            ImportBatch batch(s->servers, s->folder());
            QVERIFY(batch.add(
                kSrv, QStringLiteral("M00002"),
                readImportFile(t.file(QStringLiteral("music")), QStringLiteral("new.mp3"), true), nullptr));
            ImportSaver saver(s->folder(), s->config());
            // The saver finishes after start returns and signals done, so the spy waits up to 20 s
            // before the result is read.
            QSignalSpy done(&saver, &ImportSaver::done);
            saver.start(batch.rows(), admin.libraryEditor(s->folder(), clock.now()));
            QVERIFY(done.wait(20000));
            QVERIFY(saver.result().saved);
        }
        // Removes the first audio by its reference, logged as 'audio.remove M-00000001'.
        QVERIFY(removeAudio(db, ref, GenreType::Music, QStringLiteral("Band A - Song A (live)"),
                            admin.libraryEditor(s->folder(), clock.now()), nullptr, nullptr, nullptr));
        later();

        // Options: a setting, a server, the weather city, the language.
        {
            // The expected lines list the language, server, crossfade and weather in an order
            // different from the calls made here.
            OptionsSession options(*s, {}, admin);
            QVERIFY(options.setSpinner(*options::spinner(QStringLiteral("UDCrossF")), 4));
            QVERIFY(
                !options.servers().add({QStringLiteral("Archive"), {}, t.file(QStringLiteral("music")), 0}));
            options.weather().chooseCountry(0);
            options.weather().chooseCity(0);
            options.chooseLanguage(2000);
            // close reports a failure as an optional, whose text is shown if the check fails.
            const std::optional<OptionsFailure> failure = options.close();
            QVERIFY2(!failure, failure ? qPrintable(failure->toString()) : "");
        }
        later();
        // The last expected line, 'salio del sistema', follows this call.
        QVERIFY(login.DoLogin());

        QStringList happened;
        audit::readInOrder(s->folder(), {}, [&](const audit::UserLine& l) {
            // Shown whole in either language: no value left out of its line.
            for (const int language : {1000, 2000})
                [&] {
                    // QVERIFY returns from the function it is in, so it sits in a void lambda run
                    // at once, leaving the outer callback free to return true; a '%' left in the
                    // text in either language would be a value not filled in.
                    QVERIFY2(!audit::shownAction(l.row.action(), Texts(language)).contains(QLatin1Char('%')),
                             qPrintable(l.row.action().toString()));
                }();
            // Parsed actions give event, id and key; for example, 'user.add' with id 'dj' and no
            // key gives 'user user.add dj'. Unparsed text such as ' entro al sistema' is trimmed.
            const std::optional<AuditAction> a = AuditLog::parseAction(l.row.action());
            happened.append(l.user + QLatin1Char(' ') +
                            (a ? a->event + QLatin1Char(' ') + a->value(QStringLiteral("id")) +
                                     a->value(QStringLiteral("key"))
                               : l.row.action().toString().trimmed()));
            return true;
        });
        // Genre and import lines have an empty id and key, so they end in a space.
        const QStringList expected{
            QStringLiteral("user login.failed user"),
            QStringLiteral("user user.password.first "),
            QStringLiteral("user entro al sistema"),
            QStringLiteral("user user.add dj"),
            QStringLiteral("user user.rights dj"),
            QStringLiteral("user user.password dj"),
            QStringLiteral("user user.add tmp"),
            QStringLiteral("user user.remove tmp"),
            QStringLiteral("user Nuevo Genero creado: Salsa"),
            QStringLiteral("user genre.add "),
            QStringLiteral("user genre.set "),
            QStringLiteral("user genre.remove "),
            QStringLiteral("user audio.set M-00000001"),
            QStringLiteral("user audio.cover M-00000001"),
            QStringLiteral("user audio.cover.remove M-00000001"),
            QStringLiteral("user audio.import "),
            QStringLiteral("user audio.remove M-00000001"),
            QStringLiteral("user option.set Lang"),
            QStringLiteral("user server.add "),
            QStringLiteral("user option.set CrossFadeSeconds"),
            QStringLiteral("user option.set Weather"),
            QStringLiteral("user salio del sistema"),
        };
        QCOMPARE(happened, expected);
    }
};

QTEST_GUILESS_MAIN(TestAdminHour)
#include "library/LibraryStore.h"
#include "tst_adminhour.moc"
