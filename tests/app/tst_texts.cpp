/*
 * Checks the station's built-in texts in both languages, how Texts looks them up, the stored
 * language setting and the pictures that carry words. textWalkOfEveryWindow starts a full program
 * from a test station, logs a user in and opens each layout window. problemsOf then walks each
 * window, flagging captions cut at the default font and texts that belong only to the other
 * language. The same walk after retranslateAll shows whether open windows follow a language
 * switch. main fixes the offscreen screen size before QApplication is built, since the cut checks
 * depend on window sizes.
 */
#include "TestStation.h"

#include "app/ui/AppController.h"
#include "app/ui/MainWindow.h"
#include "controls/ui/Messages.h"
#include "controls/ui/Pictures.h"
#include "controls/ui/Retranslate.h"
#include "station/LanguageSetting.h"
#include "station/TextTable.h"
#include "station/Texts.h"
#include "station/WindowNames.h"
#include "storage/LibraryDb.h"
#include "users/UserStore.h"
#include "users/ui/LoginWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;
using namespace kelvaro::ui;

namespace {
// Running is listed before AppController among TestProgram's bases, so running is built first.
// Base classes are constructed in declaration order, and AppController's constructor is handed
// parts of running.
struct Running
{
    explicit Running(const TestStation& t) : running(t) {}
    test::OnAirStation running;
};
struct TestProgram : Running, AppController
{
    // AppController gets references into running, which outlives it because destruction runs in
    // reverse order: the controller goes first.
    explicit TestProgram(const TestStation& t) : Running(t), AppController(*running.station, *running.onAir)
    {
    }
};

// Every text of one language, trimmed.
QSet<QString> textsOf(const Texts& t)
{
    QSet<QString> out;
    // Text numbers 1 to 215 are read and blank ones skipped; the own texts are all taken, from 0
    // up to NotAvailable.
    for (int n = 1; n <= 215; ++n)
        if (!t(TextId(n)).trimmed().isEmpty())
            out.insert(t(TextId(n)).trimmed());
    for (int i = 0; i <= int(OwnText::NotAvailable); ++i)
        out.insert(t(OwnText(i)).trimmed());
    return out;
}

// What the window shows that is cut at the default font, or is a text of the other language only.
QStringList problemsOf(QWidget* window, const Texts& texts)
{
    const QSet<QString> mine = textsOf(texts);
    // Texts shared by both languages are removed, so a word spelled the same in both is never
    // reported as foreign.
    const QSet<QString> other = textsOf(Texts(texts.english() ? 1000 : 2000)) - mine;
    QStringList problems;
    const QString where = window->objectName();
    const auto foreign = [&](const QString& text) {
        const QString t = text.trimmed();
        // Texts of two characters or fewer are ignored, so short marks are never flagged as the
        // other language.
        if (t.size() > 2 && other.contains(t))
            problems.append(QStringLiteral("%1: \"%2\" is of the other language").arg(where, t));
    };
    const auto cut = [&](const QString& text, int needs, int has) {
        // One pixel of slack is allowed: a text needing 101 px fits in 100, while one needing 102
        // is reported as cut.
        if (!text.trimmed().isEmpty() && needs > has + 1)
            problems.append(
                QStringLiteral("%1: \"%2\" is cut (%3 of %4 px)").arg(where, text).arg(has).arg(needs));
    };
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // The window goes first so that its own text is checked. Hidden children are skipped below,
    // but the window itself never is.
    widgets.prepend(window);
    foreign(window->windowTitle());
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(window) && w != window)
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            foreign(l->text());
            // Word-wrapped labels, rich text and multi-line text are not measured, since a
            // single-line advance does not give their width.
            if (!l->wordWrap() && !l->text().contains(QLatin1Char('<')) &&
                !l->text().contains(QLatin1Char('\n')))
                cut(l->text(), fm.horizontalAdvance(l->text()) + 2 * l->margin(), l->contentsRect().width());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            foreign(b->text());
            // Check boxes and radio buttons need room for their indicator as well, so their
            // minimum size hint is used instead of the bare text width.
            if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
                cut(b->text(), b->minimumSizeHint().width(), b->width());
            else if (!b->text().isEmpty())
                cut(b->text(), fm.horizontalAdvance(b->text()), b->width());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            foreign(g->title());
            cut(g->title(), fm.horizontalAdvance(g->title()), g->width());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i) {
                foreign(c->itemText(i));
                // The list drops down as wide as its longest entry; the box shows the chosen one.
                if (i == c->currentIndex())
                    cut(c->itemText(i), fm.horizontalAdvance(c->itemText(i)) + 24, c->width());
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                foreign(tabs->tabText(i));
                cut(tabs->tabText(i), fm.horizontalAdvance(tabs->tabText(i)), tabs->tabRect(i).width());
            }
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            // Tree headers and items are checked only for language; their widths are not measured.
            for (int c = 0; tree->headerItem() && c < tree->headerItem()->columnCount(); ++c)
                foreign(tree->headerItem()->text(c));
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                for (int c = 0; c < (*it)->columnCount(); ++c)
                    foreign((*it)->text(c));
        }
    }
    return problems;
}
} // namespace

class TestTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tableHoldsBothLanguagesExactly()
    {
        const TextTable& t = TextTable::builtIn();
        // Each language holds 206 texts: the numbers 1 to 215, less the nine gaps 27, 105 to 108,
        // 182 and 206 to 208 listed below.
        QCOMPARE(t.count(), 2 * 206);
        QCOMPARE(t.text(1000, 150), QStringLiteral("Nuevo Bloque"));
        QCOMPARE(t.text(2000, 150), QStringLiteral("New Break"));
        // The table keeps trailing spaces; trimming is left to the code that shows the text.
        QCOMPARE(t.text(1000, 2), QStringLiteral("Aire 1 [Comerciales]   "));
        QCOMPARE(t.text(2000, 58), QStringLiteral("Current Genre "));
        QCOMPARE(t.text(2000, 193), QStringLiteral("   Not items to show, build a new schedule."));
        QCOMPARE(t.text(1000, 128), QStringLiteral("Mostrar \"Informacion rapida\" en Musica"));
        QCOMPARE(t.text(1000, 195), QStringLiteral("Repetir canción después de"));
        QCOMPARE(
            t.text(1000, 11),
            QStringLiteral(
                "Comerciales, Musica,-,Generos,Importador Mp3,Navegador Mp3,QuickPlay,-,Opciones Generales"));
        QCOMPARE(t.text(2000, 178), QStringLiteral("mmm-dd-yyyy"));
        QCOMPARE(t.text(2000, 215), QStringLiteral("Search for Covers"));
        // 0 and 216 lie outside the numbered range and also read as empty.
        for (int gap : {27, 105, 106, 107, 108, 182, 206, 207, 208, 0, 216})
            QVERIFY(t.text(1000, gap).isEmpty());
        QVERIFY(t.text(0, 150).isEmpty()); // before the language is known
    }

    // Every working window, opened as the full administrator in each language: no caption or
    // field cuts its text, and no text of the other language shows. A switch of the language
    // redraws the windows that are open.
    void textWalkOfEveryWindow_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Spanish") << 1000;
        QTest::newRow("English") << 2000;
    }
    void textWalkOfEveryWindow()
    {
        QFETCH(int, language);
        TestStation t;
        {
            auto s = t.station();
            QVERIFY(s->initialise());
            LibraryDb db(s->folder(), s->config());
            QVERIFY(db.open());
            QVERIFY(
                UserStore(db).setUserPassword(QStringLiteral("user"), QStringLiteral("admin passphrase")));
        }
        ServerRecord r;
        r.Code = QStringLiteral("Srv-01");
        r.Name = QStringLiteral("Radio Norte"); // a name, not a text of either language
        r.Path = t.file(QStringLiteral("music"));
        t.writeServers({r});
        t.writeCatalogue(QStringLiteral("Srv-01"),
                         {{QStringLiteral("Pop Internacional"), 0}, {QStringLiteral("Identificaciones"), 2}});
        // The language is stored before start, so the program comes up in it.
        RegWriteText(QStringLiteral("Lang"), language);
        auto app = std::make_unique<TestProgram>(t);
        app->start();
        app->station().settings.MainServerCode = QStringLiteral("Srv-01");
        QVERIFY(app->loginWindow());
        // The login window is checked before anyone logs in, in the start-up language.
        QCOMPARE(problemsOf(app->loginWindow(), app->station().texts()), QStringList());
        app->loginWindow()->idBox()->setText(QStringLiteral("user"));
        app->loginWindow()->passwordBox()->setText(QStringLiteral("admin passphrase"));
        // Pressing Return in the password box logs the user in, after which mainWindow exists.
        QTest::keyClick(app->loginWindow()->passwordBox(), Qt::Key_Return);
        MainWindow* main = app->mainWindow();
        QVERIFY(main);
        const Texts texts = app->station().texts();
        QApplication::processEvents(); // the bar laid out again for the user's position
        QStringList problems = problemsOf(main, texts);
        for (const QString& name : windowname::inLayouts()) {
            QWidget* w = main->openWindow(name);
            if (!w)
                continue;
            QApplication::processEvents();
            problems += problemsOf(w->parentWidget() ? w->parentWidget() : w, texts);
            // frmAire1 and frmAire2 stay open, so they are still on screen for the language switch
            // below.
            if (name != windowname::frmAire1 && name != windowname::frmAire2)
                closeWorkingWindow(w);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        // The other language: what is open is redrawn in it.
        const Texts other(language == 1000 ? 2000 : 1000);
        app->station().LanguageBase = other.base();
        // retranslateAll is given both the old and the new texts, so it can map each shown text
        // from one language to the other.
        retranslateAll(texts, other);
        QStringList after;
        // After the switch only foreign texts count; cut captions are not checked again.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                for (const QString& p : problemsOf(top, other))
                    if (p.contains(QStringLiteral("other language")))
                        after.append(p);
        QVERIFY2(after.isEmpty(), qPrintable(after.join(QLatin1Char('\n'))));
        main->close();
    }

    void retranslatedTexts()
    {
        const Texts es(1000), en(2000);
        // translatedText finds the shown text in the first language and returns the same entry in
        // the second.
        QCOMPARE(translatedText(QStringLiteral("Guardar"), es, en), QStringLiteral("Save"));
        QCOMPARE(translatedText(QStringLiteral("Nombre:"), es, en), QStringLiteral("Name:"));
        QCOMPARE(translatedText(QStringLiteral("Lunes-Viernes/Sabado-Domingo"), es, en),
                 QStringLiteral("Monday-Friday/Weekend"));
        // A leading space in the shown text still matches, and the result comes back trimmed.
        QCOMPARE(translatedText(QStringLiteral(" Musica"), es, en), QStringLiteral("Music"));
        QCOMPARE(translatedText(QStringLiteral("Aire 2 [Musica]"), es, en),
                 QStringLiteral("Music")); // shown trimmed
        // A text found in neither table gives no translation.
        QVERIFY(!translatedText(QStringLiteral("Salsa"), es, en));
    }

    void ownTextsExistInBothLanguages()
    {
        for (int i = int(OwnText::Yes); i <= int(OwnText::NotAvailable); ++i) {
            const auto t = OwnText(i);
            const QString es = Texts(TextTable::kSpanish)(t), en = Texts(TextTable::kEnglish)(t);
            QVERIFY2(!es.isEmpty() && !en.isEmpty(), qPrintable(QString::number(i)));
            // Equal counts of % let the same arguments be filled into either language.
            QCOMPARE(es.count(QLatin1Char('%')), en.count(QLatin1Char('%'))); // same arguments
        }
        QCOMPARE(Texts(TextTable::kSpanish)(OwnText::Yes), QStringLiteral("Sí"));
        QCOMPARE(Texts(TextTable::kEnglish)(TextId::Ok), QStringLiteral("Ok"));
        // The second argument steps on from Monday, so 6 gives Sunday.
        QCOMPARE(Texts(TextTable::kEnglish)(TextId::Monday, 6), QStringLiteral("Sunday"));
        // The Spanish texts carry a Spanish locale, whose short name for December begins with dic.
        QCOMPARE(Texts(TextTable::kSpanish).locale().monthName(12, QLocale::ShortFormat).left(3).toLower(),
                 QStringLiteral("dic"));
    }

    void stationLooksUpTheCurrentLanguage()
    {
        TestStation t;
        auto station = t.station();
        // texts() reads LanguageBase on each call, so changing it changes the very next lookup.
        station->LanguageBase = 2000;
        QCOMPARE(station->texts()(TextId::UserId), QStringLiteral("UserId"));
        station->LanguageBase = 1000;
        QCOMPARE(station->texts()(TextId::UserId), QStringLiteral("Id de Usuario"));
    }

    void languageSetting()
    {
        TestStation t;
        // On a fresh test station no language is stored yet.
        QCOMPARE(RegReadText(QStringLiteral("Lang")), QString()); // first start
        QVERIFY(RegWriteText(QStringLiteral("Lang"), 2000));
        QCOMPARE(RegReadText(QStringLiteral("Lang")), QStringLiteral("2000"));
        QCOMPARE(languageFromStoredText(RegReadText(QStringLiteral("Lang"))), std::optional<int>(2000));
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brindell"));
            // An empty stored value reads back as empty.
            s.setValue(QStringLiteral("Lang"), QString());
        }
        QCOMPARE(RegReadText(QStringLiteral("Lang")), QString());
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brindell"));
            s.setValue(QStringLiteral("Lang"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        }
        QCOMPARE(RegReadText(QStringLiteral("Lang")), QString()); // a value of another kind

        QCOMPARE(languageFromStoredText(QStringLiteral("1000")), std::optional<int>(1000));
        QCOMPARE(languageFromStoredText(QString()), std::nullopt);
        // 3000 is not a language base, and empty or non-numeric text gives no language either.
        QCOMPARE(languageFromStoredText(QStringLiteral("3000")), std::nullopt);
        QCOMPARE(languageFromStoredText(QStringLiteral("abc")), std::nullopt);
    }

    void picturesCarryTheirWords()
    {
        // pictureWords gives the words drawn on picture number n of a language.
        QCOMPARE(TextTable::pictureWords(1000, 14), QStringLiteral("HORA SALIDA"));
        QCOMPARE(TextTable::pictureWords(2000, 17), QStringLiteral("SPOTS"));
        for (int base : {1000, 2000})
            for (int n = 10; n <= 19; ++n)
                QVERIFY2(!GetPicture(base, n).isNull(), qPrintable(QString::number(base + n)));
        // Numbers just outside 10 to 19 give a null picture.
        QVERIFY(GetPicture(1000, 9).isNull());
        QVERIFY(GetPicture(2000, 20).isNull());
        // The greyed look is not the enabled one; the languages differ in their words.
        QVERIFY(GetPicture(1000, 15).toImage() != GetPicture(1000, 16).toImage());
        QVERIFY(GetPicture(1000, 15).toImage() != GetPicture(2000, 15).toImage());
        QVERIFY(GetPicture(1000, 10).toImage() != GetPicture(1000, 11).toImage());
    }
};

int main(int argc, char** argv)
{
    // The windows are looked at on the smallest usual desk screen, 1024 x 768, not on the
    // offscreen platform's 800 x 800.
    QTemporaryDir dir;
    const QString screen = dir.filePath(QStringLiteral("screen.json"));
    // The screen file is used only when the platform is plain offscreen with no options set; on
    // any other platform the test runs on the real screens.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && dir.isValid()) {
        QFile f(screen);
        if (f.open(QIODevice::WriteOnly) &&
            f.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1024, "height": 768}]})") > 0) {
            f.close();
            // The platform variable is rewritten only after the whole file has been written, so a
            // failed write leaves the default screen in place.
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen));
        }
    }
    // The variable must be set before QApplication is built, because the platform plugin reads it
    // then. dir lives until main returns, so the file is still there when it is read.
    QApplication app(argc, argv);
    TestTexts t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_texts.moc"
