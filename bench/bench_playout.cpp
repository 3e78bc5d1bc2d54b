// One hour of playout rendered to the hand-pumped null output as fast as it goes: songs crossfading
// between the main and fade voices, a clip on a second player every few songs. Compared with
// decoding the same files with libsndfile alone, and with ffmpeg decoding them (when installed).
#include "BenchSounds.h"

#include "onair/audio/MediaGraph.h"
#include "onair/audio/QDX.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <map>
#include <memory>

using namespace kelvaro;
using namespace kelvaro::audio;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    QStringList songs;
    for (int i = 0; i < 4; ++i) {
        songs << dir.filePath(QStringLiteral("song%1.mp3").arg(i));
        bench::writeTone(songs.last(), 60 + 10 * i, 220 + 110 * i, bench::kMp3);
    }
    const QString clip = dir.filePath(QStringLiteral("clip.mp3"));
    bench::writeTone(clip, 5, 880, bench::kMp3);

    std::map<QString, int> uses;
    const size_t hour = size_t(3600) * kEngineRate;
    const int crossFade = 3;
    int songNumber = 0;
    uint64_t underruns = 0;

    // One hour of air; returns the seconds it took.
    const auto playout = [&]() {
        uses.clear();
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        qdx.Init();
        qdx.setCrossFadeSeconds(crossFade);
        AudioEngine& engine = *qdx.engine();
        std::unique_ptr<MediaGraph> clipPlayer;

        QElapsedTimer timer;
        timer.start();
        size_t rendered = 0;
        songNumber = 0;
        const size_t period = 1024;
        while (rendered < hour) {
            const QString song = songs[songNumber % songs.size()];
            ++uses[song];
            if (songNumber > 0) { // hand the old song to the fade voice
                qdx.LoadFade(qdx.Tag);
                qdx.FadePosition = qdx.PositionBytes();
                qdx.PlayFade();
                qdx.Stop();
            }
            if (songNumber % 4 == 3) { // a jingle between songs
                clipPlayer = std::make_unique<MediaGraph>(audio);
                clipPlayer->RenderFile(clip);
                clipPlayer->Run();
                ++uses[clip];
            }
            qdx.Open(song);
            qdx.Tag = song;
            qdx.Play();
            ++songNumber;
            const qint64 handOver = qdx.LengthBytes() - qint64(crossFade) * qdx.BytesPerSecond();
            while (qdx.Playing() && qdx.PositionBytes() < handOver && rendered < hour) {
                engine.advance(period);
                rendered += period;
            }
        }
        underruns = engine.underruns();
        return double(timer.nsecsElapsed()) / 1e9;
    };

    // The same decoding with libsndfile alone.
    const auto decodeAlone = [&]() {
        QElapsedTimer timer;
        timer.start();
        std::vector<float> buffer(4096 * 2);
        for (const auto& [file, count] : uses)
            for (int i = 0; i < count; ++i) {
                SF_INFO info{};
                SNDFILE* f = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
                while (f && sf_readf_float(f, buffer.data(), 4096) > 0) {
                }
                if (f)
                    sf_close(f);
            }
        return double(timer.nsecsElapsed()) / 1e9;
    };

    double playoutSeconds = 1e9, decodeSeconds = 1e9; // best of three each
    for (int round = 0; round < 3; ++round) {
        playoutSeconds = std::min(playoutSeconds, playout());
        decodeSeconds = std::min(decodeSeconds, decodeAlone());
    }

    out << "Playout: 1 h of air in " << QString::number(playoutSeconds, 'f', 2) << " s, "
        << QString::number(3600.0 / playoutSeconds, 'f', 0) << "x real time, " << songNumber << " songs; "
        << underruns << " underruns\n";
    out << "Playout vs libsndfile decoding alone (" << QString::number(decodeSeconds, 'f', 2) << " s): ratio "
        << QString::number(playoutSeconds / decodeSeconds, 'f', 2) << " (target <= 1.25)\n";

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        out << "ffmpeg not installed: no peer comparison\n";
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    for (const auto& [file, count] : uses) {
        QStringList args{QStringLiteral("-v"),       QStringLiteral("quiet"), QStringLiteral("-stream_loop"),
                         QString::number(count - 1), QStringLiteral("-i"),    file,
                         QStringLiteral("-f"),       QStringLiteral("null"),  QStringLiteral("-")};
        QProcess::execute(ffmpeg, args);
    }
    const double ffmpegSeconds = double(timer.nsecsElapsed()) / 1e9;
    out << "Playout vs ffmpeg -f null decoding the same (" << QString::number(ffmpegSeconds, 'f', 2)
        << " s): ratio " << QString::number(playoutSeconds / ffmpegSeconds, 'f', 2) << "\n";
    return 0;
}
