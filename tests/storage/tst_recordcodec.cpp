/*
 * Exercises the byte-level storage layer: cp1252 text conversion, the little-endian RecordWriter
 * and RecordReader pair, the 128-byte slots that slotfile::join builds and slotfile::forEach
 * walks, the refusal of texts the code page cannot hold, and the helpers that read regular files
 * and write whole files. Each slot checks its own data or its own QTemporaryDir, so no check
 * depends on another's state.
 */
#include "base/Cp1252.h"
#include "storage/RecordCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace kelvaro;

class TestRecordCodec : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyByteRoundTrips()
    {
        // All 256 byte values must decode to 256 characters and encode back unchanged, so no byte
        // is lost when a record is loaded and saved again.
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        const QString text = cp1252::decode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(cp1252::encode(text), all);
        QCOMPARE(cp1252::decode("\x80\xf1\x93"), QStringLiteral("€ñ“"));
        QCOMPARE(cp1252::encode(QStringLiteral("Año €")), QByteArray("A\xf1o \x80"));
        // A character outside the code page is written as a single '?', while representable()
        // reports it as one that cannot be stored.
        QCOMPARE(cp1252::encode(QStringLiteral("日")), QByteArray("?"));
        QVERIFY(!cp1252::representable(QStringLiteral("日")));
    }

    void fieldsArePackedLittleEndian()
    {
        RecordWriter w;
        w.putSingle(15.0f);
        w.putLong(-2);
        w.putByte(200);
        w.putFixedText(QStringLiteral("Srv"), 6, StoredField::Text);
        w.putVarText(QStringLiteral("Música"), StoredField::Text);
        // Each value's lowest byte comes first: -2 as fe ff ff ff, 200 as the single byte c8, the
        // 6-wide fixed text padded with spaces, and the variable text led by a 16-bit length, 06
        // 00 for the six characters of Música.
        QCOMPARE(w.bytes().toHex(), QByteArray("00007041"
                                               "feffffff"
                                               "c8"
                                               "537276202020"
                                               "0600"
                                               "4dfa73696361"));

        RecordReader r(w.bytes());
        QCOMPARE(r.single(), 15.0f);
        QCOMPARE(r.long32(), -2);
        QCOMPARE(r.byte(), quint8(200));
        QCOMPARE(r.fixedText(6), QStringLiteral("Srv   "));
        QCOMPARE(r.varText(), QStringLiteral("Música"));
        QVERIFY(!r.overrun());
        QCOMPARE(r.long32(), 0); // past the end: zeros
        QVERIFY(r.overrun());
    }

    void fixedTextIsCutToWidth()
    {
        RecordWriter w;
        w.putFixedText(QStringLiteral("ABCDEFGHIJ"), 4, StoredField::Text);
        QCOMPARE(w.bytes(), QByteArray("ABCD"));
    }

    void lengthRunningPastTheDataIsAnOverrun()
    {
        // The length prefix says 16 bytes but only 3 follow, so varText yields the 3 it has and
        // flags the overrun instead of failing outright.
        RecordReader r(QByteArray("\x10\x00"
                                  "abc",
                                  5));
        QCOMPARE(r.varText(), QStringLiteral("abc"));
        QVERIFY(r.overrun());
    }

    void slotsAreWrittenWhole()
    {
        QByteArray file;
        // Each record is padded with zeros to a 128-byte slot, so two short records make a
        // 256-byte file.
        QVERIFY(slotfile::join({QByteArray("aa"), QByteArray("bbb")}, file, nullptr));
        QCOMPARE(file.size(), 2 * 128);
        QCOMPARE(file.mid(2, 126), QByteArray(126, '\0'));
        QCOMPARE(file.mid(128 + 3), QByteArray(125, '\0'));
        // Collects the slots in order; the callback's false return stops forEach, so stopAfter = 1
        // ends the walk after index 0.
        const auto slotsOf = [](const QByteArray& f, int stopAfter = 100) {
            QList<QByteArray> out;
            slotfile::forEach(f, [&](int index, QByteArrayView slot) {
                out.append(slot.toByteArray());
                return index + 1 < stopAfter;
            });
            return out;
        };
        QCOMPARE(slotsOf(file), (QList<QByteArray>{QByteArray("aa") + QByteArray(126, '\0'),
                                                   QByteArray("bbb") + QByteArray(125, '\0')}));
        // A file that ends right after its last record's data still gives its records.
        QCOMPARE(slotsOf(file.left(128 + 3)), (QList<QByteArray>{file.left(128), "bbb"}));
        QCOMPARE(slotsOf(file, 1).size(), 1); // the reader stops when it is told

        SaveError error;
        // A 129-byte record cannot fit one slot, so join fails, leaves the output empty and
        // reports the size against the 128-byte limit.
        QVERIFY(!slotfile::join({QByteArray(129, 'x')}, file, &error));
        QVERIFY(file.isEmpty());
        QCOMPARE(error.kind, SaveError::Kind::TooLong);
        QCOMPARE(error.bytes, 129);
        QCOMPARE(error.limit, 128);
    }

    void textsTheCodePageCannotHoldAreRefused()
    {
        RecordWriter w;
        w.putVarText(QStringLiteral("Música €"), StoredField::ServerName);
        // With width 6 only "Srv-01" is kept, so the characters cut away never reach the check and
        // stored() still succeeds.
        w.putFixedText(QStringLiteral("Srv-01日本"), 6,
                       StoredField::ServerCode); // the cut part is not stored
        QVERIFY(w.stored());
        w.putVarText(QStringLiteral("/srv/Музыка"), StoredField::ServerPath);
        w.putVarText(QStringLiteral("日"), StoredField::ServerDescription);
        SaveError error;
        QVERIFY(!w.stored(&error));
        QCOMPARE(error.kind, SaveError::Kind::Unrepresentable);
        QCOMPARE(error.field, StoredField::ServerPath); // the first field that could not be stored
        QCOMPARE(error.text, QStringLiteral("/srv/Музыка"));
        QCOMPARE(error.characters, QStringLiteral("Музыка")); // each character it cannot hold, once
        QVERIFY2(error.toString().contains(QStringLiteral("server path \"/srv/Музыка\"")),
                 qPrintable(error.toString()));
        // An empty result means the text can be stored; ñ is in the code page.
        QVERIFY(!checkStorable(QStringLiteral("Año"), StoredField::Text));
        // The third argument adds characters to refuse for this field; of "&,", only the & appears
        // in R&B, and it is what comes back.
        QCOMPARE(
            checkStorable(QStringLiteral("R&B"), StoredField::FormatName, QStringLiteral("&,"))->characters,
            QStringLiteral("&"));
    }

    void readsOnlyRegularFiles()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!readRegularFile(fifo)); // returns at once: nothing waits for a writer
        QVERIFY(!readRegularFile(dir.path()));
        QVERIFY(!readRegularFile(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(writeFileAtomically(dir.filePath(QStringLiteral("big")), QByteArray(1000, 'x')));
        // The second argument caps the read: a 1000-byte file yields its first 300 bytes.
        QCOMPARE(readRegularFile(dir.filePath(QStringLiteral("big")), 300)->size(), 300);
    }

    void writeFailureIsReported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.dat"));
        QVERIFY(writeFileAtomically(path, "first"));
        QVERIFY(writeFileAtomically(path, "second"));
        QCOMPARE(readFileBytes(path), QByteArray("second"));
        SaveError error;
        // The target's parent is a regular file, so the write fails on the folder rather than the
        // file, and the detail says why.
        QVERIFY(!writeFileAtomically(path + QStringLiteral("/below-a-file.dat"), "x", &error));
        QCOMPARE(error.kind, SaveError::Kind::NotWritable);
        QCOMPARE(error.cause, SaveError::Cause::Folder); // no folder there to write in
        QVERIFY(!error.detail.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecordCodec)
#include "tst_recordcodec.moc"
