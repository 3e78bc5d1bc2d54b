// The music breaks: which genres and songs a break draws, the repeat rule, identifications, time
// rows, play-over pairs, the programme in force and what happens when the station cannot satisfy
// its own rules.
#include "MusicStation.h"

#include "library/LibraryModel.h"
#include "onair/BreakBuilder.h"
#include "station/TextTable.h"
#include "storage/ActivityLog.h"
#include "storage/StationFolder.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace kelvaro;
using test::MusicStation;

namespace {

// Fixed Monday that every test starts from. Tuesday is kMonday.addDays(1), and the weekday
// expectations ("[Lunes-Viernes]", weekly[1] as Tuesday) depend on this day being a Monday.
const QDate kMonday(2026, 3, 2);

// A loaded station with a builder over its list.
struct Builder
{
    // Members are built in declaration order: clock, random, s, list, then b. The builder is
    // created only after the station, list and random it is given exist. Being last, it is also
    // destroyed first.
    Builder(MusicStation& m, const QDateTime& at, quint32 seed = 7) : clock(at), random(seed)
    {
        // The station is loaded with this ManualClock. Tests move time between breaks with
        // clock.set instead of waiting.
        s = m.load(&clock);
        // The expected labels ("[Lunes-Viernes]") and the notice texts in noMusicAtAll are Spanish
        // because of this setting.
        s->station->LanguageBase = TextTable::kSpanish;
        // The builder writes its rows into list and draws with random, so a test inspects list
        // after BuildBreak and reseeds by constructing a new Builder.
        b = std::make_unique<BreakBuilder>(*s->station, list, random);
    }
    // Genres of the Song rows only, in list order, so jingle, time and play-over rows don't
    // disturb rotation checks.
    QStringList songGenres() const
    {
        QStringList out;
        for (const MusicRow& r : list.rows())
            if (r.kind == MusicRowKind::Song)
                out << r.tag().genre();
        return out;
    }
    // Kind of every row in list order, used to check where jingles and time rows fall between
    // songs.
    QList<MusicRowKind> kinds() const
    {
        QList<MusicRowKind> out;
        for (const MusicRow& r : list.rows())
            out << r.kind;
        return out;
    }
    // Tests call clock.set to move between hours or across midnight before the next BuildBreak.
    ManualClock clock;
    // Seeded from the constructor (7 by default), so draw sequences repeat from run to run;
    // identificationCountsARefusedDraw depends on this seed.
    RandomSource random;
    std::unique_ptr<test::OnAirStation> s;
    // Rows are numbered from 1 (row(1) is the first). Tests clear it between breaks so each check
    // sees one break only.
    MusicList list;
    std::unique_ptr<BreakBuilder> b;
};

// Format names are compared in their padded form. chooseFormat with the bare "Pop" fails in
// hourBlocksBeforeEveryBreak, so every format name in these tests goes through here.
QString formatName(const char* name)
{
    return FmtRec::paddedName(QString::fromLatin1(name));
}

// count songs of seconds in genre, each by an artist of its own.
void addSongs(MusicStation& m, const QString& genre, int count, int seconds, const QString& artist = {})
{
    // Without an artist, song i of genre g gets "g artist i", so all songs have different artists.
    // With one, they all share it, which makes every draw after the first meet the repeat rule.
    for (int i = 0; i < count; ++i)
        m.addSong({genre, artist.isEmpty() ? QStringLiteral("%1 artist %2").arg(genre).arg(i) : artist,
                   QString(), seconds});
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows that the slot of the
// same name runs once each.
class TestBreakBuilder : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestStation> m_bandFolder;
    // Shared by every row of repeatRuleComparesRealTimes and created on its first row.
    // m_bandFolder holds the station folder it was loaded from and is declared first, so it
    // outlives m_band.
    std::unique_ptr<Builder> m_band;

private Q_SLOTS:
    // Format "Rock,Pop,Rock" under the weekly programme. Six 4-minute songs wrap the rotation
    // once: Rock, Pop, Rock, then again Rock, Pop, Rock.
    void rotationFollowsTheFormat()
    {
        test::TestStation t;
        MusicStation m(t);
        const QString rock = m.addGenre(QStringLiteral("Rock"), GenreType::Music);
        const QString pop = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
        addSongs(m, rock, 10, 240);
        addSongs(m, pop, 10, 240);
        m.formats = {FmtRec{QStringLiteral("Rock,Pop,Rock"), formatName("Mix")}};
        m.weekly = QStringList(7, formatName("Mix"));
        // 1 selects the weekly programme. The other tests show 0 as random programming and 2 as
        // hour blocks.
        m.settings.MusicProgramType = 1;
        Builder b(m, QDateTime(kMonday, QTime(10, 0)));
        // Every test calls start() before its first BuildBreak.
        b.b->start();
        QCOMPARE(b.b->formatLabel(), QStringLiteral("[Lunes-Viernes] ") + formatName("Mix"));
        // The argument is in minutes: 24 × 60 / 240 s gives the six songs compared below.
        QVERIFY(b.b->BuildBreak(24));
        QCOMPARE(b.songGenres(), (QStringList{rock, pop, rock, rock, pop, rock}));
    }

    // Random programming: every genre may come (the first too), every song of a genre (the last
    // too), and no time rows.
    void randomDrawsAreUniform()
    {
        // Two genres of five songs, each song with its own artist, under random programming.
        test::TestStation t;
        MusicStation m(t);
        const QString a = m.addGenre(QStringLiteral("A"), GenreType::Music);
        const QString b = m.addGenre(QStringLiteral("B"), GenreType::Music);
        addSongs(m, a, 5, 240);
        addSongs(m, b, 5, 240);
        // A one-minute repeat window frees each artist again after one 4-minute song, so no draw
        // should need relaxing.
        m.settings.RepeatAfterMinutes = 1;
        Builder x(m, QDateTime(kMonday, QTime(10, 0)));
        x.b->start();
        // No MusicProgramType is set here, and the label shows random programming.
        QCOMPARE(x.b->formatLabel(), QStringLiteral("F m t : Random"));
        // 600 minutes of 240-second songs is 600 × 60 / 240 = 150 songs, the size checked next.
        QVERIFY(x.b->BuildBreak(600));
        const QStringList genres = x.songGenres();
        QCOMPARE(genres.size(), 150);
        // Each genre must get more than 50 of the 150 draws. The failure message prints genre a's
        // count.
        QVERIFY2(genres.count(a) > 50 && genres.count(b) > 50, qPrintable(QString::number(genres.count(a))));
        QSet<QString> ids;
        for (const MusicRow& r : x.list.rows())
            ids.insert(r.tag().id());
        // All ten ids appear, so the first and last song of each genre can be drawn.
        QCOMPARE(ids.size(), 10); // the first and last audio of each genre among them
        QVERIFY(!x.kinds().contains(MusicRowKind::Time));
        // With the short repeat window, no draw had to take an artist who was not free.
        QCOMPARE(x.b->relaxedDraws(), 0);
    }

    // No dead air: when no artist is free, the least recently played is taken and counted.
    void aBreakIsFilledWhenNoArtistIsFree_data()
    {
        // Rows: a genre with one song, and a genre of six songs all by "Same". Either way the
        // first song's artist is the only one.
        QTest::addColumn<int>("songs");
        QTest::addColumn<bool>("sameArtist");
        QTest::newRow("one-audio genre") << 1 << false;
        QTest::newRow("every artist the same") << 6 << true;
    }
    void aBreakIsFilledWhenNoArtistIsFree()
    {
        QFETCH(int, songs);
        QFETCH(bool, sameArtist);
        test::TestStation t;
        MusicStation m(t);
        const QString solo = m.addGenre(QStringLiteral("Solo"), GenreType::Music);
        addSongs(m, solo, songs, 240, sameArtist ? QStringLiteral("Same") : QString());
        m.formats = {FmtRec{QStringLiteral("Solo"), formatName("Solo")}};
        m.weekly = QStringList(7, formatName("Solo"));
        m.settings.MusicProgramType = 1;
        Builder b(m, QDateTime(kMonday, QTime(10, 0)));
        b.b->start();
        // 40 minutes / 4-minute songs gives 10 songs. Only the first finds its artist free, so the
        // other 9 are relaxed draws.
        QVERIFY(b.b->BuildBreak(40));
        QCOMPARE(b.songGenres().size(), 10);
        QCOMPARE(b.b->relaxedDraws(), 9);
        // Relaxed draws must still vary the song rather than repeat one.
        if (sameArtist) { // not one song over and over
            QSet<QString> ids;
            for (const MusicRow& r : b.list.rows())
                ids.insert(r.tag().id());
            QVERIFY(ids.size() > 1);
        }
    }

    // The 59- and 60-minute rows mark the edge of the repeat window; the midnight rows check the
    // same edge across a day change.
    void repeatRuleComparesRealTimes_data()
    {
        QTest::addColumn<QDateTime>("played");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<bool>("recent");
        const QDate tuesday = kMonday.addDays(1);
        QTest::newRow("10:00, at 10:59")
            << QDateTime(kMonday, QTime(10, 0)) << QDateTime(kMonday, QTime(10, 59)) << true;
        QTest::newRow("10:00, at 11:00")
            << QDateTime(kMonday, QTime(10, 0)) << QDateTime(kMonday, QTime(11, 0)) << false;
        QTest::newRow("23:50, at 00:49")
            << QDateTime(kMonday, QTime(23, 50)) << QDateTime(tuesday, QTime(0, 49)) << true;
        QTest::newRow("23:50, at 00:50")
            << QDateTime(kMonday, QTime(23, 50)) << QDateTime(tuesday, QTime(0, 50)) << false;
        // 23:50 Monday against 23:00 Tuesday is about 23 hours later. By time of day alone it
        // would look 50 minutes earlier, so this row catches a comparison that ignores the date.
        QTest::newRow("next evening")
            << QDateTime(kMonday, QTime(23, 50)) << QDateTime(tuesday, QTime(23, 0)) << false;
    }
    void repeatRuleComparesRealTimes()
    {
        QFETCH(QDateTime, played);
        QFETCH(QDateTime, at);
        // Rows run in order against one builder made on the first row. Each row records one more
        // play into the state the earlier rows left.
        if (!m_band) { // one station for every row
            m_bandFolder = std::make_unique<test::TestStation>();
            MusicStation m(*m_bandFolder);
            m.addSong({m.addGenre(QStringLiteral("G"), GenreType::Music), QStringLiteral("The Band"),
                       QString(), 240});
            m_band = std::make_unique<Builder>(m, played);
            m_band->b->start();
        }
        Builder& b = *m_band;
        // Recorded in upper case and asked about in mixed case: artist matching must not depend on
        // case.
        b.b->recordPlayed(QStringLiteral("THE BAND"), played);
        QTEST(b.b->IsRecentArtist(QStringLiteral("The Band"), at), "recent");
        // An artist the library does not hold is never reported as recent.
        QVERIFY(!b.b->IsRecentArtist(QStringLiteral("Never Heard"), at)); // not a station artist
    }

    // ArtistClock holds the artists of the genres in force whose files are there, and a rebuild
    // keeps when each was played.
    void artistClockFollowsTheLibrary()
    {
        // Two songs of one genre; only "Here" has its file.
        test::TestStation t;
        MusicStation m(t);
        const QString g = m.addGenre(QStringLiteral("G"), GenreType::Music);
        m.addSong({g, QStringLiteral("Here"), QString(), 240});
        // The final false marks this song's file as absent, so its artist must not enter
        // ArtistClock.
        m.addSong({g, QStringLiteral("Gone"), QString(), 240, 0, QString(), false});
        const QDateTime at(kMonday, QTime(10, 0));
        Builder b(m, at);
        b.b->start();
        // Keys are lower-cased artist names, and only artists with files present are included.
        QCOMPARE(b.b->state().ArtistClock.keys(), QStringList{QStringLiteral("here")});
        b.b->recordPlayed(QStringLiteral("Here"), at);
        // SetRandom rebuilds the programme state; the play time recorded for "here" must survive
        // it.
        b.b->SetRandom();
        QCOMPARE(b.b->state().ArtistClock.value(QStringLiteral("here")), at);
    }

    // Rock has two songs (Alpha, Beta), Pop ten, and an identification is due every 3 songs
    // counting refused draws.
    void identificationCountsARefusedDraw()
    {
        test::TestStation t;
        MusicStation m(t);
        const QString rock = m.addGenre(QStringLiteral("Rock"), GenreType::Music);
        const QString pop = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
        const QString ids = m.addGenre(QStringLiteral("IDs"), GenreType::Jingle);
        // Rock's first draw (the rotation draws nothing by chance) falls on Alpha, who is recent.
        const bool alphaFirst = 1 + int(RandomSource(7).next() * 2) == 1;
        m.addSong({rock, alphaFirst ? QStringLiteral("Alpha") : QStringLiteral("Beta"), QString(), 240});
        m.addSong({rock, alphaFirst ? QStringLiteral("Beta") : QStringLiteral("Alpha"), QString(), 240});
        addSongs(m, pop, 10, 240);
        m.addClip(ids, QStringLiteral("Station ID"), 5);
        m.formats = {FmtRec{QStringLiteral("Rock,Pop"), formatName("RP")}};
        m.weekly = QStringList(7, formatName("RP"));
        m.settings.MusicProgramType = 1;
        m.settings.IdentGenre = ids;
        m.settings.IdentEverySongs = 3;
        m.settings.JinglesPerIdent = 1;
        const QDateTime at(kMonday, QTime(10, 0));
        Builder b(m, at, 7);
        b.b->start();
        // Alpha was played 10 minutes before the break, so it counts as recent when the first Rock
        // song is drawn.
        b.b->recordPlayed(QStringLiteral("Alpha"), at.addSecs(-600));
        // 12 minutes of 4-minute songs is three songs: Rock (Beta), Pop, Rock.
        QVERIFY(b.b->BuildBreak(12));
        // Alpha refused, Beta taken, a Pop song: with the refusal that is three, so the
        // identification follows the second song.
        QCOMPARE(b.list.row(1).Artista, QStringLiteral("Beta"));
        // Alpha refused plus Beta and the Pop song make three, so the jingle lands at row 3,
        // before the third song.
        QCOMPARE(b.kinds().mid(0, 4), (QList<MusicRowKind>{MusicRowKind::Song, MusicRowKind::Song,
                                                           MusicRowKind::Jingle, MusicRowKind::Song}));
        // Rows are numbered from 1, so row(3) is the third entry of kinds().
        const MusicRow& jingle = b.list.row(3);
        QCOMPARE(jingle.Artista, QStringLiteral("Station ID"));
        QCOMPARE(jingle.tag().genre(), ids);
        QCOMPARE(jingle.tag().marker(), RowTag::kIdentify);
        // The third song had no artist free: a relaxed draw counts as the one song it is.
        QCOMPARE(b.b->relaxedDraws(), 1);
        // Three songs and one identification. The relaxed third draw did not add a second jingle.
        QCOMPARE(b.list.count(), 4);
    }

    // The jingles come from the list they are drawn from, each as likely; an hour block's
    // category and count govern them while it is in force.
    void jinglesComeFromTheGenreInForce()
    {
        // Thirty songs, three identification clips and one promo. The hour block covers only
        // 11:00–12:00.
        test::TestStation t;
        MusicStation m(t);
        const QString g = m.addGenre(QStringLiteral("G"), GenreType::Music);
        const QString ids = m.addGenre(QStringLiteral("IDs"), GenreType::Jingle);
        const QString promos = m.addGenre(QStringLiteral("Promos"), GenreType::Jingle);
        addSongs(m, g, 30, 240);
        QStringList idIds;
        for (int i = 0; i < 3; ++i)
            idIds << m.addClip(ids, QStringLiteral("id%1").arg(i), 5);
        const QString promo = m.addClip(promos, QStringLiteral("promo"), 7);
        m.formats = {FmtRec{QStringLiteral("G"), formatName("G")}};
        // A block line: span, format, three numeric fields, then the jingle genre. In the second
        // half these give two Promos jingles after every two songs.
        m.blocks = {*HourBlock::fromLine(QStringLiteral("11:00-12:00&") + formatName("G") +
                                         QStringLiteral("&0&2&2&") + promos)};
        // Under hour blocks, no block is in force at 10:00, so the first break's jingles come from
        // IdentGenre.
        m.settings.MusicProgramType = 2;
        m.settings.IdentGenre = ids;
        // An identification after each song; with 60 songs in 240 minutes, all three ids are
        // expected to appear.
        m.settings.IdentEverySongs = 1;
        m.settings.JinglesPerIdent = 1;
        m.settings.RepeatAfterMinutes = 1;
        Builder b(m, QDateTime(kMonday, QTime(10, 0)));
        b.b->start();
        QVERIFY(b.b->BuildBreak(240));
        QSet<QString> drawn;
        for (const MusicRow& r : b.list.rows())
            if (r.kind == MusicRowKind::Jingle) {
                QCOMPARE(r.tag().genre(), ids);
                drawn.insert(r.tag().id());
            }
        // Every id clip was drawn at least once and nothing else, so each is reachable.
        QCOMPARE(drawn, QSet<QString>(idIds.begin(), idIds.end()));

        b.list.clear();
        // From 11:00 the block's category and count replace the identification settings.
        b.clock.set(QDateTime(kMonday, QTime(11, 0)));
        // 16 minutes is four songs, with the block's pairs of jingles after songs 2 and 4.
        QVERIFY(b.b->BuildBreak(16)); // the block: two promos after every two songs
        const QList<MusicRowKind> song2 = {MusicRowKind::Song, MusicRowKind::Song};
        const QList<MusicRowKind> jingle2 = {MusicRowKind::Jingle, MusicRowKind::Jingle};
        QCOMPARE(b.kinds(), song2 + jingle2 + song2 + jingle2);
        // Row 3 is the first jingle of the block; the 7 seconds is the promo's length.
        QCOMPARE(b.list.row(3).tag().id(), promo);
        QCOMPARE(b.list.row(3).tag().seconds(), 7);
    }

    // A song whose sixth field names a clip file is paired with that clip from PlayOverGenre.
    void playOverPair()
    {
        test::TestStation t;
        MusicStation m(t);
        const QString g = m.addGenre(QStringLiteral("G"), GenreType::Music);
        const QString over = m.addGenre(QStringLiteral("Pisadores"), GenreType::Jingle);
        m.addClip(over, QStringLiteral("Hot hit"), 3);
        const QString id = m.addSong(
            {g, QStringLiteral("Artist"), QStringLiteral("Title"), 240, 0, QStringLiteral("Hot hit.wav")});
        m.settings.PlayOverGenre = over;
        // Starting at 10:00:58, the marker goes out at 10:00. The song follows 3 seconds later at
        // 10:01:01, shown as 10:01 because Salida keeps hours and minutes only.
        Builder b(m, QDateTime(kMonday, QTime(10, 0, 58)));
        b.b->start();
        // 4 minutes is one song, which with its marker gives two rows.
        QVERIFY(b.b->BuildBreak(4));
        QCOMPARE(b.list.count(), 2);
        const MusicRow& marker = b.list.row(1);
        const MusicRow& song = b.list.row(2);
        QCOMPARE(marker.kind, MusicRowKind::PlayOverMarker);
        QCOMPARE(marker.Artista, QStringLiteral("Hot hit"));
        QCOMPARE(marker.Tema, QStringLiteral("PlayOver"));
        // Tag fields are server^genre^id^seconds^marker. The marker carries the song's genre and
        // id but its own 3 seconds.
        QCOMPARE(marker.RowTag, QStringLiteral("Srv-01^%1^%2^3^PlayOver").arg(g, id));
        QCOMPARE(song.RowTag, QStringLiteral("Srv-01^%1^%2^240^PlayOver").arg(g, id));
        // Both rows of the pair are indented one level.
        QCOMPARE(marker.indent, 1);
        QCOMPARE(song.indent, 1);
        QCOMPARE(marker.Salida, QStringLiteral("10:00"));
        QCOMPARE(song.Salida, QStringLiteral("10:01")); // 3 seconds later
    }

    // Weekly programme: a time row at row 5. Random programming: none.
    void timeRowAfterFifteenMinutesOfSongs_data()
    {
        QTest::addColumn<int>("programType");
        QTest::addColumn<int>("timeRowAt"); // 0: none
        QTest::newRow("weekly format") << 1 << 5;
        QTest::newRow("random") << 0 << 0;
    }
    void timeRowAfterFifteenMinutesOfSongs()
    {
        QFETCH(int, programType);
        QFETCH(int, timeRowAt);
        test::TestStation t;
        MusicStation m(t);
        const QString g = m.addGenre(QStringLiteral("G"), GenreType::Music);
        addSongs(m, g, 10, 240);
        m.formats = {FmtRec{QStringLiteral("G"), formatName("G")}};
        m.weekly = QStringList(7, formatName("G"));
        // MusicProgramType is a float setting, so the int column is converted.
        m.settings.MusicProgramType = float(programType);
        Builder b(m, QDateTime(kMonday, QTime(10, 0)));
        b.b->start();
        QVERIFY(b.b->BuildBreak(20));
        int at = 0;
        // Keeps the last time row found. 20 minutes of 4-minute songs allows at most one.
        for (int i = 1; i <= b.list.count(); ++i)
            if (b.list.row(i).kind == MusicRowKind::Time)
                at = i;
        QCOMPARE(at, timeRowAt);
        if (at) {
            const MusicRow& time = b.list.row(at);
            QCOMPARE(time.RowTag, RowTag::kTimeTag);
            QCOMPARE(time.Artista, QStringLiteral("Hora Exacta"));
            // Four 4-minute songs from 10:00 end at 10:16, when the time row is placed.
            QCOMPARE(time.Salida, QStringLiteral("10:16"));
        }
    }

    // The hour blocks are looked at before every break: a new block applies its format; the
    // operator's format holds until then. A block whose format lost its genres plays random.
    void hourBlocksBeforeEveryBreak()
    {
        // Three one-hour blocks: Rock, Pop, and a format whose genres the station does not have.
        test::TestStation t;
        MusicStation m(t);
        const QString rock = m.addGenre(QStringLiteral("Rock"), GenreType::Music);
        const QString pop = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
        addSongs(m, rock, 10, 240);
        addSongs(m, pop, 10, 240);
        m.formats = {FmtRec{QStringLiteral("Rock"), formatName("Rock")},
                     FmtRec{QStringLiteral("Pop"), formatName("Pop")},
                     FmtRec{QStringLiteral("Jazz,Blues"), formatName("Gone")}};
        // Blocks with empty jingle fields, so only their formats matter here.
        const auto block = [](const char* span, const char* fmt) {
            return *HourBlock::fromLine(QLatin1String(span) + QLatin1Char('&') + formatName(fmt) +
                                        QStringLiteral("&0&&&"));
        };
        m.blocks = {block("10:00-11:00", "Rock"), block("11:00-12:00", "Pop"), block("12:00-13:00", "Gone")};
        m.settings.MusicProgramType = 2;
        Builder b(m, QDateTime(kMonday, QTime(10, 30)));
        b.b->start();
        // Clears the list, moves the clock, builds 8 minutes (two songs) and returns the set of
        // genres drawn.
        const auto breakAt = [&](const QTime& t, int minutes = 8) {
            b.list.clear();
            b.clock.set(QDateTime(kMonday, t));
            b.b->BuildBreak(minutes);
            const QStringList genres = b.songGenres();
            return QSet<QString>(genres.begin(), genres.end());
        };
        QCOMPARE(breakAt(QTime(10, 30)), QSet<QString>{rock});
        QVERIFY(b.b->chooseFormat(formatName("Pop")));
        // Within the same 10:00 block the operator's Pop choice outlasts the block's Rock.
        QCOMPARE(breakAt(QTime(10, 45)), QSet<QString>{pop}); // the operator's choice holds
        // Pop is the second entry of m.formats and reads 2. After falling to random below, the
        // index reads 0.
        QCOMPARE(b.b->state().FormatIndex, 2);
        QVERIFY(!b.b->chooseFormat(QStringLiteral("Pop"))); // names are exact
        b.b->chooseFormat(formatName("Rock"));
        // The operator chose Rock, but at 11:05 a new block is in force and its Pop format wins.
        QCOMPARE(breakAt(QTime(11, 5)), QSet<QString>{pop}); // until the block changes
        QCOMPARE(b.b->formatLabel(), QStringLiteral("F m t : 11:00-12:00 / ") + formatName("Pop"));
        // Exactly one warning about random programming is expected when the 12:00 block's format
        // cannot be used.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("random programming")));
        // 40 minutes is ten random songs, enough for both genres to appear.
        QCOMPARE(breakAt(QTime(12, 5), 40), (QSet<QString>{rock, pop}));
        QCOMPARE(b.b->state().FormatIndex, 0);
        QCOMPARE(b.b->formatLabel(), QStringLiteral("F m t : Random"));
    }

    // Rock every day except Tuesday (index 1), which is Pop.
    void weeklyProgrammeIsReadAgainWhenTheDayChanges()
    {
        test::TestStation t;
        MusicStation m(t);
        const QString rock = m.addGenre(QStringLiteral("Rock"), GenreType::Music);
        const QString pop = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
        addSongs(m, rock, 10, 240);
        addSongs(m, pop, 10, 240);
        m.formats = {FmtRec{QStringLiteral("Rock"), formatName("Rock")},
                     FmtRec{QStringLiteral("Pop"), formatName("Pop")}};
        m.weekly = QStringList(7, formatName("Rock"));
        m.weekly[1] = formatName("Pop"); // Tuesday
        m.settings.MusicProgramType = 1;
        // Ten minutes before midnight on Monday, so the first break follows Monday's entry.
        Builder b(m, QDateTime(kMonday, QTime(23, 50)));
        b.b->start();
        QVERIFY(b.b->BuildBreak(8));
        QCOMPARE(b.songGenres(), (QStringList{rock, rock}));
        b.list.clear();
        // After midnight the day has changed, so the next break must read Tuesday's entry without
        // another start().
        b.clock.set(QDateTime(kMonday.addDays(1), QTime(0, 5)));
        QVERIFY(b.b->BuildBreak(8));
        QCOMPARE(b.songGenres(), (QStringList{pop, pop}));
        // Tuesday is still in the "[Lunes-Viernes]" span, so only the format name changes.
        QCOMPARE(b.b->formatLabel(), QStringLiteral("[Lunes-Viernes] ") + formatName("Pop"));
    }

    // Nothing to draw at all: text 181 as a notice, no rows, no hang.
    void noMusicAtAll()
    {
        test::TestStation t;
        MusicStation m(t);
        // A music genre with no songs, so no draw can succeed.
        m.addGenre(QStringLiteral("Empty"), GenreType::Music);
        Builder b(m, QDateTime(kMonday, QTime(10, 0)));
        // The spy exists before start(), so a notice from start() would also be counted against
        // the single one expected.
        QSignalSpy notice(b.b.get(), &BreakBuilder::notice);
        b.b->start();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no music break")));
        // BuildBreak reports failure with false and leaves the list empty.
        QVERIFY(!b.b->BuildBreak(40));
        QCOMPARE(b.list.count(), 0);
        QCOMPARE(notice.size(), 1);
        // The notice carries a title and a message, both in the station's language.
        QCOMPARE(notice[0][0].toString(), QStringLiteral("No se pudo crear la tanda"));
        QCOMPARE(notice[0][1].toString(), QStringLiteral("El sistema intento crear la tanda musical.\n"
                                                         "Pero por alguna razon no pudo,\n"
                                                         "revise la configuracion del sistema."));
    }

    // A format whose genre has no song that can be played (files gone, rows passed over): the
    // break comes from the station's other music, and why is said once, never dead air.
    void formatWithoutPlayableSongsGivesWay()
    {
        // The format's only genre has four songs, all without files; Rock has six playable ones.
        test::TestStation t;
        MusicStation m(t);
        const QString gone = m.addGenre(QStringLiteral("Gone"), GenreType::Music);
        const QString rock = m.addGenre(QStringLiteral("Rock"), GenreType::Music);
        for (int i = 0; i < 4; ++i)
            m.addSong({gone, QStringLiteral("Gone %1").arg(i), QString(), 200, 0, QString(), false});
        addSongs(m, rock, 6, 200);
        m.formats = {FmtRec{QStringLiteral("Gone"), formatName("G")}};
        m.weekly = QStringList(7, formatName("G"));
        m.settings.MusicProgramType = 1;
        Builder b(m, QDateTime(kMonday, QTime(10, 0)));
        b.b->start();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("no song of the format in force")));
        QVERIFY(b.b->BuildBreak(30));
        QVERIFY(!b.songGenres().isEmpty());
        QVERIFY(!b.songGenres().contains(gone));
        b.list.clear();
        // The second break must also avoid the empty genre without warning again.
        QVERIFY(b.b->BuildBreak(30));
        QVERIFY(!b.songGenres().contains(gone));
        QFile log(StationFolder(t.root()).stationLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // One entry in the station log file for two breaks.
        QCOMPARE(QString::fromUtf8(log.readAll()).count(QLatin1String("no song of the format in force")), 1);
    }

    // Songs whose files are gone are never drawn while others of their genre are there.
    void songsWhoseFilesAreGoneAreNotDrawn()
    {
        // Six songs with files present only at even indices; those ids are collected as allowed.
        test::TestStation t;
        MusicStation m(t);
        const QString g = m.addGenre(QStringLiteral("G"), GenreType::Music);
        QStringList there;
        for (int i = 0; i < 6; ++i) {
            const QString id =
                m.addSong({g, QStringLiteral("Artist %1").arg(i), QString(), 120, 0, QString(), i % 2 == 0});
            if (i % 2 == 0)
                there << id;
        }
        Builder b(m, QDateTime(kMonday, QTime(10, 0)));
        b.b->start();
        // 60 minutes of 2-minute songs is about 30 songs. At least 20 shows the break still fills
        // from three playable songs.
        QVERIFY(b.b->BuildBreak(60));
        QVERIFY(b.list.count() >= 20);
        for (const MusicRow& r : b.list.rows())
            QVERIFY2(there.contains(r.tag().id()), qPrintable(r.RowTag));
    }

    // Settings a station should not have, and songs whose lengths say nothing: bounded, and
    // no identification without a count.
    void oddSettingsStayBounded()
    {
        // Zero-second songs, an identification count of 0, and a 255-minute repeat window over
        // three songs.
        test::TestStation t;
        MusicStation m(t);
        const QString g = m.addGenre(QStringLiteral("G"), GenreType::Music);
        const QString ids = m.addGenre(QStringLiteral("IDs"), GenreType::Jingle);
        addSongs(m, g, 3, 0);
        m.addClip(ids, QStringLiteral("id"), 5);
        m.settings.IdentGenre = ids;
        // With 0, no identification is inserted at all, although an IdentGenre and a jingle count
        // are set.
        m.settings.IdentEverySongs = 0;
        m.settings.JinglesPerIdent = 3;
        m.settings.RepeatAfterMinutes = 255;
        Builder b(m, QDateTime(kMonday, QTime(10, 0)));
        b.b->start();
        // A break of 1 << 30 minutes made of 0-second songs could never fill by time. It stops at
        // kMaxSongsPerBreak rows, with no jingles or time rows among them.
        QVERIFY(b.b->BuildBreak(1 << 30));
        QCOMPARE(b.list.count(), BreakBuilder::kMaxSongsPerBreak);
        QVERIFY(!b.kinds().contains(MusicRowKind::Jingle));
    }

    // Mutated programme files and catalogue under a running builder: every break is built or
    // refused in bounded time, and every row it makes names an audio of the library.
    void mutatedProgrammeFiles()
    {
        test::TestStation t;
        MusicStation m(t);
        const QString rock = m.addGenre(QStringLiteral("Rock"), GenreType::Music);
        const QString pop = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
        const QString ids = m.addGenre(QStringLiteral("IDs"), GenreType::Jingle);
        addSongs(m, rock, 5, 200);
        addSongs(m, pop, 5, 200);
        m.addClip(ids, QStringLiteral("id"), 4);
        m.formats = {FmtRec{QStringLiteral("Rock,Pop"), formatName("RP")},
                     FmtRec{QStringLiteral("Pop"), formatName("P")}};
        // Two blocks covering the whole day, the second ending at 00:00, each with its own numeric
        // fields and the IDs genre.
        m.blocks = {*HourBlock::fromLine(QStringLiteral("00:00-12:00&") + formatName("RP") +
                                         QStringLiteral("&1&2&1&") + ids),
                    *HourBlock::fromLine(QStringLiteral("12:00-00:00&") + formatName("P") +
                                         QStringLiteral("&0&3&2&") + ids)};
        m.weekly = QStringList(7, formatName("RP"));
        m.settings.MusicProgramType = 2;
        Builder b(m, QDateTime(kMonday, QTime(10, 0)));
        // Warnings from this category would flood the output over 150 broken rounds.
        QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.onair.warning=false")); // said often here
        // The filter rules are reset when the test returns, including after a failed check.
        const auto sayAgain = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        const StationFolder folder(t.root());
        // Format, blocks, weekly and catalogue files: the four inputs that get corrupted.
        const QStringList files{folder.formatFile(QStringLiteral("Srv-01")), folder.blocksFile(),
                                folder.weeklyFile(), folder.catalogueFile(QStringLiteral("Srv-01"))};
        // Clean copies, used as the starting point of each round's edits and to restore files.
        QList<QByteArray> originals;
        for (const QString& f : files) {
            QFile in(f);
            QVERIFY(in.open(QIODevice::ReadOnly));
            originals << in.readAll();
        }
        // Fixed seed, so a failing round repeats exactly.
        QRandomGenerator rng(20260302);
        const clsBiblio& library = *b.s->station->Biblio;
        for (int round = 0; round < 150; ++round) {
            // One file per round. Its edits start from the clean copy, but other files may still
            // be corrupted by earlier rounds.
            const int which = int(rng.bounded(int(files.size())));
            QByteArray bytes = originals[which];
            // One to six edits, stopping early once the bytes are gone.
            for (int e = 0, edits = 1 + int(rng.bounded(6)); e < edits && !bytes.isEmpty(); ++e) {
                const int at = int(rng.bounded(int(bytes.size())));
                switch (rng.bounded(3)) {
                case 0:
                    // Overwrites one byte with any value.
                    bytes[at] = char(rng.bounded(256));
                    break;
                case 1:
                    // Deletes a run of 1 to 8 bytes.
                    bytes.remove(at, 1 + int(rng.bounded(8)));
                    break;
                default:
                    // Cuts the file at this position.
                    bytes.truncate(at);
                }
            }
            QFile out(files[which]);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            out.close();
            // Cycles through random, weekly and hour-block programming at random.
            b.s->station->settings.MusicProgramType = float(rng.bounded(3));
            // Every tenth round, starting with round 0, start() runs again over the current files.
            if (round % 10 == 0)
                b.b->start();
            b.list.clear();
            // Any day of the week at any minute, so every block and weekly entry can be in force.
            b.clock.set(QDateTime(kMonday.addDays(rng.bounded(7)),
                                  QTime(int(rng.bounded(24)), int(rng.bounded(60)))));
            b.b->BuildBreak(30);
            // Rows are bounded to three times the song cap, allowing for jingles and time rows
            // beside the songs.
            QVERIFY(b.list.count() <= 3 * BreakBuilder::kMaxSongsPerBreak);
            for (const MusicRow& r : b.list.rows()) {
                const RowTag tag = r.tag();
                // Time rows name no audio, so only the other rows are looked up in the library.
                if (r.kind == MusicRowKind::Time)
                    continue;
                QVERIFY2(library.findAudio(tag.server(), tag.genre(), tag.id()), qPrintable(r.RowTag));
            }
            // Every third round the edited file is put back, so later rounds also see mixes of
            // broken and intact files.
            if (round % 3 == 2) { // put the files right again now and then
                QFile(files[which]).remove();
                QFile back(files[which]);
                QVERIFY(back.open(QIODevice::WriteOnly));
                back.write(originals[which]);
            }
        }
    }

    void breakWritesThePlayHistoryWhenAudited_data()
    {
        // AuditMusic 1 is expected to write two lines (the song and the clip in the history); 0
        // writes none.
        QTest::addColumn<float>("audit");
        QTest::addColumn<int>("lines");
        QTest::newRow("AuditMusic 1") << 1.0f << 2;
        QTest::newRow("AuditMusic 0") << 0.0f << 0;
    }
    void breakWritesThePlayHistoryWhenAudited()
    {
        QFETCH(float, audit);
        test::TestStation t;
        MusicStation m(t);
        const QString g = m.addGenre(QStringLiteral("G"), GenreType::Music);
        addSongs(m, g, 3, 240);
        m.settings.AuditMusic = audit;
        Builder b(m, QDateTime(kMonday, QTime(10, 0)));
        // A history with one song at 9:58 and a station ID clip at 9:59, both before the break.
        PlayHistory history(kMonday);
        history.appendSong(QStringLiteral("Teach, Your Children"), QStringLiteral("Crosby, Stills & Nash"),
                           QTime(9, 58));
        history.appendClip(QStringLiteral("Station ID"), QTime(9, 59));
        // The history and the user name under which its lines are logged.
        b.b->setMusicLog(&history, QStringLiteral("ana"));
        b.b->start();
        QVERIFY(b.b->BuildBreak(4));
        const QStringList lines =
            ActivityLog(StationFolder(t.root())).readLines(QStringLiteral("ana"), kMonday);
        QTEST(int(lines.size()), "lines");
        if (!lines.isEmpty())
            QCOMPARE(lines[0], QStringLiteral("ana     ,Aire2-Musica,09:58,Play crosby stills & nash - Teach "
                                              "Your Children"));
    }
};

// Runs the tests without a GUI. The moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestBreakBuilder)
#include "tst_breakbuilder.moc"
