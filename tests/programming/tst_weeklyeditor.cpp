// The weekly programme's editing without its window: what it refuses and says, in the language.
#include "TestStation.h"

#include "programming/ProgrammeFiles.h"
#include "programming/WeeklyEditor.h"

#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestWeeklyEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void savesOrSaysWhyNot()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/prgdia.prg"));
        const WeeklyEditor spanish(path, Texts(1000));
        QVERIFY(spanish.save({QStringLiteral("Rock      "), QString()}));
        // The refusal names the day as the interface does, in either language.
        SaveError error;
        QVERIFY(!spanish.save({QStringLiteral("Rock"), QString(), QStringLiteral("Pop,Rock")}, &error));
        QCOMPARE(Texts(1000)(error),
                 QStringLiteral("La entrada del Miercoles «Pop,Rock» no puede contener «,»."));
        QVERIFY(!spanish.save({QStringLiteral("Rock"), QStringLiteral("Музыка")}, &error));
        QVERIFY2(Texts(1000)(error).startsWith(
                     QStringLiteral("La entrada del Martes «Музыка» no se puede guardar")),
                 qPrintable(Texts(1000)(error)));
        QVERIFY(!WeeklyEditor(path, Texts(2000)).save({QStringLiteral("a,b")}, &error));
        QCOMPARE(Texts(2000)(error), QStringLiteral("The entry for Monday \"a,b\" cannot contain \",\"."));
        QStringList days;
        QVERIFY(LoadPrgDia(path, days)); // the stored programme is kept
        QCOMPARE(days.first(), QStringLiteral("Rock      "));

        QString problem;
        QCOMPARE(spanish.load(&problem).size(), 7);
        QVERIFY(problem.isEmpty());
        t.writeFile(QStringLiteral("data/prgdia.prg"), QByteArray("\x09\x00Rock,Jazz", 11));
        QCOMPARE(spanish.load(&problem), (QStringList{"Rock", "Jazz"}));
        QCOMPARE(problem, Texts(1000)(OwnText::WeeklyFewerDays));
        QFile::remove(path);
        QVERIFY(spanish.load(&problem).isEmpty());
        QVERIFY(problem.isEmpty()); // no file: a new station, nothing to say
    }
};

QTEST_GUILESS_MAIN(TestWeeklyEditor)
#include "tst_weeklyeditor.moc"
