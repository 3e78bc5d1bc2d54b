/*
 * Runs the command-line encoders the tests need: encode places each tool's options, input and
 * output in the order that tool expects and passes them to runTool. runTool waits for the process
 * and turns a failure to start, a crash or a non-zero exit into false, with a message.
 * writeTonePadded makes the WAV these encoders take as input, through writeSound.
 */
#include "Encoders.h"

#include "AudioFiles.h"

#include <QProcess>

#include <cmath>
#include <vector>

namespace kelvaro::test {

bool runTool(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    // Merging the channels lets readAll capture the tool's error output for the message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A program that is not installed fails here, within 10 seconds.
    if (!p.waitForStarted(10000)) {
        if (error)
            *error = program + QStringLiteral(" cannot be run (scripts/install-deps.sh installs it)");
        return false;
    }
    // The result of this two-minute wait is not checked; the exit status and code decide the
    // outcome.
    p.waitForFinished(120000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

bool writeTonePadded(const QString& path, double lead, double tone, double tail, int rate, double amplitude)
{
    // Each length is rounded to whole frames, so 0.5 s at 44100 Hz gives 22050.
    const long a = std::lround(lead * rate), b = std::lround(tone * rate), c = std::lround(tail * rate);
    // The stereo buffer starts zeroed, so the lead and tail stay silent without a loop.
    std::vector<float> frames(size_t(a + b + c) * 2, 0.0f);
    for (long i = 0; i < b; ++i) {
        // The sine's phase starts at 0 where the tone starts, not where the file starts.
        const float v = float(amplitude * std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
        frames[size_t(a + i) * 2] = v;
        frames[size_t(a + i) * 2 + 1] = v;
    }
    return writeSound(path, rate, 2, frames, SoundFormat::Wav16);
}

bool encode(const QString& tool, const QString& wav, const QString& path, const QStringList& args,
            QString* error)
{
    // A tool not listed gets its arguments followed by the input and the output.
    QStringList all;
    if (tool == QLatin1String("lame"))
        all << QStringLiteral("--quiet") << args << wav << path;
    else if (tool == QLatin1String("flac"))
        all << QStringLiteral("-s") << QStringLiteral("-f") << args << QStringLiteral("-o") << path << wav;
    else if (tool == QLatin1String("oggenc"))
        all << QStringLiteral("-Q") << args << QStringLiteral("-o") << path << wav;
    else if (tool == QLatin1String("opusenc"))
        all << QStringLiteral("--quiet") << args << wav << path;
    else if (tool == QLatin1String("sox"))
        all << wav << args << path;
    else if (tool == QLatin1String("ffmpeg"))
        all << QStringLiteral("-loglevel") << QStringLiteral("error") << QStringLiteral("-y")
            << QStringLiteral("-i") << wav << args << path;
    else
        all << args << wav << path;
    return runTool(tool, all, error);
}

} // namespace kelvaro::test
