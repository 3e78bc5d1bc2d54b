/*
 * Checks the small text, number and path helpers against fixed inputs and expected outputs. Each
 * slot stands alone, and QtTest runs timeTexts once for every row that timeTexts_data adds. The
 * path cases build a real folder tree in a temporary directory, so the case-insensitive lookups
 * run against the actual file system.
 */
#include "base/Helpers.h"
#include "base/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvaro;

class TestHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // In the data rows, minSec pads the minutes to two digits and drops the fraction, while
    // minSecTenths leaves the minutes unpadded and keeps one decimal. For example, 75.4 s is 1 min
    // 15.4 s, giving "01:15" and "1:15.4". The 59.7 row shows that the seconds are cut, not
    // rounded up to a minute, and 6001 s gives 100 minutes, so the minutes are not capped.
    void timeTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("minSec");
        QTest::addColumn<QString>("minSecTenths");
        QTest::newRow("75.4") << 75.4 << "01:15"
                              << "1:15.4";
        QTest::newRow("125.4") << 125.4 << "02:05"
                               << "2:05.4";
        QTest::newRow("59.7") << 59.7 << "00:59"
                              << "0:59.7";
        QTest::newRow("0") << 0.0 << "00:00"
                           << "0:00.0";
        QTest::newRow("long") << 6001.0 << "100:01"
                              << "100:01.0";
    }
    void timeTexts()
    {
        QFETCH(double, seconds);
        QFETCH(QString, minSec);
        QFETCH(QString, minSecTenths);
        QCOMPARE(MinSec(seconds), minSec);
        QCOMPARE(MinSecTenths(seconds), minSecTenths);
    }

    void textHelpers()
    {
        // Slash, colon and question mark become dashes while blanks stay. In the next case '¿',
        // '?', 'ç', ',' and 'º' each become a dash, but 'é' is kept.
        QCOMPARE(SafeFileName(QStringLiteral("AC/DC: Live?")), QStringLiteral("AC-DC- Live-"));
        QCOMPARE(SafeFileName(QStringLiteral("¿Qué? ç, º")), QStringLiteral("-Qué- -- -"));
        QCOMPARE(SqlQuote(QStringLiteral("Rock'n'Roll")), QStringLiteral("Rock''n''Roll"));
        QCOMPARE(CutAtNul(QStringLiteral("Srv") + QChar(0) + QStringLiteral("xx")), QStringLiteral("Srv"));
        QCOMPARE(CutAtNul(QStringLiteral("abc")), QStringLiteral("abc"));
        // Both separator styles are handled and the extension is dropped. A name with no dot gives
        // a null string.
        QCOMPARE(BaseName(QStringLiteral("C:\\music\\song.mp3")), QStringLiteral("song"));
        QCOMPARE(BaseName(QStringLiteral("/srv/music/song.mp3")), QStringLiteral("song"));
        QCOMPARE(BaseName(QStringLiteral("abc")), QString());
    }

    void cleanTagText()
    {
        // Codes below 20 go, 20..31 stay; blanks only become empty.
        const QString raw = QStringLiteral("Ti") + QChar(0) + QChar(19) + QStringLiteral("tle") + QChar(20);
        QCOMPARE(CleanTagText(raw), QStringLiteral("Title") + QChar(20));
        QCOMPARE(CleanTagText(QStringLiteral("   ")), QString());
        // The NULs go first and the three blanks that remain count as blank-only, so the result is
        // empty. The next case shows that text with content is not trimmed.
        QCOMPARE(CleanTagText(QString(3, QChar(0)) + QStringLiteral("  ")), QString());
        QCOMPARE(CleanTagText(QStringLiteral(" a ")), QStringLiteral(" a "));
    }

    void wholeNumbersRoundHalfToEven()
    {
        // Halves go to the even neighbour, in both signs. A value beyond int's range, such as
        // 1e12, clamps to 2147483647.
        QCOMPARE(toWhole(2.5), 2);
        QCOMPARE(toWhole(3.5), 4);
        QCOMPARE(toWhole(-2.5), -2);
        QCOMPARE(toWhole(15.0), 15);
        QCOMPARE(toWhole(1e12), 2147483647);
    }

    void fileExistsAndCaseInsensitivePaths()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("Radio/Xsound"));
        QFile f(dir.filePath(QStringLiteral("Radio/Xsound/Clip.MP3")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        QVERIFY(FileExists(dir.filePath(QStringLiteral("Radio/Xsound/Clip.MP3"))));
        QVERIFY(FileExists(dir.filePath(QStringLiteral("radio/xsound/clip.mp3"))));
        // FileExists matches names without regard to case, yet a folder is not counted as a file.
        QVERIFY(!FileExists(dir.filePath(QStringLiteral("radio")))); // a folder is not a file
        QVERIFY(!FileExists(dir.filePath(QStringLiteral("radio/none.mp3"))));
        QVERIFY(!FileExists(QString()));

        // Every component that exists comes back in its on-disk case.
        QCOMPARE(resolveCaseInsensitive(dir.filePath(QStringLiteral("RADIO/xSOUND/clip.mp3"))),
                 dir.filePath(QStringLiteral("Radio/Xsound/Clip.MP3")));
        // Missing components are kept as written after the last one that matched.
        QCOMPARE(resolveCaseInsensitive(dir.filePath(QStringLiteral("radio/Time_es/10.wav"))),
                 dir.filePath(QStringLiteral("Radio/Time_es/10.wav")));
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
