// The artist-separation rule of the music breaks on its own: when an artist counts as recent,
// what taking a song writes, and the relaxed draw when no draw finds a free artist.
#include "onair/ArtistSeparation.h"
#include "station/Clock.h"

#include <QtTest>

using namespace kelvaro;

namespace {

const QDateTime kAt(QDate(2026, 3, 2), QTime(12, 0));

using Candidate = ArtistSeparation::Candidate;

} // namespace

class TestArtistSeparation : public QObject
{
    Q_OBJECT
private slots:
    void recentWithinTheSeparation_data()
    {
        QTest::addColumn<int>("playedMinutesAgo"); // negative: scheduled after kAt
        QTest::addColumn<int>("separation");
        QTest::addColumn<bool>("recent");
        QTest::newRow("just played") << 0 << 60 << true;
        QTest::newRow("a minute inside") << 59 << 60 << true;
        QTest::newRow("exactly the separation") << 60 << 60 << false;
        QTest::newRow("long ago") << 600 << 60 << false;
        QTest::newRow("scheduled later, inside") << -30 << 60 << true;
        QTest::newRow("scheduled later, outside") << -61 << 60 << false;
        QTest::newRow("over midnight") << 23 * 60 + 30 << 24 * 60 << true;
        QTest::newRow("no separation") << 0 << 0 << false;
    }
    void recentWithinTheSeparation()
    {
        QFETCH(int, playedMinutesAgo);
        QFETCH(int, separation);
        QFETCH(bool, recent);
        const QDateTime played = kAt.addSecs(-qint64(playedMinutesAgo) * 60);
        QHash<QString, QDateTime> clock{{QStringLiteral("the band"), played}};
        ArtistSeparation rule(clock, separation);
        QCOMPARE(rule.isRecent(QStringLiteral("The BAND"), kAt), recent); // letter case does not count
        // Taking a song writes the artist's time only when it is free.
        QCOMPARE(rule.take(QStringLiteral("The Band"), kAt), !recent);
        QCOMPARE(clock.value(QStringLiteral("the band")), recent ? played : kAt);
    }

    void unknownAndNeverPlayedArtists()
    {
        QHash<QString, QDateTime> clock{{QStringLiteral("new"), QDateTime()}};
        ArtistSeparation rule(clock, 60);
        // Never played: free, and taken from now on.
        QVERIFY(rule.take(QStringLiteral("New"), kAt));
        QCOMPARE(clock.value(QStringLiteral("new")), kAt);
        QVERIFY(!rule.take(QStringLiteral("New"), kAt.addSecs(60)));
        // Not a station artist: never recent, never written onto the clock.
        QVERIFY(rule.take(QStringLiteral("Stranger"), kAt));
        QVERIFY(rule.take(QStringLiteral("Stranger"), kAt));
        QVERIFY(!clock.contains(QStringLiteral("stranger")));
        rule.recordPlayed(QStringLiteral("Stranger"), kAt);
        QCOMPARE(clock.size(), 1);
    }

    // A slot takes a drawn candidate whose artist is free, and otherwise (every draw refused, or
    // falling on songs that cannot play) the playable one played longest ago.
    void choosingASlot_data()
    {
        QTest::addColumn<QStringList>("artists");
        QTest::addColumn<QList<int>>("minutesAgo"); // -1: never played
        QTest::addColumn<QList<bool>>("playable");
        QTest::addColumn<QList<bool>>("refusalCounts");
        QTest::addColumn<QList<int>>("allowed"); // indexes the choice may be
        QTest::addColumn<bool>("relaxed");
        QTest::addColumn<bool>("refused"); // a refusal that counts before the song, for some seed
        const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QTest::newRow("all free") << abc << QList<int>{120, 120, 120} << QList<bool>{true, true, true}
                                  << QList<bool>{true, true, true} << QList<int>{0, 1, 2} << false << false;
        QTest::newRow("only C free") << abc << QList<int>{5, 10, 120} << QList<bool>{true, true, true}
                                     << QList<bool>{true, true, true} << QList<int>{2} << false << true;
        QTest::newRow("refusals of play-overs do not count")
            << abc << QList<int>{5, 10, 120} << QList<bool>{true, true, true}
            << QList<bool>{false, false, true} << QList<int>{2} << false << false;
        QTest::newRow("none free: played longest ago")
            << abc << QList<int>{5, 30, 10} << QList<bool>{true, true, true} << QList<bool>{true, true, true}
            << QList<int>{1} << true << false;
        QTest::newRow("none free: never played beats any")
            << abc << QList<int>{5, -1, 30} << QList<bool>{true, false, true} << QList<bool>{true, true, true}
            << QList<int>{2} << true << false;
        QTest::newRow("the free one cannot play")
            << abc << QList<int>{5, 10, 120} << QList<bool>{true, true, false}
            << QList<bool>{true, true, true} << QList<int>{1} << true << false;
        QTest::newRow("nothing can play")
            << abc << QList<int>{120, 120, 120} << QList<bool>{false, false, false}
            << QList<bool>{true, true, true} << QList<int>{-1} << true << false;
        QTest::newRow("no candidates") << QStringList() << QList<int>() << QList<bool>() << QList<bool>()
                                       << QList<int>{-1} << false << false;
    }
    void choosingASlot()
    {
        QFETCH(QStringList, artists);
        QFETCH(QList<int>, minutesAgo);
        QFETCH(QList<bool>, playable);
        QFETCH(QList<bool>, refusalCounts);
        QFETCH(QList<int>, allowed);
        QFETCH(bool, relaxed);
        QFETCH(bool, refused);
        bool anyRefused = false; // over the seeds: whether a draw that counts was refused first
        for (quint32 seed = 1; seed <= 20; ++seed) {
            QHash<QString, QDateTime> clock;
            for (int i = 0; i < artists.size(); ++i)
                clock.insert(artists[i].toLower(),
                             minutesAgo[i] < 0 ? QDateTime() : kAt.addSecs(-qint64(minutesAgo[i]) * 60));
            RandomSource random(seed);
            ArtistSeparation rule(clock, 60);
            const auto candidate = [&](int i) {
                return Candidate{artists[i], playable[i], refusalCounts[i]};
            };
            const ArtistSeparation::Choice choice = rule.choose(int(artists.size()), candidate, kAt, random);
            QVERIFY2(allowed.contains(choice.index), qPrintable(QString::number(choice.index)));
            if (choice.index < 0)
                continue;
            QCOMPARE(choice.relaxed, relaxed);
            anyRefused = anyRefused || choice.refused;
            // The song taken, relaxed or not, holds its artist from now on.
            QCOMPARE(clock.value(artists[choice.index].toLower()), kAt);
        }
        QCOMPARE(anyRefused, refused);
    }

    // Equally old candidates are each as likely to be taken by the relaxed draw.
    void relaxedTiesAreBrokenByChance()
    {
        const QStringList artists{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QList<int> taken(3, 0);
        RandomSource random(11);
        for (int run = 0; run < 300; ++run) {
            QHash<QString, QDateTime> clock{{QStringLiteral("a"), kAt.addSecs(-600)},
                                            {QStringLiteral("b"), kAt.addSecs(-600)},
                                            {QStringLiteral("c"), kAt.addSecs(-60)}};
            ArtistSeparation rule(clock, 60);
            const int i = rule.leastRecent(
                3, [&](int k) { return Candidate{artists[k]}; }, random);
            QVERIFY(i == 0 || i == 1);
            ++taken[i];
        }
        QVERIFY2(taken[0] > 100 && taken[1] > 100,
                 qPrintable(QStringLiteral("%1/%2").arg(taken[0]).arg(taken[1])));
    }
};

QTEST_GUILESS_MAIN(TestArtistSeparation)
#include "tst_artistseparation.moc"
