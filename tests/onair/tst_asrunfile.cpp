// The as-run log on disk: what is written reads back, with its UTC offsets across a change of
// clock; a last line without its end is read when it is an item, a torn one is passed over and
// never glued to the next one; lines the disk refuses are kept and written later; a file that is
// no log is told apart from an empty day.
#include "TestStation.h"

#include "onair/AsRunFile.h"

#include <QDir>
#include <QTimeZone>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {
AsRunItem item(AsRunItem::Kind kind, const QDateTime& start, int seconds, const QString& artist)
{
    AsRunItem i;
    i.kind = kind;
    i.start = start;
    i.end = start.addMSecs(seconds * 1000 + 250);
    i.artist = artist;
    i.title = QStringLiteral("Título ♫");
    i.server = QStringLiteral("Srv-01");
    i.genre = QStringLiteral("A");
    i.id = QStringLiteral("M-00000007");
    i.file = QStringLiteral("/music/a b.mp3");
    if (kind == AsRunItem::Kind::Commercial)
        i.block = start.time().toString(QStringLiteral("HH:mm"));
    return i;
}
} // namespace

class TestAsRunFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every kind, a note, texts in any script, and separators inside a text; an item that runs
    // past midnight is in the file of the day it started.
    void itemsReadBackAsWritten()
    {
        TestStation t;
        AsRunFile file{StationFolder(t.root())};
        const QDate day(2026, 3, 6);
        const QDateTime noon(day, QTime(12, 0));
        QList<AsRunItem> written;
        written << item(AsRunItem::Kind::Song, noon, 200, QStringLiteral("Ñandú\tBand\nLive"))
                << item(AsRunItem::Kind::Jingle, noon.addSecs(200), 5, QStringLiteral("ID"))
                << item(AsRunItem::Kind::Commercial, noon.addSecs(205), 12,
                        QStringLiteral("Bakery, \"fresh\""))
                << item(AsRunItem::Kind::Time, noon.addSecs(217), 3, QStringLiteral("Hora"));
        written[0].note = QStringLiteral("dead air");
        written << item(AsRunItem::Kind::Song, QDateTime(day, QTime(23, 59)), 180, QStringLiteral("Late"));
        for (const AsRunItem& i : std::as_const(written))
            QVERIFY(file.append(i));

        const std::optional<AsRunFile::Day> read = AsRunFile::read(file.path(day));
        QVERIFY(read);
        QVERIFY(read->badLines.isEmpty() && !read->tornTail);
        QCOMPARE(read->items.size(), written.size());
        for (qsizetype n = 0; n < written.size(); ++n) {
            QCOMPARE(read->items[n].line(), written[n].line());
            QCOMPARE(read->items[n].kind, written[n].kind);
            QCOMPARE(read->items[n].end, written[n].end);
        }
        QCOMPARE(read->items[0].artist, QStringLiteral("Ñandú Band Live"));
        QCOMPARE(read->items[0].note, QStringLiteral("dead air"));
        QCOMPARE(read->items[2].block, QStringLiteral("12:03"));
        QVERIFY(!QFile::exists(file.path(day.addDays(1))));
    }

    // A last line without its end: an item is read (and kept by the next write), a torn line
    // that is none is passed over (and dropped by the next write).
    void aLastLineWithoutItsEnd_data()
    {
        QTest::addColumn<bool>("isItem");
        QTest::newRow("only its end missing") << true;
        QTest::newRow("torn in its first field") << false;
    }
    void aLastLineWithoutItsEnd()
    {
        QFETCH(bool, isItem);
        TestStation t;
        AsRunFile file{StationFolder(t.root())};
        const QDateTime noon(QDate(2026, 3, 6), QTime(12, 0));
        QVERIFY(file.append(item(AsRunItem::Kind::Song, noon, 200, QStringLiteral("One"))));
        const QString path = file.path(noon.date());
        const QByteArray second =
            item(AsRunItem::Kind::Song, noon.addSecs(200), 200, QStringLiteral("Two")).line().toUtf8();
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(isItem ? second : second.left(12));
        }
        std::optional<AsRunFile::Day> read = AsRunFile::read(path);
        QVERIFY(read);
        QCOMPARE(read->items.size(), isItem ? 2 : 1);
        QCOMPARE(read->tornTail, !isItem);
        QVERIFY(read->badLines.isEmpty());

        QVERIFY(file.append(item(AsRunItem::Kind::Song, noon.addSecs(400), 200, QStringLiteral("Three"))));
        read = AsRunFile::read(path);
        QCOMPARE(read->items.size(), isItem ? 3 : 2);
        QCOMPARE(read->items.last().artist, QStringLiteral("Three"));
        QVERIFY(read->badLines.isEmpty() && !read->tornTail);
    }

    // Times carry their UTC offset: across the night the clocks go back, an item that starts at
    // 02:55 summer time and ends at 02:01 winter time reads in order; older lines without an offset
    // read as local time.
    void timesSurviveAChangeOfClock()
    {
        TestStation t;
        AsRunFile file{StationFolder(t.root())};
        const QDate day(2026, 10, 25);
        // 02:55 summer time: the first of the two 02:55 of that night.
        const QDateTime start =
            QDateTime::fromString(QStringLiteral("2026-10-25T02:55:00+02:00"), Qt::ISODate)
                .toTimeZone(QTimeZone("Europe/Madrid"));
        QCOMPARE(start.offsetFromUtc(), 7200);
        AsRunItem crossing = item(AsRunItem::Kind::Song, start, 0, QStringLiteral("Across"));
        crossing.end = start.addSecs(6 * 60); // 02:01 winter time
        QCOMPARE(crossing.end.offsetFromUtc(), 3600);
        QVERIFY(crossing.line().startsWith(
            QStringLiteral("2026-10-25T02:55:00.000+02:00\t2026-10-25T02:01:00.000+01:00")));
        QVERIFY(file.append(crossing));
        const QString path = file.path(day);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write("2026-10-25T09:00:00.000\t2026-10-25T09:03:00.000\tsong\tOld\t\tSrv-01\tA\tM-1\t/m/"
                    "old.mp3\n");
        }
        const std::optional<AsRunFile::Day> read = AsRunFile::read(path);
        QVERIFY(read);
        QVERIFY(read->badLines.isEmpty());
        QCOMPARE(read->items.size(), 2);
        QCOMPARE(read->items[0].start.msecsTo(read->items[0].end), qint64(6 * 60 * 1000));
        QCOMPARE(read->items[1].start, QDateTime(day, QTime(9, 0)));
    }

    void filesThatAreNoLog_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: a folder in the file's place
        QTest::addColumn<int>("items");
        QTest::addColumn<QList<int>>("bad");
        const QByteArray good =
            item(AsRunItem::Kind::Song, QDateTime(QDate(2026, 3, 6), QTime(9, 0)), 60, QStringLiteral("A"))
                .line()
                .toUtf8() +
            "\n";
        QTest::newRow("garbage") << QByteArray("\x7f"
                                               "ELF\x02\x01\n\0\0\0\nxx\n",
                                               14)
                                 << 0 << QList<int>{1, 2, 3};
        QTest::newRow("not utf-8") << QByteArray(good).replace("Srv-01", "Srv-\xff") + good << 1
                                   << QList<int>{1};
        QTest::newRow("unknown kind")
            << QByteArray(good).replace("\tsong\t", "\tnews\t") + good << 1 << QList<int>{1};
        QTest::newRow("ends before it starts")
            << QByteArray(good).replace("2026-03-06T09:01", "2026-03-06T08:01") + good << 1 << QList<int>{1};
        QTest::newRow("too few fields")
            << QByteArray("2026-03-06T09:00:00.000\t2026-03-06T09:01:00.000\tsong\n") + good << 1
            << QList<int>{1};
        QTest::newRow("CR LF and blank lines")
            << QByteArray(good).replace("\n", "\r\n") + "\n" + good << 2 << QList<int>{};
        QTest::newRow("empty") << QByteArray("") << -1 << QList<int>{};
    }
    void filesThatAreNoLog()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, items);
        QFETCH(QList<int>, bad);
        TestStation t;
        const QString path = StationFolder(t.root()).asRunFile(QDate(2026, 3, 6));
        QString error;
        QVERIFY(!AsRunFile::read(path, &error));
        QCOMPARE(error, QStringLiteral("no such file"));
        if (items < 0) { // a folder where the file should be
            QVERIFY(QDir().mkpath(path));
            QVERIFY(!AsRunFile::read(path, &error));
            QCOMPARE(error, QStringLiteral("not a regular file"));
            return;
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const std::optional<AsRunFile::Day> read = AsRunFile::read(path);
        QVERIFY(read);
        QCOMPARE(read->items.size(), items);
        QCOMPARE(read->badLines, bad);
    }

    // A file that cannot be written is said once, not once per item; the items meanwhile are kept
    // and written, in order, by the next write that works; beyond the bound the oldest are lost.
    void aFailedWriteIsSaidOnceAndKept()
    {
        TestStation t;
        AsRunFile file{StationFolder(t.root())};
        const QDateTime noon(QDate(2026, 3, 6), QTime(12, 0));
        const QString path = file.path(noon.date());
        QVERIFY(QDir().mkpath(path));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^as-run log: cannot write ")));
        QString error;
        QVERIFY(!file.append(item(AsRunItem::Kind::Song, noon, 60, QStringLiteral("A")), &error));
        QVERIFY(!error.isEmpty());
        QTest::failOnWarning(QRegularExpression(QStringLiteral("as-run log: cannot write")));
        QVERIFY(!file.append(item(AsRunItem::Kind::Song, noon.addSecs(60), 60, QStringLiteral("B"))));
        QCOMPARE(file.pending(), 2);
        QVERIFY(QDir().rmdir(path));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^as-run log: written again; 3 lines")));
        QVERIFY(file.append(item(AsRunItem::Kind::Song, noon.addSecs(120), 60, QStringLiteral("C"))));
        QCOMPARE(file.pending(), 0);
        const std::optional<AsRunFile::Day> read = AsRunFile::read(path);
        QVERIFY(read);
        QStringList artists;
        for (const AsRunItem& i : read->items)
            artists << i.artist;
        QCOMPARE(artists, (QStringList{"A", "B", "C"}));
        QCOMPARE(file.lost(), 0);
    }

    void overTheBoundTheOldestAreLost()
    {
        TestStation t;
        AsRunFile file{StationFolder(t.root())};
        const QDateTime noon(QDate(2026, 3, 6), QTime(12, 0));
        QVERIFY(QDir().mkpath(file.path(noon.date())));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^as-run log: cannot write ")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^as-run log: more than 20000 lines")));
        for (int i = 0; i < AsRunFile::kMaxPending + 2; ++i)
            file.append(item(AsRunItem::Kind::Song, noon.addSecs(i), 0, QStringLiteral("A")));
        QCOMPARE(file.pending(), AsRunFile::kMaxPending);
        QCOMPARE(file.lost(), 2);
    }
};

QTEST_GUILESS_MAIN(TestAsRunFile)
#include "tst_asrunfile.moc"
