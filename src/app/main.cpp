// kelvaro: the station program. For now it runs the start-up loader on the station and reports
// what it loaded; the windows come on top of this.
#include "app/LanguageSetting.h"
#include "app/Station.h"
#include "storage/StationFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvaro"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kelvaro radio automation"));
    parser.addHelpOption();
    QCommandLineOption stationOption(QStringLiteral("station"), QStringLiteral("Station folder."),
                                     QStringLiteral("DIR"));
    parser.addOption(stationOption);
    parser.process(app);

    kelvaro::Station station(kelvaro::StationFolder::chooseRoot(parser.value(stationOption)));
    station.LoadAll();
    const auto language = kelvaro::languageFromStoredText(kelvaro::RegReadText(QStringLiteral("Lang")));
    if (language) station.LanguageBase = *language;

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
