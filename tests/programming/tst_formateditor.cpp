/*
 * Exercises FormatEditor on a temporary Srv-01.fmt: it creates formats, drops genres into the
 * selected format's rotation, reorders and removes them, saves, and deletes formats. Most edits
 * act on the selected format. Each edit sets pending, and save() or selecting another format
 * clears it. The last two tests check the limits on what a format file can hold: rotation text
 * that would not fit, and names with characters it cannot store.
 */
#include "TestStation.h"

#include "programming/FormatEditor.h"
#include "storage/RecordCodec.h"

#include <QFileInfo>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestFormatEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void editingAFormat()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/Srv-01.fmt"));
        FormatEditor e(path);
        e.load();
        QVERIFY(e.formats().isEmpty());
        QVERIFY(!e.dropGenre(QStringLiteral("Rock"))); // nothing selected: nothing happens
        QVERIFY(!e.newFormat(QStringLiteral("   ")));
        QVERIFY(e.newFormat(QStringLiteral("Rock")));
        // Names are space-padded to ten characters, so "Rock" reads back as "Rock      ".
        QCOMPARE(e.names(), QStringList{QStringLiteral("Rock      ")});
        QVERIFY(e.pending());
        QVERIFY(e.dropGenre(QStringLiteral("Rock")));
        QVERIFY(e.dropGenre(QStringLiteral("Rock")));
        QVERIFY(e.dropGenre(QStringLiteral("Pop")));
        QCOMPARE(e.genresIn(),
                 (QStringList{QStringLiteral("Rock"), QStringLiteral("Rock"), QStringLiteral("Pop")}));
        // Tracing [Rock, Rock, Pop]: moveUp(2) swaps the last two and returns the new index 1. At
        // the top or bottom the move returns -1 and changes nothing.
        QCOMPARE(e.moveUp(2), 1);
        QCOMPARE(e.moveUp(0), -1);
        QCOMPARE(e.moveDown(2), -1);
        QCOMPARE(e.genresIn(),
                 (QStringList{QStringLiteral("Rock"), QStringLiteral("Pop"), QStringLiteral("Rock")}));
        QVERIFY(e.save());
        QVERIFY(!e.pending());

        // Selecting another format saves pending changes without asking.
        QVERIFY(e.newFormat(QStringLiteral("Salsa")));
        QVERIFY(e.dropGenre(QStringLiteral("Salsa")));
        // Switching to format 0 writes the pending Salsa edit, and the second editor below finds
        // both formats in the file.
        e.select(0);
        QVERIFY(!e.pending());
        FormatEditor reread(path);
        reread.load();
        QCOMPARE(reread.names().size(), 2);

        // Format 0 is Rock with its three rotation entries, so three removals at index 0 empty it.
        for (int i = 0; i < 3; ++i)
            QVERIFY(e.removeGenre(0));
        QVERIFY(e.genresIn().isEmpty()); // an empty rotation is kept
        QVERIFY(e.save());
        reread.load();
        QVERIFY(reread.formats()[0].sGeneros.isEmpty());

        e.select(1);
        QVERIFY(e.deleteSelected());
        QCOMPARE(e.names(), QStringList{QStringLiteral("Rock      ")});
        e.select(0);
        QVERIFY(e.deleteSelected());
        QCOMPARE(QFileInfo(path).size(), 0); // deleting the only format writes an empty file
    }

    void aRotationThatWouldNotFitIsRefused()
    {
        TestStation t;
        FormatEditor e(t.file(QStringLiteral("data/Srv-01.fmt")));
        e.load();
        QVERIFY(e.newFormat(QStringLiteral("Long")));
        int added = 0;
        QString error;
        // Zero-padded two-digit numbers make each genre name seven characters: Genre00, Genre01
        // and so on.
        while (e.dropGenre(QStringLiteral("Genre%1").arg(added, 2, 10, QLatin1Char('0')), &error))
            ++added;
        // A fifteenth name would need 15 x 7 + 14 = 119 characters. The loop stops at that first
        // refused drop, which fills error.
        QCOMPARE(added, 14); // 14 x 7 + 13 commas = 111 of the 114 a 10-character name leaves
        QVERIFY(!error.isEmpty());
        // The refused drop added nothing, so the fourteen-genre rotation still saves.
        QVERIFY(e.save());
    }

    // A name the files cannot hold, or with the "&" that separates an hour block's fields, is
    // refused when it is given: nothing is added, nothing is pending.
    void namesTheFilesCannotHoldAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kind");
        QTest::newRow("Cyrillic") << QStringLiteral("Музыка1") << int(SaveError::Kind::Unrepresentable);
        QTest::newRow("ampersand") << QStringLiteral("R&B") << int(SaveError::Kind::ForbiddenCharacter);
    }
    void namesTheFilesCannotHoldAreRefusedAtOnce()
    {
        QFETCH(QString, typed);
        QFETCH(int, kind);
        TestStation t;
        FormatEditor e(t.file(QStringLiteral("data/Srv-01.fmt")));
        e.load();
        std::optional<SaveError> refused;
        QVERIFY(!e.newFormat(typed, &refused));
        QVERIFY(refused);
        QCOMPARE(int(refused->kind), kind);
        QCOMPARE(refused->field, StoredField::FormatName);
        QVERIFY(e.formats().isEmpty());
        QVERIFY(!e.pending());
        // The same editor then accepts a plain name, so a refusal leaves it usable.
        QVERIFY(e.newFormat(QStringLiteral("R and B"), &refused));
    }
};

QTEST_GUILESS_MAIN(TestFormatEditor)
#include "tst_formateditor.moc"
