/*
 * Checks HourBlockEditor, the editing layer over the hour-block file. A test station supplies a
 * scratch path, and every block goes through startNew or startEdit followed by save, which answers
 * Saved, Incomplete or Duplicate. The first test empties one field at a time and expects save to
 * report that field, with fieldCaption naming it in Spanish (Texts 1000) and in English (Texts
 * 2000). The second walks a whole session: the offered times and choices, a refused incomplete
 * block, a duplicate span, an edit, a write and reread, and removal down to an empty file.
 */
#include "TestStation.h"

#include "programming/HourBlockEditor.h"

#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {
// Builds a block with every text field the editor requires filled, so a test can empty exactly one
// of them. The category defaults to S00002, which the second test maps to the caption IDs.
HourBlock block(const QString& from, const QString& to, const QString& category = QStringLiteral("S00002"))
{
    HourBlock b;
    b.Desde = from;
    b.Hasta = to;
    // Format names are held padded to ten characters, like the stored format names.
    b.Fmt = QStringLiteral("Rock      ");
    // Shown as SI in the editor's row texts, as rowTexts(0) later checks.
    b.InsHr = true;
    b.Cada = QStringLiteral("12");
    b.Cantidad = QStringLiteral("100");
    b.Categoria = category;
    return b;
}
} // namespace

class TestHourBlockEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aBlockNamesTheListLeftUnchosen_data()
    {
        QTest::addColumn<int>("cleared"); // which field of a complete block is emptied
        QTest::addColumn<QString>("spanish");
        QTest::addColumn<QString>("english");
        // Each row's number is the position of its field in the pointer array below. Because the
        // test compares int(missing) with that number, the same order must hold in
        // HourBlockEditor::Field.
        QTest::newRow("start") << 0 << "Desde"
                               << "Start";
        QTest::newRow("end") << 1 << "Hasta"
                             << "End";
        QTest::newRow("format") << 2 << "FMT"
                                << "FMT";
        QTest::newRow("interval") << 3 << "Cada"
                                  << "Each";
        QTest::newRow("count") << 4 << "Cantidad"
                               << "Amount";
        QTest::newRow("category") << 5 << "Categoria"
                                  << "Genre";
    }

    void aBlockNamesTheListLeftUnchosen()
    {
        QFETCH(int, cleared);
        HourBlock b = block(QStringLiteral("08:00"), QStringLiteral("09:00"));
        // Pointers in Field order, so the row's index picks the one field to clear. InsHr is a
        // bool and is left out.
        QString* fields[] = {&b.Desde, &b.Hasta, &b.Fmt, &b.Cada, &b.Cantidad, &b.Categoria};
        fields[cleared]->clear();
        TestStation t;
        // 15 and 60 are the minute step and the longest block in minutes. With these, endTimes
        // offers four choices after a start, as the next test shows.
        HourBlockEditor e(t.file(QStringLiteral("data/bloques.prg")), {}, 15, 60);
        e.startNew();
        // Value-initialised, so if save left it untouched it would read as field 0 and fail every
        // row but the first.
        HourBlockEditor::Field missing{};
        // The null pointer is the out-parameter for a duplicate's row index, which this test does
        // not need.
        QCOMPARE(e.save(b, nullptr, &missing), HourBlockEditor::SaveResult::Incomplete);
        QCOMPARE(int(missing), cleared);
        QFETCH(QString, spanish);
        QFETCH(QString, english);
        QCOMPARE(HourBlockEditor::fieldCaption(missing, Texts(1000)), spanish);
        QCOMPARE(HourBlockEditor::fieldCaption(missing, Texts(2000)), english);
        // firstMissing answers nothing for a fresh, complete block from the helper.
        QVERIFY(!HourBlockEditor::firstMissing(block(QStringLiteral("08:00"), QStringLiteral("09:00"))));
    }

    void newEditDeleteAndWrite()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/bloques.prg"));
        HourBlockEditor e(path, {{QStringLiteral("S00002"), QStringLiteral("IDs")}}, 15, 60);
        e.load();
        QVERIFY(e.blocks().isEmpty());
        // A 24-hour day in 15-minute steps: 24 × 4 = 96 start times.
        QCOMPARE(e.startTimes().size(), 96);
        // End times run from one step after the start up to 60 minutes later, wrapping past
        // midnight. From 23:30 that gives 23:45, 00:00, 00:15 and 00:30.
        QCOMPARE(e.endTimes(QStringLiteral("23:30")), (QStringList{"23:45", "00:00", "00:15", "00:30"}));
        QCOMPARE(HourBlockEditor::intervalChoices(QStringLiteral("Songs")).first(),
                 QStringLiteral("1 Songs"));
        QCOMPARE(HourBlockEditor::countChoices()[1], QStringLiteral("2 Jingles"));

        e.startNew();
        HourBlock incomplete = block(QStringLiteral("08:00"), QStringLiteral("09:00"));
        incomplete.Categoria.clear();
        QCOMPARE(e.save(incomplete), HourBlockEditor::SaveResult::Incomplete);
        // An incomplete save leaves the editor in New, so the missing field can be filled and
        // saved without another startNew.
        QCOMPARE(e.state(), HourBlockEditor::State::New); // still editing
        QCOMPARE(e.save(block(QStringLiteral("08:00"), QStringLiteral("09:00"))),
                 HourBlockEditor::SaveResult::Saved);
        e.startNew();
        // S00099 is not in the category map, so its row shows None.
        QCOMPARE(e.save(block(QStringLiteral("09:00"), QStringLiteral("10:00"), QStringLiteral("S00099"))),
                 HourBlockEditor::SaveResult::Saved);
        e.startNew();
        int dup = -1;
        // The same span as stored row 0 is refused. dup receives that row, and the editor returns
        // to Idle, dropping the new block.
        QCOMPARE(e.save(block(QStringLiteral("08:00"), QStringLiteral("09:00")), &dup),
                 HourBlockEditor::SaveResult::Duplicate);
        QCOMPARE(dup, 0);
        QCOMPARE(e.state(), HourBlockEditor::State::Idle);
        QCOMPARE(e.rowTexts(0), (QStringList{"08:00-09:00", "Rock      ", "SI", "12", "100", "IDs"}));
        QCOMPARE(e.rowTexts(1).last(), QStringLiteral("None"));

        // Editing row 1 marks the editor pending until the save below stores the changed span in
        // place.
        QVERIFY(e.startEdit(1));
        QVERIFY(e.pending());
        QCOMPARE(e.save(block(QStringLiteral("10:00"), QStringLiteral("11:00"))),
                 HourBlockEditor::SaveResult::Saved);
        // span() joins Desde and Hasta with a dash.
        QCOMPARE(e.blocks()[1].span(), QStringLiteral("10:00-11:00"));
        QVERIFY(e.write());
        // A second editor with no category map reads what the first one wrote.
        HourBlockEditor reread(path, {}, 15, 60);
        reread.load();
        QCOMPARE(reread.blocks().size(), 2);
        QCOMPARE(reread.blocks()[0].Cantidad, QStringLiteral("100"));

        // The second block moves up to row 0 after the first removal, so removing row 0 twice
        // empties the list.
        QVERIFY(e.remove(0));
        QVERIFY(e.remove(0));
        QVERIFY(e.write());
        reread.load(); // an empty file: deleted, an empty list
        QVERIFY(reread.blocks().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHourBlockEditor)
#include "tst_hourblockeditor.moc"
