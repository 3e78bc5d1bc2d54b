// The small controls as widgets, offscreen: a drag reaches CambioPosicion once, the meter shows
// the core's segments, the cell editor writes back and steps, the tooltip keeps default colours.
#include "controls/ui/CTooltip.h"
#include "controls/ui/CellEditor.h"
#include "controls/ui/DialogFrame.h"
#include "controls/ui/Messages.h"
#include "controls/ui/SliderBar.h"
#include "controls/ui/VuMeter.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace kelvaro;
using namespace kelvaro::ui;

class TestControlWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Message boxes, questions and prompts show their title in the program's own strip, have no
    // frame of the window system (no minimise or maximise buttons), and stand over the window
    // they belong to: the same with or without a window manager.
    void dialogsShowTheirTitleOverTheirWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("message") << QStringLiteral("message");
        QTest::newRow("question") << QStringLiteral("question");
        QTest::newRow("prompt") << QStringLiteral("prompt");
    }
    void dialogsShowTheirTitleOverTheirWindow()
    {
        QFETCH(QString, kind);
        const Texts texts(TextTable::kSpanish);
        QWidget top;
        top.setGeometry(40, 30, 700, 500);
        auto* window = new QWidget(&top); // a working window, off the centre of its top-level
        window->setGeometry(380, 260, 300, 220);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        const QString title = texts(TextId::Saving);
        QDialog* d = nullptr;
        if (kind == QLatin1String("message"))
            d = showMessage(window, texts, title, QStringLiteral("Texto"));
        else if (kind == QLatin1String("question"))
            d = askYesNo(window, texts, title, QStringLiteral("¿Seguro?"), [](bool) {});
        else {
            d = textPrompt(window, texts, title, QStringLiteral("Nombre"), QString());
            d->open();
        }
        QVERIFY(d->isVisible());
        QVERIFY(d->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        DialogFrame* frame = DialogFrame::of(d);
        QVERIFY(frame);
        QCOMPARE(frame->caption()->text(), title);
        QVERIFY(frame->caption()->isVisible());
        const QRect over(window->mapToGlobal(QPoint(0, 0)), window->size());
        QVERIFY2((d->geometry().center() - over.center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("dialog centre %1,%2, window centre %3,%4")
                                .arg(d->geometry().center().x())
                                .arg(d->geometry().center().y())
                                .arg(over.center().x())
                                .arg(over.center().y())));
        d->close();
    }

    void sliderDragReportsOnceOnRelease()
    {
        SliderBar s;
        s.resize(300, 16);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        s.setPosicion(50);
        QSignalSpy changed(&s, &SliderBar::CambioPosicion);
        const QPoint onThumb(s.thumbLeft() + 5, 8);
        QTest::mousePress(&s, Qt::LeftButton, {}, onThumb);
        for (int x = onThumb.x(); x <= 320; x += 20) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 8), s.mapToGlobal(QPointF(x, 8)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&s, &move);
        }
        QVERIFY(changed.isEmpty()); // nothing while dragging
        s.setPosicion(10);          // a player's update does not fight the drag
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(320, 8));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toInt(), 95); // the thumb at the end: 285 x 100 / 300
    }

    void meterShowsTheLevel()
    {
        VuMeter m;
        QCOMPARE(m.size(), QSize(22, 58));
        m.setValue(64);
        QCOMPARE(m.model().lit(), 4);
        m.setValue(128);
        QCOMPARE(m.model().lit(), 8);
        QCOMPARE(m.model().peak(), 8);
        const QImage img = m.grab().toImage();
        QCOMPARE(QColor(img.pixel(10, 55)), QColor(0, 255, 0)); // bottom segment lit green
        QCOMPARE(QColor(img.pixel(10, 5)), QColor(255, 0, 0));  // top segment lit red
    }

    void cellEditorCommitsAndSteps()
    {
        QWidget holder;
        auto* list = new QTreeWidget(&holder);
        list->setColumnCount(2);
        for (int i = 0; i < 2; ++i)
            list->addTopLevelItem(
                new QTreeWidgetItem({QStringLiteral("a%1").arg(i), QStringLiteral("b%1").arg(i)}));
        auto* edit = new QLineEdit(&holder);
        edit->hide();
        auto* layout = new QVBoxLayout(&holder);
        layout->addWidget(list);
        holder.resize(300, 200);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));

        const QRect cell = list->visualRect(list->indexFromItem(list->topLevelItem(1), 1));
        CellCursor c = CellHitTest(list, cell.center());
        QCOMPARE(c.row, 1);
        QCOMPARE(c.column, 1);
        ShowCellEditor(list, c, edit);
        QVERIFY(edit->isVisible());
        QCOMPARE(edit->text(), QStringLiteral("b1"));
        QCOMPARE(edit->geometry().size(), cell.size());
        edit->setText(QStringLiteral("new"));
        CommitCellEditor(list, c, edit);
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("new"));
        QVERIFY(!edit->isVisible());
        QCOMPARE(c.row, 0); // the last cell steps to the first
        QCOMPARE(c.column, 0);
        CommitCellEditor(list, c, edit); // hidden box: nothing written
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("a0"));
    }

    void tooltipWithTitle()
    {
        QLabel owner(QStringLiteral("song"));
        owner.show();
        CTooltip tip;
        tip.Style = 1;
        tip.setTitle(QStringLiteral("Queen"));
        tip.setTipText(QStringLiteral("Bohemian <Rhapsody>"));
        tip.Create(&owner);
        tip.show();
        QVERIFY(tip.tipWindow()->isVisible());
        QVERIFY(tip.tipWindow()->text().contains(QLatin1String("<b>Queen</b>")));
        QVERIFY(
            tip.tipWindow()->text().contains(QLatin1String("&lt;Rhapsody&gt;"))); // shown, not read as markup
        QVERIFY(!tip.tipWindow()->styleSheet().contains(QLatin1String("color:"))); // platform colours
        tip.Destroy();
        QVERIFY(!tip.tipWindow());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestControlWidgets t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_controlwidgets.moc"
