/*
 * Tests the in-memory collections of servers, genres and audios, and clGeneros, which reads and
 * writes a server's genre catalogue file. The collections match keys without regard to case, keep
 * insertion order, accept a 1-based position in place of a key, and refuse duplicates. Catalogue
 * tests write records with RecordWriter and slotfile::join, or save with Salvar, then read them
 * back with CargarGeneros. They check that genre codes are rebuilt from record position and type,
 * that a failed save leaves the file untouched, and that reading stops at a record cap or at the
 * first bad record.
 */
#include "TestStation.h"

#include "library/GenreCatalog.h"
#include "library/LibraryModel.h"
#include "storage/RecordCodec.h"

#include <QRegularExpression>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestLibraryModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void collectionsIgnoreCaseAndKeepOrder()
    {
        clsBiblio b;
        QVERIFY(b.AddServer(QStringLiteral("Srv-01"), QStringLiteral("/a")));
        QVERIFY(b.AddServer(QStringLiteral("Srv-02"), QStringLiteral("/b")));
        // "SRV-01" differs from "Srv-01" only in case, so it counts as a duplicate and is refused,
        // which keeps the count at 2.
        QVERIFY(!b.AddServer(QStringLiteral("SRV-01"), QStringLiteral("/c")));
        QCOMPARE(b.CountServer(), 2);
        QCOMPARE(b.Item(QStringLiteral("srv-02"))->SrvPath, QStringLiteral("/b"));
        QVERIFY(!b.Item(QStringLiteral("Srv-09")));

        clsGenres& genres = b.Item(QStringLiteral("Srv-01"))->GensInSrv;
        genres.AddGen(QStringLiteral("M00002"));
        genres.AddGen(QStringLiteral("M00001"));
        QStringList order;
        for (const clsGenre& g : genres)
            order.append(g.GenName);
        // Iteration follows insertion order, not code order.
        QCOMPARE(order, (QStringList{QStringLiteral("M00002"), QStringLiteral("M00001")}));

        clsAudios& audios = genres.Item(QStringLiteral("m00001"))->AudiosInGen;
        audios.Add(QStringLiteral("M-AAAA0001"))->Title = QStringLiteral("one");
        audios.Add(QStringLiteral("M-AAAA0002"))->Title = QStringLiteral("two");
        audios.Add(QStringLiteral("M-AAAA0003"))->Title = QStringLiteral("three");
        // A duplicate id, even in a different case, makes Add return null instead of a second
        // entry.
        QVERIFY(!audios.Add(QStringLiteral("m-aaaa0001")));
        QCOMPARE(audios.Item(2)->Title, QStringLiteral("two"));
        // A numeric string is taken as a 1-based position, so "2" removes "two"; "x" matches
        // neither a position nor an id and is refused.
        QVERIFY(audios.Remove(QStringLiteral("2")));
        QVERIFY(!audios.Remove(QStringLiteral("x")));
        QCOMPARE(audios.Count(), 2);
        QCOMPARE(audios.Item(QStringLiteral("M-AAAA0003"))->Title, QStringLiteral("three"));
        QCOMPARE(b.findAudio(QStringLiteral("SRV-01"), QStringLiteral("M00001"), QStringLiteral("M-AAAA0003"))
                     ->Title,
                 QStringLiteral("three"));

        // Removing a server takes its genres and audios with it, so findAudio then returns null.
        QVERIFY(b.RemoveServer(QStringLiteral("Srv-01")));
        QCOMPARE(b.CountServer(), 1);
        QVERIFY(
            !b.findAudio(QStringLiteral("Srv-01"), QStringLiteral("M00001"), QStringLiteral("M-AAAA0003")));
    }

    void newAudioIds()
    {
        clsAudios audios;
        const QRegularExpression shape(QStringLiteral("^C-[0-9A-F]{8}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            // With an empty id and prefix "C", Add generates "C-" followed by eight upper-case hex
            // digits; all 200 generated ids must be distinct.
            clsAudio* a = audios.Add(QString(), QStringLiteral("C"));
            QVERIFY(a);
            QVERIFY2(shape.match(a->Id).hasMatch(), qPrintable(a->Id));
            seen.insert(a->Id);
        }
        QCOMPARE(seen.size(), 200);
    }

    void catalogueCodesFollowRecordOrder()
    {
        TestStation t;
        // Three records of types 0, 2, 0 whose stored codes say something else.
        QList<QByteArray> records;
        const QList<QPair<QString, int>> genres = {
            {QStringLiteral("Rock"), 0}, {QStringLiteral("IDs"), 2}, {QStringLiteral("Pop"), 0}};
        for (const auto& g : genres) {
            RecordWriter w;
            // The stored code "X99999" is ignored on load; each record is laid out as a
            // 6-character code, name, description, a long and a type byte.
            w.putFixedText(QStringLiteral("X99999"), 6, StoredField::GenreCode);
            w.putVarText(g.first, StoredField::GenreName);
            w.putVarText(QStringLiteral("desc"), StoredField::GenreDescription);
            w.putLong(7);
            w.putByte(quint8(g.second));
            records.append(w.bytes());
        }
        QByteArray file;
        QVERIFY(slotfile::join(records, file, nullptr));
        t.writeFile(QStringLiteral("data/Srv-01.dat"), file);

        clGeneros c;
        c.CargarGeneros(t.file(QStringLiteral("data/Srv-01.dat")));
        QCOMPARE(c.Total(), 3);
        // A code is a letter chosen by type (type 0 gives M, type 2 gives S) followed by the
        // 1-based record position in five digits, so the records read M00001, S00002 and M00003.
        QCOMPARE(c.Item(1)->CodGenero, QStringLiteral("M00001"));
        QCOMPARE(c.Item(2)->CodGenero, QStringLiteral("S00002"));
        QCOMPARE(c.Item(3)->CodGenero, QStringLiteral("M00003"));
        QCOMPARE(c.Item(QStringLiteral("s00002"))->sNombre, QStringLiteral("IDs"));
        // The long written for each record is read back as sImg.
        QCOMPARE(c.Item(2)->sImg, 7);
        QVERIFY(!c.Item(QStringLiteral("M00009")));
        QVERIFY(!c.Item(9));

        // An added genre of type 1 takes the next position, giving C00004, and Salvar followed by
        // CargarGeneros keeps all four codes in order.
        QCOMPARE(c.Agregar(QStringLiteral("Spots"), QString(), 0, 1, 1)->CodGenero, QStringLiteral("C00004"));
        QVERIFY(c.Salvar(t.file(QStringLiteral("data/Srv-01.dat"))));
        clGeneros again;
        again.CargarGeneros(t.file(QStringLiteral("data/Srv-01.dat")));
        QStringList codes;
        for (const clEstrucGenero& g : again)
            codes.append(g.CodGenero);
        QCOMPARE(codes, (QStringList{QStringLiteral("M00001"), QStringLiteral("S00002"),
                                     QStringLiteral("M00003"), QStringLiteral("C00004")}));
        QCOMPARE(again.Item(4)->bTipo, quint8(1));
    }

    void catalogueThatCannotBeWrittenStaysAsItWas()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/Srv-01.dat"));
        clGeneros c;
        c.Agregar(QStringLiteral("Rock"), QString(), 0, 0, 0);
        QVERIFY(c.Salvar(path));
        const QByteArray before = readFileBytes(path);
        // The name and description together run to 114 characters, one more than the 113 allowed.
        c.Agregar(QString(60, QLatin1Char('n')), QString(54, QLatin1Char('d')), 0, 0, 0); // 114 > 113
        SaveError error;
        QVERIFY(!c.Salvar(path, &error));
        // The error names the field and the code of the genre at fault, the file keeps its earlier
        // bytes, and the in-memory list still holds both genres.
        QCOMPARE(error.field, StoredField::GenreTexts);
        QCOMPARE(error.owner, QStringLiteral("M00002"));
        QCOMPARE(readFileBytes(path), before);
        QCOMPARE(c.Total(), 2);
    }

    // Codes have five digits: a catalogue file of more records than they can number is read no
    // further (a huge file must not become hundreds of thousands of genres).
    void catalogueReadsNoMoreThanItsCodesCanNumber()
    {
        TestStation t;
        clGeneros one;
        one.Agregar(QStringLiteral("Rock"), QString(), 0, 0, 0);
        const QString path = t.file(QStringLiteral("data/Srv-01.dat"));
        QVERIFY(one.Salvar(path));
        const QByteArray slot = readFileBytes(path);
        // One saved genre fills exactly one 128-byte slot, so repeating that slot kMaxGenres + 5
        // times yields a file of that many records.
        QCOMPARE(slot.size(), 128);
        t.writeFile(QStringLiteral("data/Srv-01.dat"), slot.repeated(clGeneros::kMaxGenres + 5));
        clGeneros c;
        c.CargarGeneros(path);
        QCOMPARE(c.Total(), clGeneros::kMaxGenres);
        // The last genre read takes the highest five-digit code, M99999.
        QCOMPARE(c.Item(c.Total())->CodGenero, QStringLiteral("M99999"));
    }

    void catalogueStopsAtTheFirstBadRecord()
    {
        TestStation t;
        clGeneros c;
        c.Agregar(QStringLiteral("Rock"), QString(), 0, 0, 0);
        c.Agregar(QStringLiteral("Jazz"), QString(), 0, 0, 0);
        const QString path = t.file(QStringLiteral("data/Srv-01.dat"));
        QVERIFY(c.Salvar(path));
        QByteArray bytes = readFileBytes(path);
        // Pads the file to the next 128-byte boundary so the bad record starts a slot of its own,
        // e.g. a 200-byte file gains 56 bytes and a 256-byte file gains none.
        bytes.append(QByteArray((128 - bytes.size() % 128) % 128, '\0'));
        RecordWriter bad;
        bad.putFixedText(QStringLiteral("M00003"), 6, StoredField::GenreCode);
        bad.putVarText(QStringLiteral("x"), StoredField::GenreName);
        bad.putVarText(QString(), StoredField::GenreDescription);
        bad.putLong(0);
        bad.putByte(9); // no such type
        bytes.append(bad.bytes());
        t.writeFile(QStringLiteral("data/Srv-01.dat"), bytes);

        clGeneros loaded;
        loaded.CargarGeneros(path);
        // The two good records before the bad one are kept, and reading stops there.
        QCOMPARE(loaded.Total(), 2);

        clGeneros none;
        // A missing file loads as an empty catalogue.
        none.CargarGeneros(t.file(QStringLiteral("data/missing.dat")));
        QCOMPARE(none.Total(), 0);
        QVERIFY(!none.Agregar(QStringLiteral("x"), QString(), 0, 4, 4));
    }
};

QTEST_GUILESS_MAIN(TestLibraryModel)
#include "tst_librarymodel.moc"
