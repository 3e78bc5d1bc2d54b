/*
 * Checks kelvaroctl's command line in two passes: parseGlobalArguments handles the words before
 * the command word, and parseCommandArguments checks what follows against that command's entry in
 * the commandOptions table. Each pass builds a QCommandLineParser with the common options plus the
 * command's own, then parses a copy of the words in which negative numbers are replaced by "0". It
 * answers --version first, then --help, and stops with exit 2 on a mistake. Once the parser
 * accepts the words, parseCommandArguments walks the original words again and rewrites every
 * valued option into "--name value". A command's help comes from ownHelp or, failing that, from
 * its lines of the whole usage text.
 */
#include "CommandLine.h"

#include "Commands.h"

#include "base/Version.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <map>

namespace kelvaro::cli {

namespace {

// A command's own options: flags and options with a value.
struct OptionsOf
{
    // Option names without their dashes that take no value, registered as "--name" switches.
    QStringList flags;
    // Option names that take the next word (or the text after "=") as their value.
    QStringList values;
};

// Built once, on first call. Its keys are also the list commandNames returns, in std::map order.
// An entry of {} means the command accepts only the common options.
const std::map<QString, OptionsOf>& commandOptions()
{
    static const std::map<QString, OptionsOf> options = {
        {QStringLiteral("init"), {{QStringLiteral("demo")}, {QStringLiteral("postgres")}}},
        {QStringLiteral("db"), {{}, {QStringLiteral("to")}}},
        {QStringLiteral("inspect"), {{QStringLiteral("measure"), QStringLiteral("json")}, {}}},
        {QStringLiteral("settings"), {{QStringLiteral("json")}, {}}},
        {QStringLiteral("library"),
         {{QStringLiteral("json"), QStringLiteral("fix")}, {QStringLiteral("server")}}},
        {QStringLiteral("text"), {{}, {QStringLiteral("lang")}}},
        {QStringLiteral("devices"), {}},
        {QStringLiteral("play"), {{}, {QStringLiteral("device"), QStringLiteral("seek")}}},
        {QStringLiteral("formats"), {}},
        {QStringLiteral("blocks"), {}},
        {QStringLiteral("weekly"), {}},
        {QStringLiteral("schedule"), {}},
        {QStringLiteral("programme"), {{QStringLiteral("json")}, {QStringLiteral("at")}}},
        {QStringLiteral("break"),
         {{QStringLiteral("json")},
          {QStringLiteral("at"), QStringLiteral("minutes"), QStringLiteral("seed")}}},
        {QStringLiteral("genres"), {{QStringLiteral("json")}, {QStringLiteral("server")}}},
        {QStringLiteral("genre"),
         {{},
          {QStringLiteral("server"), QStringLiteral("name"), QStringLiteral("type"),
           QStringLiteral("description")}}},
        {QStringLiteral("import"),
         {{QStringLiteral("copy"), QStringLiteral("again"), QStringLiteral("no-tag"),
           QStringLiteral("dry-run"), QStringLiteral("json")},
          {QStringLiteral("server"), QStringLiteral("genre"), QStringLiteral("batch")}}},
        {QStringLiteral("audios"),
         {{QStringLiteral("json")}, {QStringLiteral("server"), QStringLiteral("genre")}}},
        {QStringLiteral("audio"),
         {{QStringLiteral("json")},
          {QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"),
           QStringLiteral("intro"), QStringLiteral("outro"), QStringLiteral("playover")}}},
        {QStringLiteral("cover"), {{}, {QStringLiteral("pick")}}},
        {QStringLiteral("loudness"),
         {{QStringLiteral("force"), QStringLiteral("json")}, {QStringLiteral("server")}}},
        {QStringLiteral("options"), {}},
        {QStringLiteral("servers"),
         {{},
          {QStringLiteral("name"), QStringLiteral("path"), QStringLiteral("description"),
           QStringLiteral("max")}}},
        {QStringLiteral("users"),
         {{QStringLiteral("json"), QStringLiteral("all"), QStringLiteral("none")},
          {QStringLiteral("cargo"), QStringLiteral("flags")}}},
        {QStringLiteral("audit"), {{QStringLiteral("json")}, {QStringLiteral("from"), QStringLiteral("to")}}},
        {QStringLiteral("weather"),
         {{QStringLiteral("json")}, {QStringLiteral("host"), QStringLiteral("lang")}}},
        {QStringLiteral("onair"),
         {{QStringLiteral("check")},
          {QStringLiteral("device"), QStringLiteral("seed"), QStringLiteral("http")}}},
        {QStringLiteral("simulate"),
         {{QStringLiteral("json")},
          {QStringLiteral("from"), QStringLiteral("hours"), QStringLiteral("seed")}}},
        {QStringLiteral("asrun"),
         {{QStringLiteral("csv"), QStringLiteral("json")}, {QStringLiteral("date")}}},
        {QStringLiteral("token"), {{QStringLiteral("json")}, {QStringLiteral("flags")}}},
    };
    return options;
}

// The help of the commands with more to say than their lines of the whole help.
const char* ownHelp(const QString& command)
{
    // Only these five commands have a text of their own. For every other word the function returns
    // nullptr, and commandHelp falls back to usageLinesOf.
    static const std::map<QString, const char*> texts = {
        {QStringLiteral("play"), kPlayUsage},         {QStringLiteral("onair"), kOnAirUsage},
        {QStringLiteral("simulate"), kSimulateUsage}, {QStringLiteral("asrun"), kAsRunUsage},
        {QStringLiteral("token"), kTokenUsage},
    };
    const auto it = texts.find(command);
    return it == texts.end() ? nullptr : it->second;
}

// Appended after every command's help, whichever of the two sources the rest of that help came
// from.
const char* kEveryCommand = "options of every command:\n"
                            "  --station DIR, --station=DIR  the station folder\n"
                            "  --user ID                 the station user the changes are made for\n"
                            "  -h, --help                this help\n"
                            "  --version                 kelvaroctl's version\n";

// Options every command takes (the same before the command word).
void addCommonOptions(QCommandLineParser& parser)
{
    // Single-dash words are read as long names, so "-help", "-h" and "-demo" match "help", "h" and
    // "demo". This is also why a bare "-1" would be taken as an option named "1" without
    // numbersAsWords.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringLiteral("station"), QString(), QStringLiteral("DIR")));
    parser.addOption(QCommandLineOption(QStringLiteral("user"), QString(), QStringLiteral("ID")));
    // One option with two names, so isSet("help") is true for either spelling.
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser.addOption(QCommandLineOption(QStringLiteral("version")));
}

// A negative number ("--device -1", "options set X -5") is a value, never an option: the parser
// sees it as a plain word.
QStringList numbersAsWords(const QStringList& args)
{
    // Matches a dash followed by a digit or a dot, such as "-1", "-5" or "-.5". Only the copy
    // handed to the parser is changed; for example ["--device","-1"] is checked as
    // ["--device","0"]. The callers keep the original words for their own use.
    static const QRegularExpression negative(QStringLiteral("^-[0-9.]"));
    QStringList shown = args;
    for (QString& a : shown)
        if (negative.match(a).hasMatch())
            a = QStringLiteral("0");
    return shown;
}

// The parser's "Unknown option 'x'." as kelvaroctl says it: the option with its dashes.
QString parserError(const QCommandLineParser& parser, const QStringList& args)
{
    // Only the first unknown name is reported. The original words are searched so the message
    // keeps the dashes as typed: "--foo=3" gives "unknown option --foo" and "-x" gives "unknown
    // option -x". If no word matches, two dashes are assumed.
    for (const QString& name : parser.unknownOptionNames()) {
        for (const QString& a : args)
            if (a == QStringLiteral("--") + name ||
                a.startsWith(QStringLiteral("--") + name + QLatin1Char('=')) ||
                a == QStringLiteral("-") + name)
                return QStringLiteral("unknown option ") + a.section(QLatin1Char('='), 0, 0);
        return QStringLiteral("unknown option --") + name;
    }
    // Any other parser error uses Qt's own text, without its final dot and with a lowercase first
    // letter, so it reads after the "kelvaroctl: " prefix.
    QString text = parser.errorText();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// The lines of the whole help that begin with the command (and those continuing them).
QString usageLinesOf(const QString& command, const QString& usage)
{
    // An entry line starts with exactly two spaces and a lowercase word, optionally followed by "|
    // word" alternatives. Lines indented by three or more spaces continue the entry above them.
    // Other lines, such as "usage:", end it. The usage text must keep this layout for per-command
    // help to work.
    static const QRegularExpression entry(
        QStringLiteral("^  ([a-z][a-z0-9-]*)((?: ?\\| ?[a-z][a-z0-9-]*)*)"));
    QString lines;
    bool inside = false;
    for (const QString& line : usage.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = entry.match(line);
        if (m.hasMatch()) {
            // For "  formats | blocks | weekly  what…", group 2 is " | blocks | weekly". Split on
            // "|" and trimmed, it yields "formats", "blocks" and "weekly", so any of the three
            // commands selects the line.
            const QStringList words =
                QStringList{m.captured(1)} + m.captured(2).split(QLatin1Char('|'), Qt::SkipEmptyParts);
            // Reset at each entry line, so an entry is included only when it names the command
            // itself.
            inside = false;
            for (const QString& w : words)
                inside = inside || w.trimmed() == command;
        } else if (!line.startsWith(QStringLiteral("   "))) {
            inside = false;
        }
        if (inside)
            lines += line + QLatin1Char('\n');
    }
    return lines;
}

} // namespace

// Sorted by std::map's QString ordering, not in the order the table lists them.
QStringList commandNames()
{
    QStringList names;
    for (const auto& [name, options] : commandOptions())
        names.append(name);
    return names;
}

QString versionLine()
{
    return QStringLiteral("kelvaroctl ") + QLatin1String(programVersion());
}

QString commandHelp(const QString& command, const QString& usage)
{
    // A command's own text replaces both the generic usage line and the extracted lines.
    if (const char* own = ownHelp(command))
        return QString::fromUtf8(own) + QLatin1String(kEveryCommand);
    // For "genres" this is "usage: kelvaroctl [--station DIR] genres ..." followed by the "
    // genres --server S …" entry. If no entry names the command, only the header and kEveryCommand
    // remain.
    return QStringLiteral("usage: kelvaroctl [--station DIR] %1 ...\n").arg(command) +
           usageLinesOf(command, usage) + QLatin1String(kEveryCommand);
}

GlobalArguments parseGlobalArguments(const QStringList& arguments, const QString& usage, QTextStream& out,
                                     QTextStream& err)
{
    GlobalArguments parsed;
    // The command word is the first word that is neither an option nor the value of one.
    qsizetype commandAt = 0;
    // Each word starting with "-" is skipped. --station and --user skip two words because their
    // value follows as a separate word. For ["--station","/s","settings","--json"], commandAt
    // stops at 2. The "--station=/s" form skips only one word.
    while (commandAt < arguments.size() && arguments[commandAt].startsWith(QLatin1Char('-'))) {
        const QString& a = arguments[commandAt];
        commandAt += a == QLatin1String("--station") || a == QLatin1String("--user") ? 2 : 1;
    }
    // Clamped for the case where the last word is a bare "--station" or "--user", since the skip
    // of two would pass the end. The command list is then empty.
    commandAt = qMin(commandAt, arguments.size());
    QCommandLineParser parser;
    addCommonOptions(parser);
    const QStringList before = arguments.mid(0, commandAt);
    // QCommandLineParser treats the first element as the program name, so one is put in front.
    // Only the words before the command are checked here.
    if (!parser.parse(QStringList{QStringLiteral("kelvaroctl")} + numbersAsWords(before))) {
        err << "kelvaroctl: " << parserError(parser, before) << "\n" << usage;
        parsed.exitCode = 2;
        return parsed;
    }
    // Checked before --help, so when both are given the version is printed.
    if (parser.isSet(QStringLiteral("version"))) {
        out << versionLine() << "\n";
        parsed.exitCode = 0;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << usage;
        parsed.exitCode = 0;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("station")))
        parsed.station = parser.values(QStringLiteral("station")).constLast();
    if (parser.isSet(QStringLiteral("user")))
        parsed.user = parser.values(QStringLiteral("user")).constLast();
    // The command word and everything after it, passed on unparsed.
    parsed.command = arguments.mid(commandAt);
    return parsed;
}

CommandArguments parseCommandArguments(const QString& command, const QStringList& args, const QString& usage,
                                       QTextStream& out, QTextStream& err)
{
    CommandArguments parsed;
    const auto known = commandOptions().find(command);
    // A word missing from the table gets an empty entry and so accepts only the common options.
    // The entry is copied.
    const OptionsOf own = known == commandOptions().end() ? OptionsOf{} : known->second;
    QCommandLineParser parser;
    addCommonOptions(parser);
    for (const QString& f : own.flags)
        parser.addOption(QCommandLineOption(f));
    for (const QString& v : own.values)
        parser.addOption(QCommandLineOption(v, QString(), QStringLiteral("VALUE")));
    // This parse only validates the words and detects --help and --version. The words the command
    // receives are rebuilt by the walk below, not taken from the parser.
    if (!parser.parse(QStringList{QStringLiteral("kelvaroctl")} + numbersAsWords(args))) {
        err << "kelvaroctl " << command << ": " << parserError(parser, args) << "\n"
            << commandHelp(command, usage);
        parsed.exitCode = 2;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << versionLine() << "\n";
        parsed.exitCode = 0;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << commandHelp(command, usage);
        parsed.exitCode = 0;
        return parsed;
    }
    // One spelling for the command: "--name value", in the order given; --station taken out.
    const QStringList valued = own.values + QStringList{QStringLiteral("station"), QStringLiteral("user")};
    // For "genres" with ["--server=main","--json","x","--station","/s"], the result is args
    // ["--server","main","--json","x"] and station "/s".
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // The "--" itself is dropped, and every later word is appended verbatim.
        if (a == QLatin1String("--")) { // what follows are words, whatever they begin with
            parsed.args += args.mid(i + 1);
            break;
        }
        if (!a.startsWith(QLatin1String("--"))) {
            parsed.args.append(a);
            continue;
        }
        const qsizetype equals = a.indexOf(QLatin1Char('='));
        // The name lies between the dashes and any "="; for "--at=12", equals is 4 and mid(2,2)
        // gives "at".
        const QString name = a.mid(2, equals < 0 ? -1 : equals - 2);
        if (!valued.contains(name)) {
            parsed.args.append(a);
            continue;
        }
        // value() yields an empty string when there is no next word. When the value came from the
        // next word, that word is skipped by the increment below.
        const QString value = equals < 0 ? args.value(i + 1) : a.mid(equals + 1);
        if (equals < 0)
            ++i;
        // --station is removed from the words, and a later occurrence overwrites an earlier one.
        // --user stays in the words, since run inspects it there.
        if (name == QLatin1String("station"))
            parsed.station = value;
        else
            parsed.args << QStringLiteral("--") + name << value;
    }
    // exitCode is unset, which tells run to go on and run the command.
    return parsed;
}

} // namespace kelvaro::cli
