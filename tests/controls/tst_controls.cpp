#include "controls/MeterModel.h"

#include <QtTest>

using namespace kelvaro;

class TestControls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void meterSegments_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("lit");
        QTest::newRow("silence still lights one") << 0 << 1;
        QTest::newRow("full scale") << 128 << 8;
        QTest::newRow("half") << 64 << 4;
        QTest::newRow("half to even (8 x 40 / 128 = 2.5)") << 40 << 2;
        QTest::newRow("3.5 rounds to 4") << 56 << 4;
        QTest::newRow("above full scale") << 200 << 8;
    }
    void meterSegments()
    {
        QFETCH(int, value);
        MeterModel m;
        QTEST(m.setValue(value, QTime(10, 0)), "lit");
        QCOMPARE(MeterModel::band(0), 0);
        QCOMPARE(MeterModel::band(4), 1);
        QCOMPARE(MeterModel::band(7), 2);
    }

    void peakHoldsASecondThenFallsOnePerRepaint()
    {
        MeterModel m;
        QTime t(10, 0);
        m.setValue(128, t);
        QCOMPARE(m.peak(), 8);
        for (int i = 1; i < 10; ++i)
            m.setValue(0, t.addMSecs(100 * i)); // within the second: holds
        QCOMPARE(m.peak(), 8);
        m.setValue(0, t.addMSecs(1000));
        QCOMPARE(m.peak(), 7);
        m.setValue(0, t.addMSecs(1100));
        QCOMPARE(m.peak(), 6);
        m.setValue(48, t.addMSecs(1200)); // 3 lit: the peak keeps falling to it
        QCOMPARE(m.peak(), 5);
        for (int i = 0; i < 5; ++i)
            m.setValue(48, t.addMSecs(1300 + 100 * i));
        QCOMPARE(m.peak(), 3);
    }

    void sliderSetters()
    {
        SliderModel s(300, 10);
        QVERIFY(!s.setPosicion(0));
        QVERIFY(!s.setPosicion(101));
        QVERIFY(s.setPosicion(100));
        QCOMPARE(s.thumbLeft(), 290);
        QVERIFY(s.setPosicion(50));
        QCOMPARE(s.thumbLeft(), 145);
        QVERIFY(!s.setMinimo(1));
        QVERIFY(!s.setMinimo(100));
        QVERIFY(s.setMinimo(5));
        QVERIFY(!s.setMaximo(1));
        QVERIFY(!s.setMaximo(5));
        QVERIFY(s.setMaximo(200));
        QCOMPARE(s.Maximo(), 200);
    }

    void sliderDrag()
    {
        SliderModel s(300, 10);
        s.setPosicion(50);
        s.press();
        QVERIFY(!s.setPosicion(70)); // the players' updates do not fight the drag
        s.drag(500);
        QCOMPARE(s.thumbLeft(), 290); // a long jump stops at the end
        s.drag(500);
        QCOMPARE(s.thumbLeft(), 290);
        QCOMPARE(s.release(), 96); // 290 x 100 / 300: dragging maps over the whole track
        s.press();
        s.drag(-400);
        QCOMPARE(s.release(), 0); // past the left end: 0, though the setter would refuse it
        s.setPosicion(40);
        s.press();
        QCOMPARE(s.release(), 40); // a click without movement reports the position unchanged
    }

    void cellCursorSteps()
    {
        CellCursor c{2, 3};
        c.step(3, 4);
        QCOMPARE(c.column, 0);
        QCOMPARE(c.row, 0); // the last cell steps to the first
        c.step(3, 4);
        QCOMPARE(c.column, 1);
        QCOMPARE(c.row, 0);
        CellCursor none;
        none.step(3, 4);
        QCOMPARE(none.row, -1);
    }
};

QTEST_GUILESS_MAIN(TestControls)
#include "tst_controls.moc"
