#include "TestStation.h"

#include "controls/ui/Pictures.h"
#include "station/LanguageSetting.h"
#include "station/TextTable.h"
#include "station/Texts.h"

#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tableHoldsBothLanguagesExactly()
    {
        const TextTable& t = TextTable::builtIn();
        QCOMPARE(t.count(), 2 * 206);
        QCOMPARE(t.text(1000, 150), QStringLiteral("Nuevo Bloque"));
        QCOMPARE(t.text(2000, 150), QStringLiteral("New Break"));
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
        for (int gap : {27, 105, 106, 107, 108, 182, 206, 207, 208, 0, 216})
            QVERIFY(t.text(1000, gap).isEmpty());
        QVERIFY(t.text(0, 150).isEmpty()); // before the language is known
    }

    void ownTextsExistInBothLanguages()
    {
        for (int i = int(OwnText::Yes); i <= int(OwnText::FieldNotChosen); ++i) {
            const auto t = OwnText(i);
            const QString es = Texts(TextTable::kSpanish)(t), en = Texts(TextTable::kEnglish)(t);
            QVERIFY2(!es.isEmpty() && !en.isEmpty(), qPrintable(QString::number(i)));
            QCOMPARE(es.count(QLatin1Char('%')), en.count(QLatin1Char('%'))); // same arguments
        }
        QCOMPARE(Texts(TextTable::kSpanish)(OwnText::Yes), QStringLiteral("Sí"));
        QCOMPARE(Texts(TextTable::kEnglish)(TextId::Ok), QStringLiteral("Ok"));
        QCOMPARE(Texts(TextTable::kEnglish)(TextId::Monday, 6), QStringLiteral("Sunday"));
        QCOMPARE(Texts(TextTable::kSpanish).locale().monthName(12, QLocale::ShortFormat).left(3).toLower(),
                 QStringLiteral("dic"));
    }

    void stationLooksUpTheCurrentLanguage()
    {
        TestStation t;
        auto station = t.station();
        station->LanguageBase = 2000;
        QCOMPARE(station->texts()(TextId::UserId), QStringLiteral("UserId"));
        station->LanguageBase = 1000;
        QCOMPARE(station->texts()(TextId::UserId), QStringLiteral("Id de Usuario"));
    }

    void languageSetting()
    {
        TestStation t;
        QCOMPARE(RegReadText(QStringLiteral("Lang")), QString()); // first start
        QVERIFY(RegWriteText(QStringLiteral("Lang"), 2000));
        QCOMPARE(RegReadText(QStringLiteral("Lang")), QStringLiteral("2000"));
        QCOMPARE(languageFromStoredText(RegReadText(QStringLiteral("Lang"))), std::optional<int>(2000));
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brindell"));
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
        QCOMPARE(languageFromStoredText(QStringLiteral("3000")), std::nullopt);
        QCOMPARE(languageFromStoredText(QStringLiteral("abc")), std::nullopt);
    }

    void picturesCarryTheirWords()
    {
        QCOMPARE(TextTable::pictureWords(1000, 14), QStringLiteral("HORA SALIDA"));
        QCOMPARE(TextTable::pictureWords(2000, 17), QStringLiteral("SPOTS"));
        for (int base : {1000, 2000})
            for (int n = 10; n <= 19; ++n)
                QVERIFY2(!GetPicture(base, n).isNull(), qPrintable(QString::number(base + n)));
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
    QGuiApplication app(argc, argv);
    TestTexts t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_texts.moc"
