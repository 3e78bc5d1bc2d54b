/*
 * Checks the MP3 readers cls_IdTag and cMpeg_Id3v1Tag, and Mp3Reader::findSync, against files
 * built byte by byte: zero-filled buffers with an MPEG header at a chosen offset and an optional
 * ID3v1 tag at the end. Header() gives the sync pair's position counting from 1, or "0" when none
 * is found, and the frame fields, bit rate, frequency and seconds are derived from that header and
 * the file size. Every file goes through one shared TestStation under a fresh numbered name.
 * Several tests reuse one reader across files to prove nothing carries over. cls_IdTag trims tag
 * texts, while cMpeg_Id3v1Tag keeps them padded to the field width.
 */
#include "TestStation.h"

#include "library/Mp3Reader.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::id3v1Tag;
using kelvaro::test::mpegHeader;
using kelvaro::test::TestStation;

namespace {
// size bytes of zeros with data placed at offset (0-based) and an optional tag at the end.
QByteArray fileBytes(qint64 size, const QByteArray& data, qint64 offset = 0, const QByteArray& tag = {})
{
    // The tag overwrites the last tag.size() bytes. For example, fileBytes(4000, header, 0, tag)
    // holds the header at bytes 0 to 3 and the tag at the very end.
    QByteArray b(size, '\0');
    b.replace(offset, data.size(), data);
    if (!tag.isEmpty())
        b.replace(size - tag.size(), tag.size(), tag);
    return b;
}
} // namespace

class TestMp3Reader : public QObject
{
    Q_OBJECT
    TestStation t;
    int counter = 0;

    QString write(const QByteArray& bytes)
    {
        const QString name = QStringLiteral("f%1.mp3").arg(++counter);
        t.writeFile(name, bytes);
        return t.file(name);
    }

private Q_SLOTS:
    // The header sits at offset 0, so Header is "1". BitStr spells out its four bytes as 32 bits.
    // Frames is the integer quotient 10000 ÷ 418 = 23, and Mp3Len is the file size as text.
    void headerAtTheFirstByte()
    {
        cls_IdTag r;
        r.setMp3File(write(fileBytes(10000, QByteArray::fromHex("fffb9064"))));
        QCOMPARE(r.Header(), QStringLiteral("1"));
        QCOMPARE(r.HeaderLen(), 5);
        QCOMPARE(r.BitStr().size(), 32);
        QVERIFY(r.BitStr().startsWith(QLatin1String("11111111111")));
        QCOMPARE(r.BitStr(), QStringLiteral("11111111111110111001000001100100"));
        QCOMPARE(r.Version(), QStringLiteral("1"));
        QCOMPARE(r.Layer(), QStringLiteral("3"));
        QCOMPARE(r.VersionLayer(), QStringLiteral("MPEG 1.0 Layer 3"));
        QCOMPARE(r.BitRate(), qint16(128));
        QCOMPARE(r.Frequency(), 44100);
        QCOMPARE(r.Mode(), QStringLiteral("Joint Stereo"));
        QCOMPARE(r.FrameLength(), qint16(418));
        QCOMPARE(r.Frames(), qint16(10000 / 418));
        QCOMPARE(r.Mp3Len(), QStringLiteral("10000"));
    }

    // Each lead comes before a real header, and headerPos is where that header starts, counting
    // from 1. For example, "00fff2" is three bytes, so the header begins at index 3 and reads 4.
    // With the ID3v2 rows, 10 header bytes plus a 4-byte body put the header at 15. The oversized
    // block instead yields 0.
    void syncPairRules_data()
    {
        QTest::addColumn<QByteArray>("lead");
        QTest::addColumn<int>("headerPos");
        QTest::newRow("0xF2 refused") << QByteArray::fromHex("00fff2") << 4;
        QTest::newRow("0xFC..0xFF refused") << QByteArray::fromHex("fffcfffdfffe00") << 8;
        QTest::newRow("successor tested again") << QByteArray::fromHex("00ff") << 3;
        // The ID3v2 tag is passed over by the size in its header: a false pair in it is no header.
        QTest::newRow("false pair in an ID3v2 block passed over")
            << (QByteArray("ID3\x03\x00\x00\x00\x00\x00\x04", 10) + QByteArray::fromHex("0011fff3")) << 15;
        QTest::newRow("ID3v2 block longer than the file")
            << (QByteArray("ID3\x03\x00\x00\x00\x00\x7f\x7f", 10) + QByteArray::fromHex("0011fff3")) << 0;
    }
    void syncPairRules()
    {
        QFETCH(QByteArray, lead);
        QFETCH(int, headerPos);
        cMpeg_Id3v1Tag r;
        // The lead is at offset 0 and the header follows it directly, in a 4096-byte file.
        r.setArchivoMp3(write(fileBytes(4096, lead + mpegHeader(1, 3, 9, 0, false, 0))));
        QCOMPARE(r.Header(), QString::number(headerPos));
    }

    void frameLengthAndSeconds_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("bitrateIndex");
        QTest::addColumn<int>("freqIndex");
        QTest::addColumn<bool>("padding");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("frameLength");
        QTest::addColumn<int>("seconds");
        // For 128 kbit/s at 44100 Hz, 144 × 128000 ÷ 44100 ≈ 417.96 gives 418, or 419 with
        // padding. The expected seconds equal size × 8 ÷ bit rate with halves going to the even
        // number: 312.5 gives 312, 313.5 gives 314, and 1.5 gives 2.
        QTest::newRow("128k 44.1k") << 1 << 3 << 9 << 0 << false << 5000000 << 128 << 44100 << 418 << 312;
        QTest::newRow("padding") << 1 << 3 << 9 << 0 << true << 5016000 << 128 << 44100 << 419 << 314;
        QTest::newRow("v1 layer III 320k 32k")
            << 1 << 3 << 14 << 2 << false << 40000 << 320 << 32000 << 1440 << 1;
        QTest::newRow("v1 layer III 32k 48k") << 1 << 3 << 1 << 1 << true << 6000 << 32 << 48000 << 97 << 2;
        QTest::newRow("v2 layer III 64k 22.05k")
            << 2 << 3 << 8 << 0 << false << 80000 << 64 << 22050 << 418 << 10;
        QTest::newRow("v2 layer I 256k 16k")
            << 2 << 1 << 14 << 2 << false << 32000 << 256 << 16000 << 2304 << 1;
        QTest::newRow("v2 layer II 8k 24k") << 2 << 2 << 1 << 1 << false << 3000 << 8 << 24000 << 48 << 3;
    }
    void frameLengthAndSeconds()
    {
        QFETCH(int, version);
        QFETCH(int, layer);
        QFETCH(int, bitrateIndex);
        QFETCH(int, freqIndex);
        QFETCH(bool, padding);
        QFETCH(int, size);
        cMpeg_Id3v1Tag r;
        r.setArchivoMp3(
            write(fileBytes(size, mpegHeader(version, layer, bitrateIndex, freqIndex, padding, 3))));
        QTEST(int(r.BitRate()), "bitRate");
        QTEST(r.Frecuencia(), "frequency");
        QTEST(int(r.FrameLength()), "frameLength");
        QTEST(int(r.Segun2()), "seconds");
        QCOMPARE(r.Mode(), QStringLiteral("Mono"));
        QCOMPARE(r.Version(), QString::number(version));
        QCOMPARE(r.Layer(), QString::number(layer));
    }

    // Each caller reuses one reader: what a file does not decode reads 0, never the last file's.
    void aReusedReaderStartsCleanOnEveryFile_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: a path that names no file
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("layer");
        // Frequency index 3 and bit-rate index 15 have no entry.
        QTest::newRow("no table entries")
            << fileBytes(2500000, mpegHeader(1, 3, 15, 3, false, 2)) << 0 << 0 << 0 << QStringLiteral("3");
        QByteArray layer0 = mpegHeader(1, 3, 5, 1, false, 0);
        layer0[1] = char(0xF9); // layer code 00: no bit-rate table
        QTest::newRow("layer 0") << fileBytes(1000, layer0) << 48000 << 0 << 0 << QStringLiteral("0");
        QTest::newRow("no sync pair") << QByteArray(3000, 'a') << 0 << 0 << 0 << QStringLiteral("0");
        QTest::newRow("missing file") << QByteArray() << 0 << 0 << 0 << QStringLiteral("0");
    }
    // A valid, tagged 44100 Hz file is loaded first, so every field holds a value. The row's file
    // must then read only its own values or zero, never the leftovers. For the missing file,
    // ArchivoMp3 reads empty rather than the path.
    void aReusedReaderStartsCleanOnEveryFile()
    {
        QFETCH(QByteArray, bytes);
        cMpeg_Id3v1Tag r;
        r.setArchivoMp3(write(fileBytes(5000000, mpegHeader(1, 3, 9, 0, false, 0), 0,
                                        id3v1Tag("Old", "Band", {}, {}, {}, 0, 1))));
        QCOMPARE(r.Frecuencia(), 44100);
        QCOMPARE(r.Tema().trimmed(), QStringLiteral("Old"));
        const QString path = bytes.isEmpty() ? t.file(QStringLiteral("missing.mp3")) : write(bytes);
        r.setArchivoMp3(path);
        QCOMPARE(r.ArchivoMp3(), bytes.isEmpty() ? QString() : path);
        QTEST(r.Frecuencia(), "frequency");
        QTEST(int(r.BitRate()), "bitRate");
        QTEST(int(r.Segun2()), "seconds");
        QTEST(r.Layer(), "layer");
        QVERIFY(r.Tema().trimmed().isEmpty());
    }

    // A path whose folder and name differ in letter case from the file's is inspected as the file.
    void pathInAnotherLetterCase()
    {
        // The file on disk is Music/Song.MP3 while the reader is given music/song.mp3. Mp3File
        // echoes the path as given, but the values come from the real 5000000-byte file: 5000000 ×
        // 8 ÷ 128000 = 312.5, which reads 312.
        t.writeFile(QStringLiteral("Music/Song.MP3"),
                    fileBytes(5000000, mpegHeader(1, 3, 9, 0, false, 1), 0,
                              id3v1Tag("Title", "Artist", {}, {}, {}, 0, 1)));
        cls_IdTag r;
        r.setMp3File(write(fileBytes(3000, mpegHeader(2, 3, 8, 0, false, 3)))); // reused reader
        const QString asRecorded = t.file(QStringLiteral("music/song.mp3"));
        r.setMp3File(asRecorded);
        QCOMPARE(r.Mp3File(), asRecorded);
        QCOMPARE(r.Frequency(), 44100);
        QCOMPARE(int(r.BitRate()), 128);
        QCOMPARE(int(r.Segun2()), 312);
        QCOMPARE(r.Mode(), QStringLiteral("Joint Stereo"));
        QCOMPARE(r.Title(), QStringLiteral("Title"));
        QCOMPARE(r.Mp3Len(), QStringLiteral("5000000"));
    }

    void fileWithoutSyncPairReadsZeros()
    {
        cls_IdTag r;
        // The valid file first gives a nonzero frequency, so the zeros that follow prove the
        // reset.
        r.setMp3File(write(fileBytes(5000, mpegHeader(1, 3, 9, 0, false, 0))));
        QVERIFY(r.Frequency() != 0);
        r.setMp3File(write(QByteArray(3000, 'a')));
        // The counter still holds the last file's number, so this names the file just written.
        QCOMPARE(r.Mp3File(), t.file(QStringLiteral("f%1.mp3").arg(counter)));
        QCOMPARE(r.Header(), QStringLiteral("0"));
        QCOMPARE(r.Frequency(), 0);
        QCOMPARE(int(r.BitRate()), 0);
        QCOMPARE(int(r.Segun2()), 0);
        QCOMPARE(int(r.FrameLength()), 0);
        // With no sync pair every decoded field is zero and BitStr is empty, but Mp3Len still
        // reports the size.
        QCOMPARE(r.Mp3Len(), QStringLiteral("3000"));
        QVERIFY(r.BitStr().isEmpty());
    }

    void tinyFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("\xff", 1);
        QTest::newRow("sync at the very end") << QByteArray::fromHex("0000fffb");
        QTest::newRow("sync, header cut short") << QByteArray::fromHex("fffb");
    }
    void tinyFiles()
    {
        QFETCH(QByteArray, bytes);
        cls_IdTag r;
        r.setMp3File(write(bytes));
        // With no readable tag, Genre reads "255" and Title is empty, even for an empty file or a
        // header cut off at the end.
        QCOMPARE(r.Genre(), QStringLiteral("255"));
        QVERIFY(r.Title().isEmpty());
        QCOMPARE(r.Mp3Len(), QString::number(bytes.size()));
    }

    void tagTexts()
    {
        cls_IdTag sheet;
        cMpeg_Id3v1Tag importer;
        const QByteArray blanks =
            fileBytes(4000, mpegHeader(1, 3, 9, 0, false, 0), 0,
                      id3v1Tag("Title", "Artist", "Album", "1999", "Comment", 3, 17, ' '));
        const QString p1 = write(blanks);
        sheet.setMp3File(p1);
        importer.setArchivoMp3(p1);
        QCOMPARE(sheet.Title(), QStringLiteral("Title"));
        // The importer keeps the field's 30-character width ("Title" plus 25 blanks), while the
        // sheet trims.
        QCOMPARE(importer.Tema(), QStringLiteral("Title") + QString(25, QLatin1Char(' ')));
        QCOMPARE(sheet.Artist(), QStringLiteral("Artist"));
        QCOMPARE(importer.Artista().size(), 30);
        QCOMPARE(sheet.Album(), QStringLiteral("Album"));
        QCOMPARE(sheet.Year(), QStringLiteral("1999"));
        QCOMPARE(sheet.Comment(), QStringLiteral("Comment"));
        QCOMPARE(sheet.Genre(), QStringLiteral("17"));

        const QString p2 = write(fileBytes(4000, {}, 0, id3v1Tag("Zero", "", "Caf\xe9", "", "", 0, 1, '\0')));
        sheet.setMp3File(p2);
        importer.setArchivoMp3(p2);
        QCOMPARE(sheet.Title(), QStringLiteral("Zero"));
        QCOMPARE(importer.Tema(), QStringLiteral("Zero")); // zero bytes vanish
        QVERIFY(sheet.Artist().isEmpty());
        QCOMPARE(sheet.Album(), QStringLiteral("Café")); // Windows-1252 text

        const QString p3 = write(fileBytes(4000, {}, 0, id3v1Tag("", "", "", "    ", "", 0, 0, ' ')));
        sheet.setMp3File(p3);
        importer.setArchivoMp3(p3);
        QVERIFY(sheet.Title().isEmpty()); // blanks only
        QVERIFY(importer.Tema().isEmpty());
        QVERIFY(sheet.Year().isEmpty());

        // ID3v1.0: a 30-character comment runs into the zero and track bytes.
        QByteArray v10 = id3v1Tag("T", "A", "", "", "", 0, 5, ' ');
        // Offset 97 is where the ID3v1 comment field begins, after the tag marker, title, artist,
        // album and year. The expected text is the first 28 of the 30 characters written.
        v10.replace(97, 30, "123456789012345678901234567890");
        sheet.setMp3File(write(fileBytes(4000, {}, 0, v10)));
        QCOMPARE(sheet.Comment(), QStringLiteral("1234567890123456789012345678"));

        // A header but no tag gives Genre "255" and empty texts.
        sheet.setMp3File(write(fileBytes(4000, mpegHeader(1, 3, 9, 0, false, 0))));
        QCOMPARE(sheet.Genre(), QStringLiteral("255"));
        QVERIFY(sheet.Year().isEmpty());
        QVERIFY(sheet.Album().isEmpty());
        QVERIFY(sheet.Comment().isEmpty());
        QVERIFY(sheet.Title().isEmpty());
        QVERIFY(sheet.Artist().isEmpty());

        // setAlbum keeps the first 30 characters, which here end at "long".
        sheet.setAlbum(QStringLiteral("A new album whose name is longer than thirty"));
        QCOMPARE(sheet.Album(), QStringLiteral("A new album whose name is long"));
        sheet.setAlbum(QStringLiteral("Short"));
        QCOMPARE(sheet.Album(), QStringLiteral("Short"));
    }

    void bufferedScanMatchesTheByteByByteRule()
    {
        // A sync pair split across the scan's internal chunk boundary, preceded by near misses.
        for (const qint64 at : {qint64(256 * 1024 - 1), qint64(256 * 1024), qint64(512 * 1024 - 1)}) {
            // The file is 700 KiB of 0x11 bytes. An FF FC near miss sits three bytes before each
            // header, and both the file reader and findSync must report at + 1.
            QByteArray b(700 * 1024, '\x11');
            b[at - 3] = char(0xFF);
            b[at - 2] = char(0xFC);
            b.replace(at, 4, mpegHeader(1, 3, 9, 0, false, 0));
            cls_IdTag r;
            r.setMp3File(write(b));
            QCOMPARE(r.Header(), QString::number(at + 1));
            QCOMPARE(Mp3Reader::findSync(b), at + 1);
        }
    }

    void realEncoderOutput()
    {
        // Skips unless both sox and lame are installed. sox makes a 10-second, 48 kHz mono sine,
        // and lame encodes it at a constant 64 kbit/s with only an ID3v1 tag.
        const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
        const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
        if (lame.isEmpty() || sox.isEmpty())
            QSKIP("lame and sox make the encoder's file (installed by scripts/install-deps.sh)");
        const QString wav = t.file(QStringLiteral("tone.wav")), mp3 = t.file(QStringLiteral("tone.mp3"));
        QCOMPARE(
            QProcess::execute(sox, {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                                    QStringLiteral("-c"), QStringLiteral("1"), wav, QStringLiteral("synth"),
                                    QStringLiteral("10"), QStringLiteral("sine"), QStringLiteral("440")}),
            0);
        QCOMPARE(QProcess::execute(
                     lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("64"),
                            QStringLiteral("--cbr"), QStringLiteral("--resample"), QStringLiteral("48"),
                            QStringLiteral("--tt"), QStringLiteral("Tone"), QStringLiteral("--ta"),
                            QStringLiteral("Sox"), QStringLiteral("--id3v1-only"), wav, mp3}),
                 0);
        cls_IdTag r;
        r.setMp3File(mp3);
        QCOMPARE(r.Version(), QStringLiteral("1"));
        QCOMPARE(r.Layer(), QStringLiteral("3"));
        QCOMPARE(r.Frequency(), 48000);
        QCOMPARE(r.Mode(), QStringLiteral("Mono"));
        QCOMPARE(int(r.BitRate()), 64);
        // Seconds may differ by one either way from the 10 seconds synthesised.
        QVERIFY2(qAbs(r.Segun2() - 10) <= 1, qPrintable(QString::number(r.Segun2())));
        QCOMPARE(r.Title(), QStringLiteral("Tone"));
        QCOMPARE(r.Artist(), QStringLiteral("Sox"));
    }
};

// QTEST_GUILESS_MAIN, because the reader needs no widgets.
QTEST_GUILESS_MAIN(TestMp3Reader)
#include "tst_mp3reader.moc"
