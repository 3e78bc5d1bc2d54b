// docs/kelvaroctl.md and `kelvaroctl --help` name the same commands: each command the help lists
// has its section ("### name") in the reference, and each section is a command the help lists.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The commands of the help text: the first word of each line indented by two blanks, and the
// words joined to it by " | " ("formats | blocks | weekly").
QSet<QString> helpCommands(const QString& help)
{
    // A command line starts with exactly two blanks and a lowercase word; lines indented deeper
    // fail at the third character. Further names count only when joined by " | " with blanks
    // around the bar, and the lookahead needs a blank or the line's end after the last name, so
    // "audio show|remove ID" gives only "audio" and "servers list | add" only "servers".
    static const QRegularExpression entry(
        QStringLiteral("^  ([a-z][a-z0-9-]*)((?: \\| [a-z][a-z0-9-]*)*)(?=\\s|$)"));
    QSet<QString> commands;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch())
            continue;
        commands.insert(m.captured(1));
        // For "formats | blocks | weekly" the second group is " | blocks | weekly"; splitting on "
        // | " gives an empty first part, which is dropped, then "blocks" and "weekly".
        for (const QString& more : m.captured(2).split(QStringLiteral(" | "), Qt::SkipEmptyParts))
            commands.insert(more.trimmed());
    }
    return commands;
}

QSet<QString> referenceSections(const QString& reference)
{
    // MultilineOption makes ^ and $ match at every line, so only lines that begin "### " count:
    // "#### x" fails on its fourth character, "    ### code" fails at ^, and blanks after the name
    // are allowed.
    static const QRegularExpression heading(QStringLiteral("^### ([a-z][a-z0-9-]*)\\s*$"),
                                            QRegularExpression::MultilineOption);
    QSet<QString> sections;
    for (auto it = heading.globalMatch(reference); it.hasNext();)
        sections.insert(it.next().captured(1));
    return sections;
}

// QSet has no order, so the names are sorted before joining; comparisons and failure messages then
// read the same on every run.
QString sorted(const QSet<QString>& names)
{
    QStringList list(names.begin(), names.end());
    list.sort();
    return list.join(QStringLiteral(", "));
}

} // namespace

class TestCliReference : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesHelpAndReference()
    {
        const QString help = QStringLiteral("usage: kelvaroctl [--station DIR] COMMAND [options]\n"
                                            "  init [--demo]\n"
                                            "                            continued text\n"
                                            "  formats | blocks | weekly  what the files hold\n"
                                            "  audio show|remove ID\n"
                                            "  servers list | add NAME PATH\n"
                                            "          [--path P] | remove CODE\n");
        QCOMPARE(sorted(helpCommands(help)), QStringLiteral("audio, blocks, formats, init, servers, weekly"));
        const QString reference = QStringLiteral("# kelvaroctl\n## Reading\n### settings\ntext\n"
                                                 "### db \n#### not a command\n    ### code\n");
        QCOMPARE(sorted(referenceSections(reference)), QStringLiteral("db, settings"));
    }

    void referenceFollowsHelp()
    {
        QProcess ctl;
        ctl.start(QStringLiteral(KELVAROCTL_PATH), {QStringLiteral("--help")});
        QVERIFY(ctl.waitForFinished(60000));
        QCOMPARE(ctl.exitCode(), 0);
        const QSet<QString> commands = helpCommands(QString::fromUtf8(ctl.readAllStandardOutput()));
        // More than 20 commands must be found, so a help text the pattern reads only in part fails
        // here with a plain message rather than as a long list of sections.
        QVERIFY(commands.size() > 20);

        QFile file(QStringLiteral(KELVARO_SOURCE_DIR "/docs/kelvaroctl.md"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QSet<QString> sections = referenceSections(QString::fromUtf8(file.readAll()));

        // Each direction is checked on its own, so the message names exactly the commands that
        // lack a section, or the sections that no listed command matches.
        QVERIFY2((commands - sections).isEmpty(),
                 qPrintable(QStringLiteral("commands without a section in docs/kelvaroctl.md: ") +
                            sorted(commands - sections)));
        QVERIFY2((sections - commands).isEmpty(),
                 qPrintable(
                     QStringLiteral("sections of docs/kelvaroctl.md that kelvaroctl --help does not list: ") +
                     sorted(sections - commands)));
    }
};

QTEST_GUILESS_MAIN(TestCliReference)
#include "tst_clireference.moc"
