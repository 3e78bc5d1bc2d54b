// The format editor's window offscreen: a drop appends and marks pending; closing asks and saves.
#include "TestStation.h"

#include "app/TextTable.h"
#include "programming/ui/FormatEditorWindow.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace kelvaro;
using namespace kelvaro::ui;
using kelvaro::test::TestStation;

class TestFormatEditorWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dropMarksPendingAndClosingSaves()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/Srv-01.fmt"));
        // Seeds the file with one format, Hits, whose rotation holds Pop, so the window opens with
        // one format and the two offered genres.
        QVERIFY(SalvaFMT(path, {{QStringLiteral("Pop"), FmtRec::paddedName(QStringLiteral("Hits")), false}}));
        auto* w = new FormatEditorWindow(path, {QStringLiteral("Rock"), QStringLiteral("Pop")},
                                         [](int n) { return TextTable::builtIn().text(2000, n); });
        w->show();
        QCOMPARE(w->formatsList()->count(), 1);
        QCOMPARE(w->genresList()->count(), 2);
        w->dropGenre(QStringLiteral("Rock")); // nothing selected: nothing happens
        QCOMPARE(w->rotationList()->count(), 0);
        // Selecting the format loads its stored rotation, the single Pop entry.
        w->formatsList()->setCurrentRow(0);
        QCOMPARE(w->rotationList()->count(), 1);
        QVERIFY(!w->saveButton()->font().bold());
        w->dropGenre(QStringLiteral("Rock"));
        QCOMPARE(w->rotationList()->count(), 2);
        QCOMPARE(w->rotationList()->item(1)->text(), QStringLiteral("Rock"));
        // A bold and italic save button is how the window shows pending changes.
        QVERIFY(w->saveButton()->font().bold() && w->saveButton()->font().italic()); // pending

        // close() is refused while a message box asks whether to save.
        QVERIFY(!w->close()); // a question first
        QMessageBox* box = w->findChild<QMessageBox*>();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Data changed. Do you wants to save?"));
        box->button(QMessageBox::Yes)->click();
        QList<FmtRec> saved;
        QVERIFY(LoadFmts(path, saved));
        // Answering Yes saves the rotation in drop order after the stored entry.
        QCOMPARE(saved[0].sGeneros, QStringLiteral("Pop,Rock"));
        delete w;
    }
};

int main(int argc, char** argv)
{
    // A QApplication rather than a GUI-less main, because the test creates real widgets.
    QApplication app(argc, argv);
    TestFormatEditorWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_formateditorwindow.moc"
