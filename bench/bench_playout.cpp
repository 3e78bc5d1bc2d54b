// One hour of playout rendered to the hand-pumped null output as fast as it goes: songs crossfading
// between the main and fade voices, a jingle on a second player every few songs, from a library of
// music-like MP3s at 128-320 kbps, two of them VBR. Compared with decoding the same files the same
// number of times with libsndfile alone, with mpg123 and with ffmpeg (when installed); each side
// timed best of three in this one run.
#include "BenchSounds.h"

#include "audio/MediaGraph.h"
#include "audio/QDX.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <map>
#include <memory>

using namespace kelvaro;
using namespace kelvaro::audio;

namespace {
double bestOfThree(const std::function<double()>& run)
{
    double best = 1e9;
    for (int round = 0; round < 3; ++round)
        best = std::min(best, run());
    return best;
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    QStringList songs;
    QStringList kinds;
    const std::vector<bench::Encoding> encodings = bench::libraryEncodings();
    qint64 bytes = 0;
    double audioSeconds = 0;
    for (size_t i = 0; i < encodings.size(); ++i) {
        songs << dir.filePath(QStringLiteral("song%1.mp3").arg(i));
        const double length = 120 + 20 * double(i);
        if (!bench::writeMusic(songs.last(), length, encodings[i], uint32_t(i + 1)))
            return 1;
        bytes += QFileInfo(songs.last()).size();
        audioSeconds += length;
        const qint64 kbps = QFileInfo(songs.last()).size() * 8 / 1000 / qint64(length);
        kinds << (encodings[i].kbps > 0 ? bench::describe(encodings[i])
                                        : QStringLiteral("VBR ~%1 kbps").arg(kbps));
    }
    const QString clip = dir.filePath(QStringLiteral("jingle.mp3"));
    bench::writeMusic(clip, 5, {192, 0}, 99);
    out << "Library: " << songs.size() << " songs (" << kinds.join(QStringLiteral(", ")) << "), "
        << QString::number(bytes * 8.0 / 1000.0 / audioSeconds, 'f', 0) << " kbps on average\n";

    std::map<QString, int> uses;
    const size_t hour = size_t(3600) * kEngineRate;
    const int crossFade = 3;
    int songNumber = 0;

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
        return seconds(timer);
    };
    const double playoutSeconds = bestOfThree(playout);

    // The same decoding with libsndfile alone.
    const double sndfileSeconds = bestOfThree([&]() {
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
        return seconds(timer);
    });

    out << "Playout: 1 h of air in " << QString::number(playoutSeconds, 'f', 2) << " s, "
        << QString::number(3600.0 / playoutSeconds, 'f', 0) << "x real time, " << songNumber << " songs\n";
    out << "Playout vs libsndfile decoding alone (" << QString::number(sndfileSeconds, 'f', 2)
        << " s): ratio " << QString::number(playoutSeconds / sndfileSeconds, 'f', 2) << " (target <= 1.05)\n";

    // A peer decoding every file as often as the hour used it, one process per file.
    const auto peer = [&](const QString& name, const std::function<QStringList(const QString&, int)>& args) {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) {
            out << name << " not installed: no comparison\n";
            return;
        }
        const double peerSeconds = bestOfThree([&]() {
            QElapsedTimer timer;
            timer.start();
            for (const auto& [file, count] : uses)
                QProcess::execute(program, args(file, count));
            return seconds(timer);
        });
        out << "Playout vs " << name << " decoding the same (" << QString::number(peerSeconds, 'f', 2)
            << " s): ratio " << QString::number(playoutSeconds / peerSeconds, 'f', 2) << "\n";
    };
    peer(QStringLiteral("mpg123"), [](const QString& file, int count) {
        return QStringList{QStringLiteral("-q"),
                           QStringLiteral("-t"),
                           QStringLiteral("-e"),
                           QStringLiteral("f32"),
                           QStringLiteral("--loop"),
                           QString::number(count),
                           file};
    });
    peer(QStringLiteral("ffmpeg"), [](const QString& file, int count) {
        return QStringList{
            QStringLiteral("-v"),       QStringLiteral("quiet"), QStringLiteral("-stream_loop"),
            QString::number(count - 1), QStringLiteral("-i"),    file,
            QStringLiteral("-f"),       QStringLiteral("null"),  QStringLiteral("-")};
    });
    out.flush();
    return 0;
}
