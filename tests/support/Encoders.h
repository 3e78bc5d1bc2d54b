#pragma once
// Test audio made by the encoders stations use (lame, flac, oggenc, opusenc, sox, ffmpeg, from
// Debian: scripts/install-deps.sh installs them), from a WAV the test writes: a tone between
// stretches of silence, so lengths and the silence around the music are known.

#include <QString>
#include <QStringList>

namespace kelvaro::test {

// Runs an encoder; false (with its words in error) when it is missing or fails.
bool runTool(const QString& program, const QStringList& args, QString* error = nullptr);

// A 16-bit stereo WAV at rate: lead seconds of silence, tone seconds of a 440 Hz sine at amplitude,
// tail seconds of silence.
bool writeTonePadded(const QString& path, double lead, double tone, double tail, int rate = 44100,
                     double amplitude = 0.5);

// Encodes wav into path with the given encoder arguments (the input and output are added):
// "lame" ARGS wav path, "flac" ARGS -o path wav, "oggenc" ARGS -o path wav, "opusenc" ARGS wav
// path, "sox" wav ARGS path, "ffmpeg" -i wav ARGS path.
bool encode(const QString& tool, const QString& wav, const QString& path, const QStringList& args = {},
            QString* error = nullptr);

} // namespace kelvaro::test
