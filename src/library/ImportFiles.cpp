#include "ImportFiles.h"

#include "Mp3Reader.h"

#include "base/Helpers.h"
#include "base/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace kelvaro {

QString toString(ImportSkip skip)
{
    switch (skip) {
    case ImportSkip::BadName:
        return QStringLiteral("the name is not valid in the system's encoding");
    case ImportSkip::Missing:
        return QStringLiteral("no such file");
    case ImportSkip::Unreadable:
        return QStringLiteral("cannot be read");
    case ImportSkip::Empty:
        return QStringLiteral("empty");
    case ImportSkip::NoAudio:
        return QStringLiteral("no audio frame");
    }
    return {};
}

namespace {

qint64 divideHalfEven(qint64 n, qint64 d)
{
    qint64 q = n / d;
    const qint64 r2 = 2 * (n % d);
    if (r2 > d || (r2 == d && (q & 1)))
        ++q;
    return q;
}

struct WavFacts
{
    int channels = 0;
    qint64 rate = 0;
    qint64 byteRate = 0;
    qint64 dataBytes = -1;
};

// The format and data chunks of a RIFF/WAVE header; nothing when it is none.
std::optional<WavFacts> readWavHeader(QFile& f)
{
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    WavFacts w;
    bool haveFormat = false;
    // Chunks up to the data chunk; a header of more than a few chunks is none the importer reads.
    for (int chunk = 0; chunk < 64; ++chunk) {
        const QByteArray h = f.read(8);
        if (h.size() < 8)
            break;
        const quint32 size = qFromLittleEndian<quint32>(h.constData() + 4);
        if (h.startsWith("fmt ")) {
            if (size < 16)
                return std::nullopt;
            const QByteArray fmt = f.read(16);
            if (fmt.size() < 16)
                return std::nullopt;
            w.channels = qFromLittleEndian<quint16>(fmt.constData() + 2);
            w.rate = qFromLittleEndian<quint32>(fmt.constData() + 4);
            w.byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
            haveFormat = true;
            if (!f.seek(f.pos() + (size - 16) + (size & 1)))
                break;
        } else if (h.startsWith("data")) {
            // A data size past the file's end (a stream cut short, or never filled in) counts to the end.
            w.dataBytes = qMin<qint64>(size, f.size() - f.pos());
            break;
        } else if (!f.seek(f.pos() + qint64(size) + (size & 1))) {
            break;
        }
    }
    if (!haveFormat || w.channels <= 0 || w.rate <= 0 || w.byteRate <= 0 || w.dataBytes < 0)
        return std::nullopt;
    return w;
}

QString channelName(int channels)
{
    switch (channels) {
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        return QStringLiteral("%1 Channels").arg(channels);
    }
}

bool isWavName(const QString& name)
{
    return name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
}

} // namespace

ImportedFile readImportFile(const QString& folder, const QString& fileName, bool withTag)
{
    ImportedFile out;
    out.fileName = fileName;
    const auto skip = [&out](ImportSkip why) {
        out.skipped = why;
        return out;
    };
    // A name the system's encoding could not decode reads with replacement characters: the file
    // cannot be found under it, and the library could not name it.
    if (fileName.contains(QChar::ReplacementCharacter) || fileName.contains(QLatin1Char('/')))
        return skip(ImportSkip::BadName);
    QString path = folder + QLatin1Char('/') + fileName;
    QFileInfo info(path);
    if (!info.isFile()) { // perhaps a folder or name that differs in letter case
        info.setFile(path = resolveCaseInsensitive(path));
        if (!info.isFile())
            return skip(ImportSkip::Missing);
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return skip(ImportSkip::Unreadable);
    if (f.size() == 0)
        return skip(ImportSkip::Empty);

    // The fields the name gives; the tag replaces them when asked for and filled in.
    out.artist = withTag ? fileName.left(qMax<qsizetype>(0, fileName.size() - 4)) : fileName;
    out.title = kNoTitle;

    if (isWavName(fileName)) {
        const std::optional<WavFacts> w = readWavHeader(f);
        if (!w)
            return skip(ImportSkip::NoAudio);
        out.seconds = qint32(qMin<qint64>(divideHalfEven(w->dataBytes, w->byteRate), 0x7FFFFFFF));
        out.channels = channelName(w->channels);
        out.freq = QString::number(w->rate);
        out.bitRate = QString::number(divideHalfEven(w->byteRate * 8, 1000));
        return out;
    }
    // A WAV under an MP3's name is no MP3, whatever sync pair its samples may hold.
    const QByteArray head = f.read(12);
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return skip(ImportSkip::NoAudio);

    cMpeg_Id3v1Tag tag; // read from the file already open: one look at the disk per file
    tag.setArchivoMp3(f, path);
    const Mp3Reader& r = tag.reader();
    if (r.headerPos == 0 || r.layer == 0 || r.frequency <= 0)
        return skip(ImportSkip::NoAudio);
    out.seconds = r.seconds;
    out.channels = tag.Mode();
    out.freq = QString::number(tag.Frecuencia());
    out.bitRate = QString::number(r.bitRate);
    if (withTag) {
        const QString artist = tag.Artista().trimmed();
        const QString title = tag.Tema().trimmed();
        if (!artist.isEmpty())
            out.artist = artist;
        if (!title.isEmpty())
            out.title = title;
    }
    return out;
}

std::optional<QStringList> listAudioFiles(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return std::nullopt;
    return QDir(folder).entryList({QStringLiteral("*.mp3"), QStringLiteral("*.wav")}, QDir::Files,
                                  QDir::Name | QDir::IgnoreCase);
}

void measureImportFile(const QString& folder, ImportedFile& file, const std::function<bool()>& cancelled)
{
    const QString path = resolveCaseInsensitive(folder + QLatin1Char('/') + file.fileName);
    file.loudness = audio::measureLoudness(path, nullptr, cancelled);
}

} // namespace kelvaro
