// The station's style sheet on the whole program: it parses, and a widget's state chosen by a
// property follows the sheet while the widget is shown.
#include "app/ui/Theme.h"
#include "controls/ui/ClickLabel.h"
#include "controls/ui/Style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QtTest>

using namespace kelvaro::ui;

namespace {
// Every warning Qt reports while collectWarnings is installed; sheetParses then looks among them
// for any that mention "style".
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Keeps the text of each warning, then hands every message, of any type, on to the handler that
// was in place before, so output still appears; g_previous must be set before this is installed.
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    g_previous(type, context, message);
}

// Grabs the widget as drawn and reads the pixel one in from its top-left corner, where the
// background colour shows.
QColor cornerOf(QWidget* w)
{
    return w->grab().toImage().pixelColor(1, 1);
}
} // namespace

class TestTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sheetParses()
    {
        g_previous = qInstallMessageHandler(collectWarnings);
        applyConsoleTheme(*qApp);
        QWidget w;
        auto* label = new QLabel(QStringLiteral("text"), &w);
        style::setRole(label, "heading");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Forces the style sheet onto the label now, before its font is read.
        label->ensurePolished();
        qInstallMessageHandler(g_previous);
        QVERIFY(qApp->styleSheet().contains(QLatin1String("ClickLabel")));
        QVERIFY2(g_warnings.filter(QStringLiteral("style")).isEmpty(), qPrintable(g_warnings.join(u'\n')));
        QVERIFY(label->font().bold()); // a rule chosen by role applies
    }

    void heldLabelTurnsCyanAndBack()
    {
        applyConsoleTheme(*qApp);
        QWidget bar;
        bar.setObjectName(QStringLiteral("upperBar"));
        auto* label = new ClickLabel(QStringLiteral("Mixer"), &bar);
        auto* layout = new QHBoxLayout(&bar);
        layout->addWidget(label);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The resting colour must differ from cyan, so the press is seen to change it and the
        // release to bring back exactly this colour.
        const QColor up = cornerOf(label);
        QVERIFY(up != QColor(Qt::cyan));
        QTest::mousePress(label, Qt::LeftButton);
        QCOMPARE(cornerOf(label), QColor(Qt::cyan));
        QTest::mouseRelease(label, Qt::LeftButton);
        QCOMPARE(cornerOf(label), up);
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
