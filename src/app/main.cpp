// kelvaro: the station program.
#include "app/ui/AppController.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Theme.h"
#include "audio/AudioSystem.h"
#include "base/Logging.h"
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
    kelvaro::Station station(root);
    QString error;
    if (!station.LoadAll(&error)) {
        QTextStream(stderr) << "Kelvaro: " << error << "\n";
        return 1;
    }
    const auto language = kelvaro::languageFromStoredText(kelvaro::RegReadText(QStringLiteral("Lang")));
    int genres = 0, audios = 0;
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
} // namespace

int main(int argc, char** argv)
{
    // Loading alone needs no display: no window system is touched then.
    bool loadOnlyAsked = false;
    for (int i = 1; i < argc; ++i)
        loadOnlyAsked = loadOnlyAsked || QByteArray(argv[i]) == "--load-only";
    std::unique_ptr<QCoreApplication> application = loadOnlyAsked
                                                        ? std::make_unique<QCoreApplication>(argc, argv)
                                                        : std::make_unique<QApplication>(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("kelvaro"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kelvaro radio automation"));
    parser.addHelpOption();
    QCommandLineOption stationOption(QStringLiteral("station"), QStringLiteral("Station folder."),
                                     QStringLiteral("DIR"));
    QCommandLineOption loadOnly(QStringLiteral("load-only"),
                                QStringLiteral("Load the station, report, and exit."));
    parser.addOption(stationOption);
    parser.addOption(loadOnly);
    parser.process(app);
    if (parser.isSet(stationOption) && parser.value(stationOption).trimmed().isEmpty()) {
        QTextStream(stderr) << "Kelvaro: --station needs the station's folder\n";
        return 2;
    }
    const QString root = kelvaro::StationFolder::chooseRoot(parser.value(stationOption));
    // A station that cannot be opened (above all one whose database is gone) is told so and not
    // started: nothing may run on a new, empty library (only "kelvaroctl init" makes one).
    if (const std::optional<kelvaro::OpenFailure> failure = kelvaro::Station(root).check()) {
        QTextStream(stderr) << "Kelvaro: " << failure->toString() << "\n";
        if (parser.isSet(loadOnly))
            return 1;
        const kelvaro::Texts texts(
            kelvaro::languageFromStoredText(kelvaro::RegReadText(QStringLiteral("Lang")))
                .value_or(kelvaro::TextTable::kSpanish));
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Kelvaro"), texts(*failure),
                                    QMessageBox::Ok);
        box->button(QMessageBox::Ok)->setText(texts(kelvaro::TextId::Ok));
        box->setAttribute(Qt::WA_DeleteOnClose);
        kelvaro::ui::DialogFrame::frame(box, nullptr);
        QObject::connect(box, &QMessageBox::finished, &app, [] { QCoreApplication::exit(1); });
        box->show();
        return app.exec();
    }
    if (parser.isSet(loadOnly))
        return reportLoad(root);

    kelvaro::ui::applyConsoleTheme(static_cast<QApplication&>(app));
    kelvaro::Station station(root);
    kelvaro::OnAirRuntime onAir(station, std::make_unique<kelvaro::audio::AudioSystem>());
    kelvaro::ui::AppController controller(station, onAir);
    QObject::connect(&controller, &kelvaro::ui::AppController::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    // The station's network face follows the players of the on-air windows.
    kelvaro::AirBridge bridge(onAir);
    bridge.followDesk(onAir.desk());
    kelvaro::AirCommands commands(bridge);
    commands.setAirUser([&controller] { return controller.login().currentUser().trimmedId(); });
    // A message that does not block the windows: the air is worked on meanwhile.
    const auto notice = [&controller, &station](const QString& title, const QString& text,
                                                QMessageBox::Icon icon) {
        QWidget* over = controller.mainWindow() && controller.mainWindow()->isVisible()
                            ? static_cast<QWidget*>(controller.mainWindow())
                            : static_cast<QWidget*>(controller.loginWindow());
        auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, over);
        box->button(QMessageBox::Ok)->setText(station.texts()(kelvaro::TextId::Ok));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        kelvaro::ui::DialogFrame::frame(box, over);
        box->show();
    };
    QObject::connect(&commands, &kelvaro::AirCommands::operatorMessage, &controller,
                     [&station, notice](const QString& from, const QString& text) {
                         notice(station.texts()(kelvaro::OwnText::RemoteMessage).arg(from), text,
                                QMessageBox::Information);
                     });
    kelvaro::RemoteServer web(station, bridge, commands);

    // SIGTERM and SIGINT end the air in order: what plays is cut and logged, the logs written.
    kelvaro::cli::SignalWatcher watcher;
    QObject::connect(&watcher, &kelvaro::cli::SignalWatcher::terminate, &controller,
                     [&controller](int) { controller.terminate(); });
    controller.start();
    const kelvaro::RemoteSettings remote = kelvaro::RemoteSettings::load(station.folder());
    for (const QString& p : remote.problems)
        qCWarning(kelvaro::lcRemote).noquote() << "data/kelvaro.conf:" << p;
    if (remote.http.on || remote.push.lineOn() || remote.push.postOn()) {
        QString error;
        if (!web.start(remote.http, remote.push, &error)) {
            qCWarning(kelvaro::lcRemote).noquote() << error;
            notice(QStringLiteral("Kelvaro"),
                   station.texts()(kelvaro::OwnText::WebServerNotStarted) + QLatin1Char('\n') + error,
                   QMessageBox::Warning);
        }
    }
    const int result = app.exec();
    web.stop();
    if (result != 0)
        return result;
    if (controller.exitCode() != 0) {
        QTextStream(stderr) << "Kelvaro: some lines of the air's logs could not be written\n";
        return controller.exitCode();
    }
    return 0;
}
