#include "storage/Cp1252.h"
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
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        const QString text = cp1252::decode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(cp1252::encode(text), all);
        QCOMPARE(cp1252::decode("\x80\xf1\x93"), QStringLiteral("€ñ“"));
        QCOMPARE(cp1252::encode(QStringLiteral("Año €")), QByteArray("A\xf1o \x80"));
        QCOMPARE(cp1252::encode(QStringLiteral("日")), QByteArray("?"));
        QVERIFY(!cp1252::representable(QStringLiteral("日")));
    }

    void fieldsArePackedLittleEndian()
    {
        RecordWriter w;
        w.putSingle(15.0f);
        w.putLong(-2);
        w.putByte(200);
        w.putFixedText(QStringLiteral("Srv"), 6, QString());
        w.putVarText(QStringLiteral("Música"), QString());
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
        w.putFixedText(QStringLiteral("ABCDEFGHIJ"), 4, QString());
        QCOMPARE(w.bytes(), QByteArray("ABCD"));
    }

    void lengthRunningPastTheDataIsAnOverrun()
    {
        RecordReader r(QByteArray("\x10\x00"
                                  "abc",
                                  5));
        QCOMPARE(r.varText(), QStringLiteral("abc"));
        QVERIFY(r.overrun());
    }

    void slotsAreWrittenWhole()
    {
        QByteArray file;
        QVERIFY(slotfile::join({QByteArray("aa"), QByteArray("bbb")}, file, nullptr));
        QCOMPARE(file.size(), 2 * 128);
        QCOMPARE(file.mid(2, 126), QByteArray(126, '\0'));
        QCOMPARE(file.mid(128 + 3), QByteArray(125, '\0'));
        QCOMPARE(slotfile::split(file), (QList<QByteArray>{QByteArray("aa") + QByteArray(126, '\0'),
                                                           QByteArray("bbb") + QByteArray(125, '\0')}));
        // A file that ends right after its last record's data still splits into its records.
        QCOMPARE(slotfile::split(file.left(128 + 3)), (QList<QByteArray>{file.left(128), "bbb"}));

        QString error;
        QVERIFY(!slotfile::join({QByteArray(129, 'x')}, file, &error));
        QVERIFY(file.isEmpty());
        QVERIFY(error.contains(QLatin1String("129")));
    }

    void textsTheCodePageCannotHoldAreRefused()
    {
        RecordWriter w;
        w.putVarText(QStringLiteral("Música €"), QStringLiteral("first"));
        w.putFixedText(QStringLiteral("Srv-01日本"), 6, QStringLiteral("cut")); // the cut part is not stored
        QVERIFY(w.stored());
        w.putVarText(QStringLiteral("/srv/Музыка"), QStringLiteral("server path"));
        w.putVarText(QStringLiteral("日"), QStringLiteral("later"));
        QString error;
        QVERIFY(!w.stored(&error));
        QVERIFY2(error.contains(QStringLiteral("server path \"/srv/Музыка\"")), qPrintable(error));
        QVERIFY(error.contains(QStringLiteral("\"Музыка\""))); // each character it cannot hold, once
        QVERIFY(unrepresentableText(QStringLiteral("Año"), QStringLiteral("x")).isEmpty());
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
        QCOMPARE(readRegularFile(dir.filePath(QStringLiteral("big")), 300)->size(), 300);
    }

    void writeFailureIsReported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.dat"));
        QVERIFY(writeFileAtomically(path, "first"));
        QVERIFY(writeFileAtomically(path, "second"));
        QCOMPARE(readFileBytes(path), QByteArray("second"));
        QString error;
        QVERIFY(!writeFileAtomically(path + QStringLiteral("/below-a-file.dat"), "x", &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecordCodec)
#include "tst_recordcodec.moc"
