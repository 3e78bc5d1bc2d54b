/*
 * The kelvaroctl administration commands. Each command first takes its flags and "--name VALUE"
 * options out of a copy of the argument list. It then requires an exact count of the positional
 * words that are left, and any other shape prints a usage line and returns 2. Only after that does
 * it build a Station on c.stationRoot and load the records it needs. It then acts through the same
 * objects the dialogs use: OptionsSession, ServerList, UserAdmin, the audit reader and
 * WeatherMonitor. Refusals go to c.err through fail() with code 1, and results go to c.out with
 * code 0.
 */
#include "AdminCommands.h"

#include "audio/AudioSystem.h"
#include "onair/OnAirRuntime.h"
#include "options/OptionControls.h"
#include "options/OptionsAudit.h"
#include "options/OptionsSession.h"
#include "options/ServerList.h"
#include "station/LanguageSetting.h"
#include "station/Station.h"
#include "users/Audit.h"
#include "users/UserAdmin.h"
#include "weather/WeatherMonitor.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace kelvaro::cli {

// The per-command usage messages printed below on a bad argument shape repeat parts of these
// lines, so a change to a command's syntax touches both.
const char* const kAdminUsage =
    "  options get [KEY]         the settings the options dialog edits (KEY: a field name)\n"
    "  options set KEY VALUE     by the dialog's rules (ranges, steps, lists); Lang 1000|2000\n"
    "  servers list | add NAME PATH [--description T] [--max N] | set CODE [--name T]\n"
    "          [--path P] [--description T] [--max N] | remove CODE | main CODE\n"
    "  users list [--json]       the users and their permissions (never a password or its hash)\n"
    "  users add ID --cargo TEXT | passwd ID   the password (8 to 128 characters) is asked on a\n"
    "                            terminal without showing it, else read from standard input\n"
    "  users set ID (--flags 1,0,... | --all | --none) [--cargo TEXT] | remove ID\n"
    "  audit [--user ID] [--from D] [--to D] [--json]   the activity log in date order\n"
    "                            (D: YYYY-MM-DD or DD-MM-YYYY), one JSON object a line\n"
    "  weather [--host URL] [--lang 1000|2000] [--json]  one fetch of the configured city\n";

namespace {

// Removes every copy of the flag, so "--json --json" counts as one; the result only tells whether
// any copy was there.
bool takeFlag(QStringList& args, const QString& flag)
{
    return args.removeAll(flag) > 0;
}

// Removes "--name VALUE"; nothing when absent, missing (empty optional with *bad set) too.
std::optional<QString> takeOption(QStringList& args, const QString& name, bool* bad = nullptr)
{
    // Only the first "--name" is taken. A second "--name X" stays in args, throws off the
    // positional count and so leads to the usage message. The value is taken as it comes, so
    // "--name --path" gives "--path" as the name.
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return std::nullopt;
    // A trailing name with no value, as in ["add", "--max"], sets *bad and is still removed, so
    // the caller's count of what is left is not also thrown off.
    if (i + 1 >= args.size()) {
        if (bad)
            *bad = true;
        args.remove(i);
        return std::nullopt;
    }
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

// One line of standard input, without its line end. On a terminal the prompt is written to
// standard error and what is typed is not shown.
QString readSecret(const char* prompt)
{
    // Echo is turned off only when standard input is a terminal whose settings could be read.
    // ECHONL keeps the newline visible, so the next prompt starts on its own line.
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        // TCSAFLUSH also drops anything typed before the prompt, so stray keystrokes do not become
        // part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // fgets keeps at most 4095 bytes. The rest of a longer line stays unread in standard input.
    char buffer[4096];
    const bool got = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // At end of input or on a read error the result is empty, and the caller sees an empty
    // password.
    QByteArray line = got ? QByteArray(buffer) : QByteArray();
    // Strips any run of line-end characters, so "secret\r\n" gives "secret".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Overwrites the stack copy of the line. The QByteArray and the returned QString still hold
    // it.
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    return QString::fromUtf8(line);
}

// A new password: on a terminal asked twice; nothing (after a message) when the two differ.
std::optional<QString> readNewSecret(Context& c)
{
    // Asked only once when input is not a terminal, so a script pipes in a single line. On a
    // terminal, a mismatch prints a message and gives no password.
    const QString first = readSecret("New password: ");
    if (isatty(STDIN_FILENO) == 1 && readSecret("Repeat it: ") != first) {
        c.err << "kelvaroctl users: the two passwords differ\n";
        return std::nullopt;
    }
    return first;
}

// Usage errors return 2 directly, while refusals come through here with the default code 1.
int fail(Context& c, const QString& command, const QString& why, int code = 1)
{
    c.err << "kelvaroctl " << command << ": " << why << "\n";
    return code;
}

// Builds a throwaway OnAirRuntime with its own AudioSystem only to read the output device names.
// options() calls it only for "set", so "get" never touches the sound system.
QStringList outputNames(Station& station)
{
    OnAirRuntime onAir(station, std::make_unique<audio::AudioSystem>());
    QStringList names;
    for (const audio::OutputDevice& d : onAir.audio().outputDevices())
        names.append(d.name);
    return names;
}

// The servers file is loaded after the ops file, because LoadOps fills station.settings, and that
// is where the MainServerCode argument is read from.
void loadRecords(Station& station)
{
    LoadWeather(station.weather, station.folder().weatherFile());
    LoadOps(station.settings, station.folder().opsFile());
    LoadServers(station.servers, station.folder().serversFile(), station.settings.MainServerCode);
}

// Keys are matched the way the lookup functions match them; "Lang" is compared without case. A key
// that is neither a number nor a text field gives an empty string. The settings are only read
// here, through a const_cast, because station() is reached from a const session.
QString shownValue(const OptionsSession& session, const QString& key)
{
    const Settings& s = const_cast<OptionsSession&>(session).station().settings;
    if (key.compare(QLatin1String("Lang"), Qt::CaseInsensitive) == 0)
        return QString::number(session.language());
    if (const auto f = options::numberFieldNamed(key))
        return QString::number(options::read(s, *f));
    if (const auto f = options::textFieldNamed(key))
        return options::read(s, *f);
    return {};
}

// Walks each enum from 0 through CommercialScheduleType and WeekendSchedule. This relies on those
// being the last values and on the values running without gaps. "Lang" is added last because it is
// not a Settings field.
QStringList optionKeys()
{
    QStringList keys;
    for (int i = 0; i <= int(options::NumberField::CommercialScheduleType); ++i)
        keys.append(options::fieldName(options::NumberField(i)));
    for (int i = 0; i <= int(options::TextField::WeekendSchedule); ++i)
        keys.append(options::fieldName(options::TextField(i)));
    keys.append(QStringLiteral("Lang"));
    return keys;
}

// Sets a field by the control that edits it; the reason when refused.
std::optional<QString> setOption(OptionsSession& session, const QString& key, const QString& value)
{
    // The language is not a Settings field, so it goes to the session's own chooser and accepts
    // only the stored forms 1000 and 2000.
    if (key.compare(QLatin1String("Lang"), Qt::CaseInsensitive) == 0) {
        const auto base = languageFromStoredText(value);
        if (!base)
            return QStringLiteral("Lang is 1000 (Spanish) or 2000 (English)");
        session.chooseLanguage(*base);
        return std::nullopt;
    }
    bool whole = false;
    // Parsed once for both the spinners and the check boxes. For "abc" or "1.5", whole is false,
    // and either control then refuses the value.
    const int n = value.trimmed().toInt(&whole);
    const auto numberField = options::numberFieldNamed(key);
    const auto textField = options::textFieldNamed(key);
    if (!numberField && !textField)
        return QStringLiteral("no such setting: %1 (one of %2)")
            .arg(key, optionKeys().join(QStringLiteral(", ")));
    // The controls are searched in this order: spinners, then check boxes, then lists. The first
    // control bound to the field decides. A spinner with minimum 0, maximum 60 and step 5 refuses
    // 7 with "KEY takes 0 to 60 by 5".
    for (const options::Spinner& s : options::spinners())
        if (numberField == s.field) {
            if (!whole || !session.setSpinner(s, n))
                return QStringLiteral("%1 takes %2 to %3 by %4")
                    .arg(key)
                    .arg(s.minimum)
                    .arg(s.maximum)
                    .arg(s.step);
            return std::nullopt;
        }
    for (const options::CheckBox& b : options::checkBoxes())
        if (numberField == b.field) {
            // A check box takes only the whole numbers 0 and 1; "true" or "2" is refused.
            if (!whole || (n != 0 && n != 1))
                return QStringLiteral("%1 is 0 or 1").arg(key);
            session.setChecked(b, n == 1);
            return std::nullopt;
        }
    for (const options::ListControl& l : options::lists()) {
        // A list matches on either its number field or its text field. positionOf turns the value
        // into a position, and choose refuses a position that is not in the list.
        if ((numberField && l.number == numberField) || (textField && l.text == textField)) {
            const QStringList entries = session.entries(l);
            const int position = session.positionOf(l, value);
            if (!session.choose(l, position)) {
                // For schedule and genre lists the message names every entry. For other lists it
                // gives the position range. With three entries, a PositionPlusOne list reads "1 to
                // 3" and any other list "0 to 2". The pre-listen output gets its own message when
                // fewer than two outputs exist.
                if (l.rule == options::ListRule::PositionPlusOne &&
                    l.number == options::NumberField::CueDevice && !session.cueAvailable())
                    return QStringLiteral("the pre-listen output needs two sound outputs or more");
                return QStringLiteral("%1 takes one of: %2")
                    .arg(key,
                         l.rule == options::ListRule::ScheduleName || l.rule == options::ListRule::GenreCode
                             ? entries.join(QStringLiteral(", "))
                             : QStringLiteral("%1 to %2")
                                   .arg(l.rule == options::ListRule::PositionPlusOne ? 1 : 0)
                                   .arg(entries.size() -
                                        (l.rule == options::ListRule::PositionPlusOne ? 0 : 1)));
            }
            return std::nullopt;
        }
    }
    // The name is a known field, but no spinner, check box or list edits it.
    return QStringLiteral("%1 is not set here").arg(key);
}

} // namespace

int options(Context& c, const QStringList& argsIn)
{
    const QStringList args = argsIn;
    // "get" takes at most one key and "set" takes exactly a key and a value. Anything else is a
    // usage error.
    const bool get = !args.isEmpty() && args[0] == QLatin1String("get") && args.size() <= 2;
    const bool set = args.size() == 3 && args[0] == QLatin1String("set");
    if (!get && !set) {
        c.err << "usage: kelvaroctl options get [KEY] | options set KEY VALUE\n";
        return 2;
    }
    Station station(c.stationRoot);
    loadRecords(station);
    // The stored "Lang" text sets the station's language, with Spanish when it is missing or not
    // 1000 or 2000.
    const std::optional<int> lang = languageFromStoredText(RegReadText(QStringLiteral("Lang")));
    station.LanguageBase = lang.value_or(TextTable::kSpanish);
    Actor actor = c.actor;
    // The permission is cleared on a copy of the actor, so this session cannot change users even
    // when c.actor may.
    actor.flags.setValue(int(Permission::ManageUsers), 0); // the users are the users command's
    OptionsSession session(station, set ? outputNames(station) : QStringList(), actor);
    if (get) {
        // With a single key only its value is printed. With every key, each line reads "Key:
        // value". An unknown key stops the listing at that point with code 1.
        const QStringList keys = args.size() == 2 ? QStringList{args[1]} : optionKeys();
        for (const QString& key : keys) {
            if (!optionKeys().contains(key, Qt::CaseInsensitive))
                return fail(c, QStringLiteral("options"), QStringLiteral("no such setting: %1").arg(key));
            c.out << (keys.size() > 1 ? key + QStringLiteral(": ") : QString()) << shownValue(session, key)
                  << "\n";
        }
        return 0;
    }
    if (const auto refused = setOption(session, args[1], args[2]))
        return fail(c, QStringLiteral("options"), *refused);
    // close() ends the session after the change. Any failure it returns is reported with code 1.
    if (const auto failure = session.close())
        return fail(c, QStringLiteral("options"), failure->toString());
    return 0;
}

int servers(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const QString what = args.isEmpty() ? QString() : args.takeFirst();
    bool bad = false;
    const auto name = takeOption(args, QStringLiteral("--name"), &bad);
    const auto path = takeOption(args, QStringLiteral("--path"), &bad);
    const auto description = takeOption(args, QStringLiteral("--description"), &bad);
    const auto max = takeOption(args, QStringLiteral("--max"), &bad);
    bool maxOk = true;
    // Without --max the count is 0. A non-number or a value outside 0..1000 is a usage error even
    // for subcommands that ignore it.
    const int maxAudios = max ? max->toInt(&maxOk) : 0;
    const QString usage =
        QStringLiteral("usage: kelvaroctl servers list | add NAME PATH [--description T] [--max N] | "
                       "set CODE [--name T] [--path P] [--description T] [--max N] | remove CODE | "
                       "main CODE\n");
    // "list" takes no positional words, "add" takes NAME and PATH, and the rest take one CODE. An
    // unknown word also gets 1, but fails the membership test just after.
    const qsizetype wanted = what == QLatin1String("list") ? 0 : what == QLatin1String("add") ? 2 : 1;
    if (bad || !maxOk || maxAudios < 0 || maxAudios > 1000 || what.isEmpty() || args.size() != wanted ||
        !QStringList{QStringLiteral("list"), QStringLiteral("add"), QStringLiteral("set"),
                     QStringLiteral("remove"), QStringLiteral("main")}
             .contains(what)) {
        c.err << usage;
        return 2;
    }
    Station station(c.stationRoot);
    loadRecords(station);
    // The tables are copied before ServerList is built over them, so the audit entry can compare
    // before and after.
    const ServerTable before = station.servers;
    const QString mainBefore = station.settings.MainServerCode;
    ServerList list(station.servers, station.settings, nullptr, station.folder());
    const QString command = QStringLiteral("servers ") + what;
    if (what == QLatin1String("list")) {
        for (int e = 0; e < list.count(); ++e) {
            const ServerRecord& r = list.record(e);
            // One tab-separated line per server: code, the list's entry text, path, description
            // and the maximum count.
            c.out << r.Code << "\t" << list.entries()[e] << "\t" << r.Path << "\t" << r.Description << "\t"
                  << r.MaxAudios << "\n";
        }
        return 0;
    }
    std::optional<ServerRefusal> refused;
    if (what == QLatin1String("add")) {
        QString code;
        // The new record is named and located by the positional words. --name and --path are only
        // read by "set". The code assigned by the list is printed only when the add is not
        // refused.
        refused = list.add({args[0], description.value_or(QString()), args[1], maxAudios}, &code);
        if (!refused)
            c.out << code << "\n";
    } else {
        const int entry = list.entryOf(args[0]);
        if (entry < 0)
            return fail(c, command, QStringLiteral("no server %1").arg(args[0]));
        const ServerRecord r = list.record(entry);
        // Each option left out keeps the record's current value. --max replaces the count only
        // when it was given.
        if (what == QLatin1String("set"))
            refused = list.edit(entry, {name.value_or(r.Name), description.value_or(r.Description),
                                        path.value_or(r.Path), max ? maxAudios : r.MaxAudios});
        else if (what == QLatin1String("remove"))
            list.remove(entry);
        else
            list.makeMain(entry);
    }
    if (refused)
        return fail(c, command, refused->toString());
    SaveError error;
    // The servers file is written first, then the ops file, which holds the main server code. If
    // the first save fails, the second is not tried, and error holds whichever one failed.
    if (!list.save(&error) || !SaveOps(station.settings, station.folder().opsFile(), &error))
        return fail(c, command, error.toString());
    // This runs after both files are saved. An audit failure still returns 1, but the change is
    // already on disk.
    if (const auto e =
            optionsaudit::serversChanged(station.folder(), c.actor, station.clock().now(), before,
                                         station.servers, mainBefore, station.settings.MainServerCode))
        return fail(c, command, QStringLiteral("saved, but the audit log was not written: %1").arg(*e));
    return 0;
}

namespace {
// Holds the id, cargo, each permission flag, the stored setting text and the all/none markers.
// Nothing about the password is included.
QJsonObject userJson(const UserEntry& u)
{
    QJsonArray flags;
    for (int i = 0; i < PermissionFlags::kCount; ++i)
        flags.append(u.flags.value(i));
    return {{QStringLiteral("id"), u.Id},     {QStringLiteral("cargo"), u.Cargo},
            {QStringLiteral("flags"), flags}, {QStringLiteral("setting"), u.flags.toSetting()},
            {QStringLiteral("all"), u.Todas}, {QStringLiteral("none"), u.None}};
}

// Needs exactly kCount comma-separated values, each "0" or "1" after trimming. "1,0,2,…" is
// refused at the third value, and a short list is refused before any value is read.
std::optional<PermissionFlags> flagsFrom(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != PermissionFlags::kCount)
        return std::nullopt;
    PermissionFlags f;
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        if (p != QLatin1String("0") && p != QLatin1String("1"))
            return std::nullopt;
        f.setValue(i, p.toInt());
    }
    return f;
}
} // namespace

int users(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const QString what = args.isEmpty() ? QString() : args.takeFirst();
    const bool json = takeFlag(args, QStringLiteral("--json"));
    const bool all = takeFlag(args, QStringLiteral("--all"));
    const bool none = takeFlag(args, QStringLiteral("--none"));
    bool bad = false;
    const auto cargo = takeOption(args, QStringLiteral("--cargo"), &bad);
    const auto flagText = takeOption(args, QStringLiteral("--flags"), &bad);
    const auto flags = flagText ? flagsFrom(*flagText) : std::nullopt;
    // For "set", at most one of --all, --none and --flags may be given. With none of them, --cargo
    // alone must be present. A --flags value that flagsFrom refuses also makes the shape wrong.
    const int choices = int(all) + int(none) + int(flagText.has_value());
    const bool ok =
        !bad && ((what == QLatin1String("list") && args.isEmpty()) ||
                 (what == QLatin1String("add") && args.size() == 1 && cargo) ||
                 (what == QLatin1String("set") && args.size() == 1 && choices <= 1 &&
                  (choices == 1 || cargo) && (!flagText || flags)) ||
                 ((what == QLatin1String("passwd") || what == QLatin1String("remove")) && args.size() == 1));
    if (!ok) {
        c.err << "usage: kelvaroctl users list [--json] | add ID --cargo TEXT | set ID (--flags 1,0,... "
                 "(nine) | "
                 "--all | --none) [--cargo TEXT] | passwd ID | remove ID\n";
        return 2;
    }
    Station station(c.stationRoot);
    // The users are loaded before any subcommand runs. A load problem ends the command before
    // anything is listed or changed.
    UserAdmin admin(station.folder(), station.config(), c.actor, station.clock());
    const QString command = QStringLiteral("users ") + what;
    if (const auto p = admin.load())
        return fail(c, command, p->toString());
    if (what == QLatin1String("list")) {
        for (const UserEntry& u : admin.users()) {
            if (json)
                c.out << QString::fromUtf8(QJsonDocument(userJson(u)).toJson(QJsonDocument::Compact)) << "\n";
            else
                c.out << u.Id << "\t" << u.flags.toSetting()
                      << (u.Todas  ? "\tall"
                          : u.None ? "\tnone"
                                   : "\t-")
                      << "\t" << u.Cargo << "\n";
        }
        return 0;
    }
    // The id is trimmed, so " ana " and "ana" name the same user.
    const QString id = args[0].trimmed();
    std::optional<UserProblem> p;
    if (what == QLatin1String("add")) {
        // The id is checked before the password is asked for, so a bad id never leads to a prompt.
        if (auto refused = UserAdmin::checkNewId(id))
            return fail(c, command, refused->toString());
        const std::optional<QString> secret = readNewSecret(c);
        if (!secret)
            return 1;
        p = admin.create(id, *secret, *cargo);
    } else if (admin.indexOf(id) < 0) {
        return fail(c, command, QStringLiteral("there is no user \"%1\"").arg(id));
    } else if (what == QLatin1String("passwd")) {
        const std::optional<QString> secret = readNewSecret(c);
        if (!secret)
            return 1;
        p = admin.setPassword(id, *secret);
    } else if (what == QLatin1String("remove")) {
        p = admin.remove(admin.indexOf(id));
    } else {
        // The user is selected first, then the permission choice is applied, then the cargo if
        // there is still no problem. save() is reached only when neither step returned a problem.
        admin.select(admin.indexOf(id));
        if (all)
            p = admin.chooseAll();
        else if (none)
            p = admin.chooseNone();
        else if (flags)
            p = admin.setFlags(*flags);
        if (!p && cargo)
            p = admin.setCargo(*cargo);
        if (!p)
            p = admin.save();
    }
    if (p)
        return fail(c, command, p->toString());
    return 0;
}

namespace {
std::optional<QDate> dateArgument(const QString& text)
{
    // The two formats are tried in order, and the first valid date wins. Surrounding spaces are
    // ignored.
    for (const char* format : {"yyyy-MM-dd", "dd-MM-yyyy"}) {
        const QDate d = QDate::fromString(text.trimmed(), QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}
} // namespace

int audit(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool json = takeFlag(args, QStringLiteral("--json"));
    bool bad = false;
    const auto user = takeOption(args, QStringLiteral("--user"), &bad);
    const auto fromText = takeOption(args, QStringLiteral("--from"), &bad);
    const auto toText = takeOption(args, QStringLiteral("--to"), &bad);
    const auto from = fromText ? dateArgument(*fromText) : std::nullopt;
    const auto to = toText ? dateArgument(*toText) : std::nullopt;
    if (bad || !args.isEmpty() || (fromText && !from) || (toText && !to)) {
        c.err << "usage: kelvaroctl audit [--user ID] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--json]\n";
        return 2;
    }
    Station station(c.stationRoot);
    // A bound that is left out is passed as a null QDate.
    const audit::FileFilter filter{user, from.value_or(QDate()), to.value_or(QDate())};
    const Texts english(TextTable::kEnglish);
    ReadDamage damage;
    // Each line whose first field is not the user id of its file is recorded as passed over. It is
    // reported through nameDamage after the listing.
    const auto passedOver = [&damage](const audit::LogFile& f, int line) {
        damage.passedOver(f.path, QStringLiteral("line %1").arg(line),
                          QStringLiteral("it is not a line of %1: its first field is not the user's id (line "
                                         "passed over)")
                              .arg(f.user));
    };
    QDate lastDate;
    QString date;
    audit::readInOrder(
        station.folder(), filter,
        [&](const audit::UserLine& l) {
            // The ISO date text is rebuilt only when the date changes from the previous line.
            if (l.date != lastDate) {
                lastDate = l.date;
                date = l.date.toString(Qt::ISODate);
            }
            // Actions are always shown with the English texts, whatever the station language.
            const QString shown = audit::shownAction(l.row.action(), english);
            if (json)
                c.out << QString::fromUtf8(
                             QJsonDocument(QJsonObject{{QStringLiteral("user"), l.user},
                                                       {QStringLiteral("date"), date},
                                                       {QStringLiteral("event"), l.row.module().toString()},
                                                       {QStringLiteral("time"), l.row.time().toString()},
                                                       {QStringLiteral("details"), l.row.action().toString()},
                                                       {QStringLiteral("text"), shown}})
                                 .toJson(QJsonDocument::Compact))
                      << "\n";
            else
                c.out << date << "\t" << l.row.time() << "\t" << l.user << "\t" << l.row.module() << "\t"
                      << shown << "\n";
            return true;
        },
        passedOver);
    // The exit code is whatever nameDamage gives for the lines that were passed over.
    return nameDamage(c, QStringLiteral("audit"), damage);
}

int weather(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool json = takeFlag(args, QStringLiteral("--json"));
    bool bad = false;
    const auto host = takeOption(args, QStringLiteral("--host"), &bad);
    const auto langText = takeOption(args, QStringLiteral("--lang"), &bad);
    const auto lang = langText ? languageFromStoredText(*langText) : std::nullopt;
    if (bad || !args.isEmpty() || (langText && !lang) || (host && !QUrl(*host).isValid())) {
        c.err << "usage: kelvaroctl weather [--host URL] [--lang 1000|2000] [--json]\n";
        return 2;
    }
    Station station(c.stationRoot);
    LoadWeather(station.weather, station.folder().weatherFile());
    StationConfig config = station.config();
    // One --host replaces all four service hosts, so a single local server can answer every
    // request.
    if (host) // one host serving every address of the service (a local server)
        config.openMeteoHost = config.weatherHost = config.translationHost = config.weatherImageHost = *host;
    // The language comes from --lang, then from the stored "Lang" text, and 1000 when neither is
    // usable.
    const int base =
        lang.value_or(languageFromStoredText(RegReadText(QStringLiteral("Lang"))).value_or(1000));
    WeatherMonitor monitor(station.folder(), config, station.weather, station.clock(), base);
    // kelvaroctl's one event loop runs until the fetch has settled.
    QObject::connect(
        &monitor, &WeatherMonitor::settled, QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    QTimer::singleShot(0, &monitor, &WeatherMonitor::fetchOnce);
    QCoreApplication::exec();

    // Indexed by the monitor's state value. Two positions both print "no-data".
    static const char* const states[] = {"no-data", "ok",          "unreachable", "service-down",
                                         "no-data", "no-location", "no-key",      "no-place"};
    const QString state = QLatin1String(states[int(monitor.state())]);
    const weather::Values& v = monitor.values();
    // A value that is missing becomes JSON null. In the plain listing, a null prints as nothing
    // after the colon.
    const auto value = [](const std::optional<QString>& s) { return s ? QJsonValue(*s) : QJsonValue(); };
    const QJsonObject o{{QStringLiteral("state"), state},
                        {QStringLiteral("city"), value(v.city)},
                        {QStringLiteral("icon"), value(v.icon)},
                        {QStringLiteral("temperature"), value(v.temperature)},
                        {QStringLiteral("sky"), value(v.sky)},
                        {QStringLiteral("humidity"), value(v.humidity)},
                        {QStringLiteral("wind"), value(v.wind)},
                        {QStringLiteral("location"), station.weather.LocationCode.trimmed().remove(QChar(0))},
                        {QStringLiteral("units"), station.weather.Units}};
    if (json) {
        c.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
    } else {
        for (auto it = o.begin(); it != o.end(); ++it)
            c.out << it.key() << ": "
                  << (it.value().isString()   ? it.value().toString()
                      : it.value().isDouble() ? QString::number(it.value().toInt())
                                              : QString())
                  << "\n";
    }
    // Only the "ok" state exits with 0. Every other state, including an answer with no data, gives
    // 1.
    return state == QLatin1String("ok") ? 0 : 1;
}

} // namespace kelvaro::cli
