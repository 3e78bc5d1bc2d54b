// Real music in: files made here by the encoders stations use (lame, flac, oggenc, opusenc, sox,
// ffmpeg) are told by their content, read with their tags, true lengths, loudness, cues and
// covers; their tags are written back without touching the sound; the files found in the wild
// that break readers are each named with a reason while the rest goes on.
#include "AudioFiles.h"
#include "Encoders.h"
#include "TestStation.h"

#include "audio/AudioContainer.h"
#include "audio/AudioLength.h"
#include "audio/loudness/AudioAnalysis.h"
#include "library/AudioTags.h"
#include "library/GenreCatalog.h"
#include "library/ImportBatch.h"
#include "library/ImportFiles.h"
#include "library/ImportPipeline.h"
#include "library/LoudnessScan.h"
#include "library/LoudnessStore.h"
#include "library/Mp3Reader.h"
#include "storage/LibraryDb.h"

#include <QtTest>

#include <thread>

using namespace kelvaro;
using audio::AudioContainer;

namespace {

// The source every file is encoded from: 1 s of silence, 4 s of tone, 1.25 s of silence.
constexpr double kLead = 1.0, kTone = 4.0, kTail = 1.25, kLength = kLead + kTone + kTail;

// An unreadable file gives an empty array, so a missing file compares as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Seven bits a byte with the top bit clear, so n must be below 2^28; e.g. 200 gives 00 00 01 48.
QByteArray syncsafe(quint32 n)
{
    QByteArray b(4, '\0');
    b[0] = char((n >> 21) & 0x7F);
    b[1] = char((n >> 14) & 0x7F);
    b[2] = char((n >> 7) & 0x7F);
    b[3] = char(n & 0x7F);
    return b;
}

// An ID3v2.3 frame and tag, built by hand: the shapes taggers in the wild write.
QByteArray id3Frame(const char* id, const QByteArray& data)
{
    QByteArray f(id);
    f += char(data.size() >> 24);
    f += char(data.size() >> 16);
    f += char(data.size() >> 8);
    f += char(data.size());
    f += QByteArray(2, '\0');
    return f + data;
}

QByteArray id3Tag(const QByteArray& frames)
{
    // Ten-byte header: "ID3", version 3.0, no flags, then the frames' size as syncsafe, not
    // counting the header.
    return QByteArray("ID3\x03\x00\x00", 6) + syncsafe(quint32(frames.size())) + frames;
}

} // namespace

// Every file is made once in m_dir by initTestCase and shared by all tests; tests that change a
// file copy it into their own temporary folder first.
class TestAudioIntake : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_src; // the WAV everything is made from
    QString m_cover;

    QString file(const QString& name) const { return m_dir.filePath(name); }
    // On a failed encode QVERIFY2 records the error and returns from make, not from the caller.
    void make(const QString& tool, const QString& name, const QStringList& args = {})
    {
        QString error;
        QVERIFY2(test::encode(tool, m_src, file(name), args, &error), qPrintable(error));
    }

private Q_SLOTS:
    // Everything later tests read is made here: the padded tone WAV, a one-frame cover image and
    // one encode per format.
    void initTestCase()
    {
        m_src = file(QStringLiteral("source.wav"));
        QVERIFY(test::writeTonePadded(m_src, kLead, kTone, kTail));
        m_cover = file(QStringLiteral("cover.jpg"));
        QString error;
        QVERIFY2(
            test::runTool(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=red:s=32x32"),
                           QStringLiteral("-frames:v"), QStringLiteral("1"), m_cover},
                          &error),
            qPrintable(error));
        // CBR at 128 kbit/s with title, artist, album Red, year 1999 and the cover, which
        // tagsAndCover expects back.
        make(QStringLiteral("lame"), QStringLiteral("cbr.mp3"),
             {QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("--tt"), QStringLiteral("Cbr Song"),
              QStringLiteral("--ta"), QStringLiteral("Cbr Band"), QStringLiteral("--tl"),
              QStringLiteral("Red"), QStringLiteral("--ty"), QStringLiteral("1999"), QStringLiteral("--ti"),
              m_cover});
        // VBR with only ID3v2 tags, the base id3v1FirstThenId3v2 appends ID3v1 tags to.
        make(QStringLiteral("lame"), QStringLiteral("vbr.mp3"),
             {QStringLiteral("-V"), QStringLiteral("4"), QStringLiteral("--id3v2-only"),
              QStringLiteral("--tt"), QStringLiteral("Vbr Song"), QStringLiteral("--ta"),
              QStringLiteral("Vbr Band")});
        // No Info frame: the length comes from counting the frames.
        make(QStringLiteral("lame"), QStringLiteral("noinfo.mp3"),
             {QStringLiteral("-b"), QStringLiteral("160"), QStringLiteral("-t")});
        make(QStringLiteral("flac"), QStringLiteral("t.flac"),
             {QStringLiteral("--tag=TITLE=Flac Song"), QStringLiteral("--tag=ARTIST=Flac Band"),
              QStringLiteral("--tag=ISRC=USRC17607839"), QStringLiteral("--tag=COMPOSER=Someone")});
        make(QStringLiteral("oggenc"), QStringLiteral("t.ogg"),
             {QStringLiteral("-t"), QStringLiteral("Ogg Song"), QStringLiteral("-a"),
              QStringLiteral("Ogg Band")});
        make(QStringLiteral("opusenc"), QStringLiteral("t.opus"),
             {QStringLiteral("--title"), QStringLiteral("Opus Song"), QStringLiteral("--artist"),
              QStringLiteral("Opus Band")});
        make(QStringLiteral("sox"), QStringLiteral("t.aiff"));
        // +faststart puts the moov atom ahead of the sound, the opposite of late.m4a.
        make(QStringLiteral("ffmpeg"), QStringLiteral("t.m4a"),
             {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("96k"),
              QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-metadata"),
              QStringLiteral("title=M4a Song"), QStringLiteral("-metadata"),
              QStringLiteral("artist=M4a Band")});
        // FFmpeg's own order: the moov atom after the sound.
        make(QStringLiteral("ffmpeg"), QStringLiteral("late.m4a"),
             {QStringLiteral("-c:a"), QStringLiteral("aac")});
        const QByteArray late = readAll(file(QStringLiteral("late.m4a")));
        // Guards the row for late.m4a: without moov after mdat it would test nothing t.m4a does
        // not.
        QVERIFY(late.indexOf("moov") > late.indexOf("mdat"));
        QVERIFY(QFile::copy(m_src, file(QStringLiteral("t.wav"))));
        // Files whose names lie about their format: they must be read by content.
        QVERIFY(QFile::copy(file(QStringLiteral("t.flac")), file(QStringLiteral("flac named.mp3"))));
        QVERIFY(QFile::copy(file(QStringLiteral("t.aiff")), file(QStringLiteral("aiff named.mp3"))));
        // A text file named .mp3, read as NoAudio by badInput.
        QVERIFY(writeAll(file(QStringLiteral("text.mp3")), "These are the liner notes, not a song.\n"));
    }

    // Every format by its bytes: the container, the length without decoding and as decoded, the
    // tags, and the music between 1 s and 5 s of the 6.25 s.
    void formatsByContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("container");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("lengthFrom");
        // The length source defaults to Container for formats whose header states the length.
        const auto row = [](const char* name, AudioContainer c, const char* artist, const char* title,
                            audio::AudioLength::Source from = audio::AudioLength::Source::Container) {
            QTest::newRow(name) << QString::fromUtf8(name) << int(c) << QString::fromUtf8(artist)
                                << QString::fromUtf8(title) << int(from);
        };
        using S = audio::AudioLength::Source;
        row("cbr.mp3", AudioContainer::Mpeg, "Cbr Band", "Cbr Song", S::InfoFrame);
        row("vbr.mp3", AudioContainer::Mpeg, "Vbr Band", "Vbr Song", S::InfoFrame);
        // With no tags, the artist comes out as the file name without its extension and the title
        // as "[No establecido]".
        row("noinfo.mp3", AudioContainer::Mpeg, "noinfo", "[No establecido]", S::FrameScan);
        row("t.flac", AudioContainer::Flac, "Flac Band", "Flac Song");
        row("t.ogg", AudioContainer::OggVorbis, "Ogg Band", "Ogg Song");
        row("t.opus", AudioContainer::OggOpus, "Opus Band", "Opus Song");
        row("t.wav", AudioContainer::Wav, "t", "[No establecido]");
        row("t.aiff", AudioContainer::Aiff, "t", "[No establecido]");
        row("t.m4a", AudioContainer::Mp4, "M4a Band", "M4a Song");
        row("late.m4a", AudioContainer::Mp4, "late", "[No establecido]");
        row("flac named.mp3", AudioContainer::Flac, "Flac Band", "Flac Song");
        row("aiff named.mp3", AudioContainer::Aiff, "aiff named", "[No establecido]");
    }
    void formatsByContent()
    {
        QFETCH(QString, name);
        QFETCH(int, container);
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(int, lengthFrom);
        QString error;
        const std::optional<audio::AudioLength> length = audio::probeAudioLength(file(name), &error);
        QVERIFY2(length, qPrintable(error));
        QCOMPARE(int(length->container), container);
        QCOMPARE(int(length->source), lengthFrom);
        // All lengths must be within 0.06 s of the 6.25 s source.
        QVERIFY2(qAbs(length->seconds() - kLength) < 0.06, qPrintable(QString::number(length->seconds())));

        const ImportedFile f = readImportFile(m_dir.path(), name, true);
        QVERIFY2(f.ok(), qPrintable(f.why()));
        QCOMPARE(f.artist, artist);
        QCOMPARE(f.title, title);
        // 6.25 s gives 6 whole seconds.
        QCOMPARE(f.seconds, 6);
        QVERIFY2(qAbs(f.extras.lengthSeconds - kLength) < 0.06,
                 qPrintable(QString::number(f.extras.lengthSeconds)));
        // The decoded length and the probed length must agree within 0.03 s.
        QVERIFY2(qAbs(f.extras.lengthSeconds - length->seconds()) < 0.03,
                 "the decoder plays what the probe says");
        // Cue in must sit within 0.04 s of the end of the 1 s silence; cue out within 0.1 s of the
        // tone's end at 5 s.
        QVERIFY2(f.extras.cueIn && qAbs(*f.extras.cueIn - kLead) < 0.04,
                 qPrintable(QString::number(*f.extras.cueIn)));
        QVERIFY2(f.extras.cueOut && qAbs(*f.extras.cueOut - (kLead + kTone)) < 0.1,
                 qPrintable(QString::number(*f.extras.cueOut)));
        // A 440 Hz sine at half scale on both sides: -7 LUFS whatever the codec.
        QVERIFY(f.extras.loudness && !f.extras.loudnessFromReplayGain);
        QVERIFY2(qAbs(f.extras.loudness->integratedLufs + 7.0) < 0.7,
                 qPrintable(QString::number(f.extras.loudness->integratedLufs)));
        QCOMPARE(int(f.container), container);
    }

    // The tags beyond artist and title go beside the row; the cover in the MP3 becomes a file
    // of the covers folder, never written over one that is there.
    void tagsAndCover()
    {
        // ISRC and COMPOSER come from the FLAC encode's extra tags.
        const ImportedFile flac = readImportFile(m_dir.path(), QStringLiteral("t.flac"), true);
        QVERIFY(flac.extras.tags);
        QCOMPARE(flac.extras.tags->isrc, QStringLiteral("USRC17607839"));
        QCOMPARE(flac.extras.tags->composer, QStringLiteral("Someone"));

        test::TestStation t;
        const QString imgs = t.file(QStringLiteral("Imgs"));
        ImportReadOptions options;
        options.coverFolder = imgs;
        const ImportedFile mp3 = readImportFile(m_dir.path(), QStringLiteral("cbr.mp3"), options);
        QVERIFY2(mp3.ok(), qPrintable(mp3.why()));
        QCOMPARE(mp3.extras.tags->album, QStringLiteral("Red"));
        QCOMPARE(mp3.extras.tags->year, QStringLiteral("1999"));
        // The cover is named after artist and album under Covers/ in coverFolder, and its bytes
        // equal the embedded image.
        QCOMPARE(mp3.extras.coverFile, QStringLiteral("Covers/Cbr Band-Red.jpg"));
        QCOMPARE(readAll(imgs + QStringLiteral("/Covers/Cbr Band-Red.jpg")), readAll(m_cover));

        // The operator's own cover of that album stays; the song takes it.
        QVERIFY(writeAll(imgs + QStringLiteral("/Covers/Cbr Band-Red.jpg"), "\xFF\xD8\xFF chosen"));
        // A second import of the same song gives the same path and leaves the operator's bytes in
        // place.
        const ImportedFile again = readImportFile(m_dir.path(), QStringLiteral("cbr.mp3"), options);
        QCOMPARE(again.extras.coverFile, QStringLiteral("Covers/Cbr Band-Red.jpg"));
        QCOMPARE(readAll(imgs + QStringLiteral("/Covers/Cbr Band-Red.jpg")),
                 QByteArray("\xFF\xD8\xFF chosen"));
    }

    // ID3v1 still gives artist and title where it has them, so older libraries read the same;
    // ID3v2 where it has none.
    void id3v1FirstThenId3v2()
    {
        const QByteArray v2only = readAll(file(QStringLiteral("vbr.mp3")));
        // An ID3v1 tag appended to a file that has only ID3v2: both fields must come from ID3v1.
        QVERIFY(writeAll(file(QStringLiteral("both.mp3")),
                         v2only + test::id3v1Tag("Old Title", "Old Band", "", "1990", "", 0, 12)));
        const ImportedFile both = readImportFile(m_dir.path(), QStringLiteral("both.mp3"), true);
        QCOMPARE(both.artist, QStringLiteral("Old Band"));
        QCOMPARE(both.title, QStringLiteral("Old Title"));
        // Here the ID3v1 title is empty, so only the title falls back to ID3v2's "Vbr Song".
        QVERIFY(writeAll(file(QStringLiteral("halfv1.mp3")),
                         v2only + test::id3v1Tag("", "Old Band", "", "1990", "", 0, 12)));
        const ImportedFile half = readImportFile(m_dir.path(), QStringLiteral("halfv1.mp3"), true);
        QCOMPARE(half.artist, QStringLiteral("Old Band"));
        QCOMPARE(half.title, QStringLiteral("Vbr Song"));
        // With false as the last argument, the artist is the whole file name with extension and
        // the title kNoTitle, though vbr.mp3 carries ID3v2 tags.
        const ImportedFile untagged = readImportFile(m_dir.path(), QStringLiteral("vbr.mp3"), false);
        QCOMPARE(untagged.artist, QStringLiteral("vbr.mp3"));
        QCOMPARE(untagged.title, kNoTitle);
    }

    // The header scan passes over the ID3v2 tag: a sync pair in the picture is never the frame.
    void headerAfterTheTag()
    {
        // A JPEG start, then after 68 bytes a four-byte sync pattern that a scan ignoring the tag
        // would take for a frame.
        QByteArray picture = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(64, 'j');
        picture += QByteArray("\xFF\xFB\x90\x44", 4) + QByteArray(64, 'j'); // a false frame
        // APIC data: encoding 0, "image/jpeg" and its zero, picture type 3, an empty description:
        // 14 bytes before the picture.
        const QByteArray apic = id3Frame("APIC", QByteArray("\x00image/jpeg\x00\x03\x00", 14) + picture);
        const QByteArray tag = id3Tag(apic);
        const QByteArray audio = readAll(file(QStringLiteral("noinfo.mp3")));
        QVERIFY(writeAll(file(QStringLiteral("falsesync.mp3")), tag + audio));
        cls_IdTag reader;
        reader.setMp3File(file(QStringLiteral("falsesync.mp3")));
        // noinfo.mp3 begins with its first frame, so the frame is at byte tag.size(); Header()
        // counts from 1 and reports tag.size() + 1.
        QCOMPARE(reader.Header(), QString::number(tag.size() + 1));
        // 160 kbit/s is the rate noinfo.mp3 was encoded at, proving the real frame was read.
        QCOMPARE(reader.BitRate(), qint16(160));
        const ImportedFile f = readImportFile(m_dir.path(), QStringLiteral("falsesync.mp3"), true);
        QVERIFY2(f.ok(), qPrintable(f.why()));
        QCOMPARE(f.bitRate, QStringLiteral("160"));
    }

    // What breaks readers: each file is named with its reason, or read with a note.
    void badInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("skip"); // -1: read
        QTest::addColumn<QString>("says");
        const QByteArray mp3 = readAll(file(QStringLiteral("noinfo.mp3")));
        // A syncsafe size of all 7F bytes is 2^28 − 1 bytes, far past a file of about 4 kB.
        QTest::newRow("ID3v2 past the end")
            << "past.mp3" << (QByteArray("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10) + mp3.left(4000))
            << int(ImportSkip::Damaged) << "ID3v2 tag says";
        QTest::newRow("text named .mp3")
            << "text.mp3" << QByteArray() << int(ImportSkip::NoAudio) << "not an audio file";
        // The title frame is still read and the file imported; only the 20 MB picture is left out
        // with a note.
        QTest::newRow("20 MB picture")
            << "bigpicture.mp3"
            << (id3Tag(id3Frame("TIT2", QByteArray("\x00Big", 4)) +
                       id3Frame("APIC", QByteArray("\x00image/jpeg\x00\x03\x00\xFF\xD8\xFF", 17) +
                                            QByteArray(20 * 1024 * 1024, '\x11'))) +
                mp3)
            << -1 << "too large to be a cover";
        // Two bytes per QChar in the chosen order, with no byte order mark.
        const auto utf16 = [](const QString& s, bool bigEndian) {
            QByteArray b;
            for (QChar c : s) {
                const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
                b += bigEndian ? hi : lo;
                b += bigEndian ? lo : hi;
            }
            return b;
        };
        // Encoding byte 1 on both frames, the title little-endian and the artist big-endian; both
        // must read back as written.
        QTest::newRow("UTF-16 without BOM")
            << "nobom.mp3"
            << (id3Tag(id3Frame("TIT2", '\x01' + utf16(QStringLiteral("Canción"), false)) +
                       id3Frame("TPE1", '\x01' + utf16(QStringLiteral("Los Díaz"), true))) +
                mp3)
            << -1 << "without a byte order mark";
        QByteArray flac = readAll(file(QStringLiteral("t.flac")));
        // After the 4-byte "fLaC" and a 4-byte block header, the 34 STREAMINFO bytes are zeroed.
        flac.replace(8, 34, QByteArray(34, '\0')); // STREAMINFO: no rate, no channels, no lengths
        QTest::newRow("FLAC with a broken STREAMINFO")
            << "broken.flac" << flac << int(ImportSkip::Damaged) << "";
        // Only the 44-byte header is kept, so the file has no samples at all.
        QByteArray wav = readAll(m_src).left(44);
        wav.replace(40, 4, QByteArray(4, '\0')); // a data chunk of no frames
        QTest::newRow("no sound in it") << "nothing.wav" << wav << int(ImportSkip::Damaged) << "";
        QTest::newRow("empty") << "empty.mp3" << QByteArray() << int(ImportSkip::Empty) << "";
    }
    void badInput()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, skip);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // text.mp3 is read where initTestCase wrote it, its row's bytes being empty; every other
        // row is written into a fresh folder.
        const QString folder = name == QLatin1String("text.mp3") ? m_dir.path() : dir.path();
        if (folder == dir.path())
            QVERIFY(writeAll(dir.filePath(name), bytes));
        const ImportedFile f = readImportFile(folder, name, true);
        if (skip < 0) {
            QVERIFY2(f.ok(), qPrintable(f.why()));
            QVERIFY2(f.notes.join(QLatin1Char(' ')).contains(says),
                     qPrintable(f.notes.join(QLatin1Char('|'))));
            QCOMPARE(f.seconds, 6);
            if (name == QLatin1String("nobom.mp3")) {
                QCOMPARE(f.title, QStringLiteral("Canción"));
                QCOMPARE(f.artist, QStringLiteral("Los Díaz"));
            }
        } else {
            QVERIFY(!f.ok());
            QCOMPARE(int(*f.skipped), skip);
            // An empty says matches any reason.
            QVERIFY2(f.why().contains(says), qPrintable(f.why()));
        }
    }

    // A file that grows while it is decoded is not taken as it was read.
    void fileChangedWhileRead()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(file(QStringLiteral("t.wav")), dir.filePath(QStringLiteral("growing.wav"))));
        ImportReadOptions options;
        bool grown = false;
        // The cancel check serves as a hook: its first call appends 4096 bytes while the file is
        // being decoded, and it never cancels.
        options.cancelled = [&] {
            if (!grown) {
                QFile f(dir.filePath(QStringLiteral("growing.wav")));
                grown = f.open(QIODevice::Append) && f.write(QByteArray(4096, '\0')) == 4096;
            }
            return false;
        };
        const ImportedFile f = readImportFile(dir.path(), QStringLiteral("growing.wav"), options);
        QVERIFY(grown);
        QVERIFY(!f.ok());
        QCOMPARE(int(*f.skipped), int(ImportSkip::Changed));
    }

    // ReplayGain stands in for a measurement until a scan measures the audio.
    void replayGainStandsIn()
    {
        test::TestStation t;
        QDir().mkpath(t.file(QStringLiteral("music")));
        QString error;
        // A track gain of −7.50 dB and a peak of 0.5 for the import to stand in with.
        QVERIFY2(test::encode(QStringLiteral("flac"), m_src, t.file(QStringLiteral("music/rg.flac")),
                              {QStringLiteral("--tag=REPLAYGAIN_TRACK_GAIN=-7.50 dB"),
                               QStringLiteral("--tag=REPLAYGAIN_TRACK_PEAK=0.5")},
                              &error),
                 qPrintable(error));
        const ImportedFile f =
            readImportFile(t.file(QStringLiteral("music")), QStringLiteral("rg.flac"), true);
        QVERIFY2(f.ok(), qPrintable(f.why()));
        QVERIFY(f.extras.loudnessFromReplayGain);
        QCOMPARE(f.extras.loudness->integratedLufs, -10.5);
        // A peak of 0.5 is 20 · log10(0.5) ≈ −6.02 dBTP.
        QVERIFY(qAbs(f.extras.loudness->truePeakDbtp + 6.02) < 0.01);

        // A station with one server whose music folder holds rg.flac and one genre, so the batch
        // and database have somewhere to put the row.
        t.writeServers(
            {{QStringLiteral("Srv-01"), QStringLiteral("Main"), {}, t.file(QStringLiteral("music")), 0}});
        t.writeCatalogue(QStringLiteral("Srv-01"), {{QStringLiteral("Pop"), 0}});
        ServerTable servers;
        servers.at(1) = {
            QStringLiteral("Srv-01"), QStringLiteral("Main"), {}, t.file(QStringLiteral("music")), 0};
        servers.ServerCount = 1;
        ImportBatch batch(servers, StationFolder(t.root()));
        QVERIFY(batch.add(QStringLiteral("Srv-01"), QStringLiteral("M00001"), f, nullptr));
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        QList<ImportRow> rows = batch.rows();
        // The saved row's loudness must carry the ReplayGain values, flagged as such, together
        // with both cues.
        QVERIFY(saveImportRows(db, rows, {}));
        const std::optional<LoudnessRow> stood =
            LoudnessStore(db).findLoudness(QStringLiteral("Srv-01"), rows[0].id);
        QVERIFY(stood && stood->fromReplayGain && stood->cueIn && stood->cueOut);
        QCOMPARE(*stood->integratedLufs, -10.5);

        LoudnessScan scan(StationFolder(t.root()), t.config());
        QSignalSpy done(&scan, &LoudnessScan::finished);
        // The scan covers this one file; finished must come within 30 s with one file measured.
        scan.start({{QStringLiteral("Srv-01"), rows[0].id, t.file(QStringLiteral("music/rg.flac"))}}, false);
        QVERIFY(done.wait(30000));
        QCOMPARE(done.first().first().value<LoudnessScanSummary>().measured, 1);
        const std::optional<LoudnessRow> measured =
            LoudnessStore(db).findLoudness(QStringLiteral("Srv-01"), rows[0].id);
        QVERIFY(measured && !measured->fromReplayGain);
        QVERIFY(qAbs(*measured->integratedLufs + 7.0) < 0.7);
    }

    // Title, artist and album written into each format's own tag read back the same; the sound
    // decodes to the same samples as before.
    void tagsWrittenBack_data()
    {
        QTest::addColumn<QString>("name");
        // One row per format that writeAudioTags must handle.
        for (const char* n :
             {"cbr.mp3", "noinfo.mp3", "t.flac", "t.ogg", "t.opus", "t.m4a", "t.wav", "t.aiff"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void tagsWrittenBack()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(QFile::copy(file(name), path));
        // Frame count and loudness are taken before writing so the sound can be shown untouched.
        const std::optional<audio::AudioAnalysis> before = audio::analyseAudio(path);
        QVERIFY(before);
        QString error;
        // Non-ASCII title and artist check that each format's tag keeps the text.
        QVERIFY2(writeAudioTags(path, QStringLiteral("Título €"), QStringLiteral("Ärtist"),
                                QStringLiteral("Album"), &error),
                 qPrintable(error));
        const AudioTags tags = readAudioTags(path);
        QCOMPARE(tags.title, QStringLiteral("Título €"));
        QCOMPARE(tags.artist, QStringLiteral("Ärtist"));
        QCOMPARE(tags.album, QStringLiteral("Album"));
        const std::optional<audio::AudioAnalysis> after = audio::analyseAudio(path);
        QVERIFY(after);
        QCOMPARE(after->frames, before->frames);
        QCOMPARE(after->loudness.integratedLufs, before->loudness.integratedLufs);
        QCOMPARE(after->loudness.truePeakDbtp, before->loudness.truePeakDbtp);
        // Only the file itself may remain, with no temporary copy left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name}); // no copy left
        if (name.endsWith(QLatin1String(".mp3"))) {
            const QByteArray bytes = readAll(path);
            // The MP3 now begins with an ID3v2.4 header, "ID3" then version byte 4.
            QVERIFY(bytes.startsWith("ID3\x04"));
            cls_IdTag v1;
            v1.setMp3File(path);
            QCOMPARE(v1.Title(), QStringLiteral("Título €"));
            QCOMPARE(v1.Artist(), QStringLiteral("Ärtist"));
            if (name == QLatin1String("cbr.mp3"))
                QCOMPARE(v1.Year(), QStringLiteral("1999")); // kept from the tag that was there
        }
    }

    // A text the MP3's ID3v1 cannot hold is refused before anything is written.
    void tagRefusedLeavesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.mp3"));
        QVERIFY(QFile::copy(file(QStringLiteral("cbr.mp3")), path));
        const QByteArray before = readAll(path);
        QString error;
        // A title ID3v1 cannot hold is refused with an error, and the file's bytes stay as they
        // were.
        QVERIFY(!writeAudioTags(path, QStringLiteral("日本"), QStringLiteral("A"), QString(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), before);
        // A file that is not audio is refused too.
        QVERIFY(!writeAudioTags(file(QStringLiteral("text.mp3")), QStringLiteral("T"), QStringLiteral("A"),
                                QString(), &error));
    }

    void containersOfByteBuffers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("container");
        const QByteArray flac = readAll(file(QStringLiteral("t.flac"))).left(8192);
        const QByteArray mp3 = readAll(file(QStringLiteral("noinfo.mp3"))).left(8192);
        // TIT2 with encoding byte 0 and the text "x", so the FLAC starts after the tag.
        QTest::newRow("FLAC after an ID3v2 tag")
            << id3Tag(id3Frame("TIT2", QByteArray("\0x", 2))) + flac << int(AudioContainer::Flac);
        // 700 junk bytes before the MP3: the frames must still be found.
        QTest::newRow("MP3 after junk") << QByteArray(700, 'j') + mp3 << int(AudioContainer::Mpeg);
        // One frame header followed by no further frame must not count as MPEG.
        QTest::newRow("a lone false frame")
            << QByteArray("\xFF\xFB\x90\x44", 4) + QByteArray(3000, 'x') << int(AudioContainer::Unknown);
        QTest::newRow("JPEG") << readAll(m_cover) << int(AudioContainer::Unknown);
        QTest::newRow("text") << QByteArray("hello\n") << int(AudioContainer::Unknown);
        QTest::newRow("nothing") << QByteArray() << int(AudioContainer::Unknown);
    }
    void containersOfByteBuffers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, container);
        QCOMPARE(int(audio::detectContainer(bytes).container), container);
        readAudioTags(bytes); // never crashes, whatever it holds
    }

    // Files come back in the order named, read side by side; a cancel ends the run.
    void pipelineKeepsOrder()
    {
        QStringList names;
        for (int i = 0; i < 40; ++i)
            names.append(QString::number(i));
        // running counts reads in progress; most keeps the highest count seen.
        std::atomic<int> running{0}, most{0};
        ImportPipeline pipeline(
            names,
            [&](const QString& n, const std::function<bool()>&) {
                most = std::max(most.load(), ++running);
                // Sleeps of (n × 7) % 5 ms, e.g. 2 ms for "1" and 1 ms for "3", make reads finish
                // out of order.
                std::this_thread::sleep_for(std::chrono::milliseconds((n.toInt() * 7) % 5));
                --running;
                ImportedFile f;
                f.fileName = n;
                return f;
            },
            4, 8);
        QStringList got;
        ImportedFile f;
        // Results are taken until next stops returning Ready, and must come in the names' order.
        while (pipeline.next(&f) == ImportPipeline::Wait::Ready)
            got.append(f.fileName);
        QCOMPARE(got, names);
        QVERIFY(most.load() >= 1 && most.load() <= 4);

        // The read for "3" waits until cancelled, so only the results before it can arrive.
        ImportPipeline stopped(names, [](const QString& n, const std::function<bool()>& cancelled) {
            while (n == QLatin1String("3") && !cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ImportedFile f;
            f.fileName = n;
            return f;
        });
        int taken = 0;
        // Takes at most three results, for "0", "1" and "2", then cancels; next must then return
        // End, not wait on the blocked read.
        while (taken < 3 && stopped.next(&f) == ImportPipeline::Wait::Ready)
            ++taken;
        stopped.cancel();
        QCOMPARE(stopped.next(&f), ImportPipeline::Wait::End);
    }

    // A copy never replaces a file: the same content is that file, another one gets a number.
    void copiesIntoTheGenresFolder()
    {
        QTemporaryDir into;
        bool copied = false;
        QString why;
        const QString src = file(QStringLiteral("cbr.mp3"));
        // The first copy is made; a second of the same content returns the same name without
        // copying, and existingCopy finds it.
        QCOMPARE(copyIntoFolder(src, into.path(), &copied, &why), QStringLiteral("cbr.mp3"));
        QVERIFY(copied);
        QCOMPARE(copyIntoFolder(src, into.path(), &copied, &why), QStringLiteral("cbr.mp3"));
        QVERIFY(!copied);
        QCOMPARE(existingCopy(src, into.path()), QStringLiteral("cbr.mp3"));
        // Another file already named vbr.mp3 makes the copy take "vbr (2).mp3" and leaves that
        // file untouched.
        QVERIFY(writeAll(into.filePath(QStringLiteral("vbr.mp3")), "another song"));
        QCOMPARE(copyIntoFolder(file(QStringLiteral("vbr.mp3")), into.path(), &copied, &why),
                 QStringLiteral("vbr (2).mp3"));
        QVERIFY(copied);
        QCOMPARE(readAll(into.filePath(QStringLiteral("vbr.mp3"))), QByteArray("another song"));
        QCOMPARE(readAll(into.filePath(QStringLiteral("vbr (2).mp3"))),
                 readAll(file(QStringLiteral("vbr.mp3"))));
        // cbr.mp3, vbr.mp3 and vbr (2).mp3: three files.
        QCOMPARE(QDir(into.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // no copy left over
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestAudioIntake)
#include "tst_audiointake.moc"
