// kelvaro: the station program.
#include "app/ui/AppController.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Theme.h"
#include "audio/AudioSystem.h"
#include "base/Logging.h"
#include "base/Version.h"
#include "cli/SignalWatcher.h"
#include "controls/ui/DialogFrame.h"
#include "onair/OnAirRuntime.h"
#include "remote/AirBridge.h"
#include "remote/AirCommands.h"
#include "remote/RemoteServer.h"
#include "remote/RemoteSettings.h"
#include "station/LanguageSetting.h"
#include "station/Station.h"
#include "storage/StationFolder.h"
#include "users/LoginService.h"
#include "users/ui/LoginWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTextStream>

namespace {
// --load-only: the start-up loader alone, and one line saying what it loaded.
int reportLoad(const QString& root)
{
    // Loads the whole station and prints counts of servers, genres and audios, the main server's
    // code and the stored language. Returns 1 with the error when loading fails.
    kelvaro::Station station(root);
    QString error;
    if (!station.LoadAll(&error)) {
        QTextStream(stderr) << "Kelvaro: " << error << "\n";
        return 1;
    }
    // The stored language may be absent or unreadable; the line then says "not chosen yet".
    const auto language = kelvaro::languageFromStoredText(kelvaro::RegReadText(QStringLiteral("Lang")));
    int genres = 0, audios = 0;
    // Genres are counted per server, so a genre on two servers counts twice.
    for (const kelvaro::clsSrv& srv : *station.Biblio)
        for (const kelvaro::clsGenre& g : srv.GensInSrv) {
            ++genres;
            audios += g.AudiosInGen.Count();
        }
    QTextStream(stdout) << "Kelvaro: station " << station.folder().root()
                        << " loaded: " << station.servers.ServerCount << " servers, " << genres << " genres, "
                        << audios << " audios, main server \"" << station.servers.MainServer.Code.trimmed()
                        << "\", language "
                        << (language ? QString::number(*language) : QStringLiteral("not chosen yet")) << "\n";
    return 0;
}

// Printed for --help and after every command-line error, on stdout or stderr respectively.
const char* const kHelp =
    "usage: kelvaro [--station DIR] [--load-only]\n"
    "The station's radio automation program: the windows of the air, the library and the\n"
    "programme. The station folder is --station DIR, else $KELVARO_STATION, else\n"
    "~/.local/share/kelvaro. One air per station: when another process plays the station\n"
    "('kelvaroctl onair'), the on-air windows watch that air instead of playing a second one.\n"
    "  --station DIR, --station=DIR  the station folder\n"
    "  --load-only                   load the station, print one line saying what it holds,\n"
    "                                and end (no display needed)\n"
    "  -h, --help                    this help (no display needed)\n"
    "  --version                     the program's version\n"
    "Qt's own options (-platform, -style, …) go to the window system.\n"
    "Exit codes: 0 ended in order; 1 the station cannot be opened, or some log line of the air\n"
    "could not be written; 2 the command line was wrong.\n";

// Qt's options for the window system, left for QApplication: with a value, and without.
const char* const kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "title",         "name"};
// Qt's window-system flags that take no value.
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
} // namespace

int main(int argc, char** argv)
{
    // The command line is read before any application exists: --help, --version and a wrong
    // option need no display.
    QStringList arguments;
    // The arguments are copied from argv because no QCoreApplication exists yet to supply them.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    // Single-dash words are read as long options, so "-platform xcb" matches the "platform" option
    // registered below.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QCommandLineOption stationOption(QStringLiteral("station"), QString(), QStringLiteral("DIR"));
    QCommandLineOption loadOnly(QStringLiteral("load-only"));
    QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({stationOption, loadOnly, help, version});
    // Qt's own options are registered only so the parser accepts them. argc and argv are later
    // passed unchanged to QApplication, which acts on them.
    for (const char* name : kQtValueOptions)
        parser.addOption(QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("VALUE")));
    for (const char* name : kQtFlags)
        parser.addOption(QCommandLineOption(QLatin1String(name)));
    // The first unknown option is named when there is one, otherwise the parser's own error. Both
    // go to stderr with the help and exit code 2.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        QTextStream(stderr) << "Kelvaro: "
                            << (unknown.isEmpty()
                                    ? parser.errorText()
                                    : QStringLiteral("unknown option --") + unknown.constFirst())
                            << "\n"
                            << kHelp;
        return 2;
    }
    // --help is checked before --version, so giving both prints only the help.
    if (parser.isSet(help)) {
        QTextStream(stdout) << kHelp;
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << "kelvaro " << kelvaro::programVersion() << "\n";
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        QTextStream(stderr) << "Kelvaro: unexpected argument " << parser.positionalArguments().constFirst()
                            << "\n"
                            << kHelp;
        return 2;
    }
    // "--station" with a blank value is refused rather than falling back to the default folder.
    if (parser.isSet(stationOption) && parser.value(stationOption).trimmed().isEmpty()) {
        QTextStream(stderr) << "Kelvaro: --station needs the station's folder\n";
        return 2;
    }
    // Loading alone needs no display: no window system is touched then.
    std::unique_ptr<QCoreApplication> application = parser.isSet(loadOnly)
                                                        ? std::make_unique<QCoreApplication>(argc, argv)
                                                        : std::make_unique<QApplication>(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("kelvaro"));
    QCoreApplication::setApplicationVersion(QLatin1String(kelvaro::programVersion()));
    // An unset option gives an empty value; the help text describes the fallback from there to
    // $KELVARO_STATION and then ~/.local/share/kelvaro.
    const QString root = kelvaro::StationFolder::chooseRoot(parser.value(stationOption));
    // A station that cannot be opened (above all one whose database is gone) is told so and not
    // started: nothing may run on a new, empty library (only "kelvaroctl init" makes one).
    if (const std::optional<kelvaro::OpenFailure> failure = kelvaro::Station(root).check()) {
        QTextStream(stderr) << "Kelvaro: " << failure->toString() << "\n";
        // With --load-only the failure is only printed, and the program exits with 1.
        if (parser.isSet(loadOnly))
            return 1;
        // The dialog uses the stored language, or Spanish when none can be read.
        const kelvaro::Texts texts(
            kelvaro::languageFromStoredText(kelvaro::RegReadText(QStringLiteral("Lang")))
                .value_or(kelvaro::TextTable::kSpanish));
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Kelvaro"), texts(*failure),
                                    QMessageBox::Ok);
        box->button(QMessageBox::Ok)->setText(texts(kelvaro::TextId::Ok));
        box->setAttribute(Qt::WA_DeleteOnClose);
        kelvaro::ui::DialogFrame::frame(box, nullptr);
        // Closing the box exits the event loop with 1, which exec then returns.
        QObject::connect(box, &QMessageBox::finished, &app, [] { QCoreApplication::exit(1); });
        box->show();
        return app.exec();
    }
    if (parser.isSet(loadOnly))
        return reportLoad(root);

    // The cast holds because --load-only returned above, so the application is a QApplication
    // here.
    kelvaro::ui::applyConsoleTheme(static_cast<QApplication&>(app));
    kelvaro::Station station(root);
    kelvaro::OnAirRuntime onAir(station, std::make_unique<kelvaro::audio::AudioSystem>());
    kelvaro::ui::AppController controller(station, onAir);
    // Queued, so quitting happens after the controller's own handling of finished has returned.
    QObject::connect(&controller, &kelvaro::ui::AppController::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    // The station's network face follows the players of the on-air windows.
    kelvaro::AirBridge bridge(onAir);
    bridge.followDesk(onAir.desk());
    kelvaro::AirCommands commands(bridge);
    // The air user is read at each call: the trimmed id of whoever is logged in at that moment.
    commands.setAirUser([&controller] { return controller.login().currentUser().trimmedId(); });
    // A message that does not block the windows: the air is worked on meanwhile.
    const auto notice = [&controller, &station](const QString& title, const QString& text,
                                                QMessageBox::Icon icon) {
        // The box goes over the main window while it is visible, otherwise over the login window.
        QWidget* over = controller.mainWindow() && controller.mainWindow()->isVisible()
                            ? static_cast<QWidget*>(controller.mainWindow())
                            : static_cast<QWidget*>(controller.loginWindow());
        auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, over);
        box->button(QMessageBox::Ok)->setText(station.texts()(kelvaro::TextId::Ok));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Non-modal, and deleted when closed, so messages never hold up the windows.
        box->setWindowModality(Qt::NonModal);
        kelvaro::ui::DialogFrame::frame(box, over);
        box->show();
    };
    QObject::connect(&commands, &kelvaro::AirCommands::operatorMessage, &controller,
                     [&station, notice](const QString& from, const QString& text) {
                         // The title names the sender; the message text is shown as the body.
                         notice(station.texts()(kelvaro::OwnText::RemoteMessage).arg(from), text,
                                QMessageBox::Information);
                     });
    kelvaro::RemoteServer web(station, bridge, commands);

    // SIGTERM and SIGINT end the air in order: what plays is cut and logged, the logs written.
    kelvaro::cli::SignalWatcher watcher;
    // The signal number is ignored: both signals lead to the same orderly end.
    QObject::connect(&watcher, &kelvaro::cli::SignalWatcher::terminate, &controller,
                     [&controller](int) { controller.terminate(); });
    controller.start();
    // Problems in the remote settings are only logged; reading them does not stop the program.
    const kelvaro::RemoteSettings remote = kelvaro::RemoteSettings::load(station.folder());
    for (const QString& p : remote.problems)
        qCWarning(kelvaro::lcRemote).noquote() << "data/kelvaro.conf:" << p;
    // The web server starts only when HTTP, the push line or the push post is on.
    if (remote.http.on || remote.push.lineOn() || remote.push.postOn()) {
        QString error;
        // A failed start is logged and shown to the operator, and the station keeps running
        // without the web server.
        if (!web.start(remote.http, remote.push, &error)) {
            qCWarning(kelvaro::lcRemote).noquote() << error;
            notice(QStringLiteral("Kelvaro"),
                   station.texts()(kelvaro::OwnText::WebServerNotStarted) + QLatin1Char('\n') + error,
                   QMessageBox::Warning);
        }
    }
    const int result = app.exec();
    // The web server is stopped before any exit code is returned.
    web.stop();
    if (result != 0)
        return result;
    // A clean event-loop exit can still end with the controller's code when some air log lines
    // could not be written.
    if (controller.exitCode() != 0) {
        QTextStream(stderr) << "Kelvaro: some lines of the air's logs could not be written\n";
        return controller.exitCode();
    }
    return 0;
}
