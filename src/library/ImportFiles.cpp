/*
 * Reads one audio file into library fields, and lists and copies files for the importer.
 * readImportFile checks the name and path, stamps the file's size and modification time, detects
 * the container from the open descriptor, reads the ID3v1 tag (MPEG only) and other tags, runs one
 * decoding analysis, then compares the stamp again. Any step that fails returns the ImportedFile
 * with skipped set. Covers found in tags go through saveCover. copyIntoFolder and existingCopy
 * both use numbered and sameContent, so they walk the same names and agree on which file counts as
 * the copy.
 */
#include "ImportFiles.h"

#include "AudioTags.h"
#include "Mp3Reader.h"

#include "audio/SourceFile.h"
#include "audio/loudness/AudioAnalysis.h"
#include "base/HalfEven.h"
#include "base/Helpers.h"
#include "base/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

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
        return QStringLiteral("not an audio file");
    case ImportSkip::Damaged:
        return QStringLiteral("cannot be decoded");
    case ImportSkip::Changed:
        return QStringLiteral("the file changed while it was read");
    case ImportSkip::InLibrary:
        return QStringLiteral("in the library already");
    case ImportSkip::Cancelled:
        return QStringLiteral("stopped while it was read");
    }
    return {};
}

bool ImportTags::isEmpty() const
{
    // True only when all seven fields are empty: tags holding just a year are not empty.
    return album.isEmpty() && year.isEmpty() && genre.isEmpty() && composer.isEmpty() && isrc.isEmpty() &&
           label.isEmpty() && comment.isEmpty();
}

QString ImportedFile::why() const
{
    if (!skipped)
        return {};
    // With a detail, the reason is joined to it (Damaged with detail "x" gives "cannot be decoded:
    // x"); without one, the reason stands alone.
    return detail.isEmpty() ? toString(*skipped) : toString(*skipped) + QStringLiteral(": ") + detail;
}

namespace {

using audio::AudioContainer;

QString channelName(int channels)
{
    switch (channels) {
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        // Any other count is spelled out: 6 gives "6 Channels".
        return QStringLiteral("%1 Channels").arg(channels);
    }
}

// The name without its extension ("song.mp3" → "song"), the artist of a file whose tags name none.
QString nameWithoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a name whose only dot comes first whole, so ".mp3" stays ".mp3"; "a.b.mp3"
    // loses only ".mp3".
    return dot > 0 ? name.left(dot) : name;
}

// What identifies the file's content for "did it change while it was read".
struct Stamp
{
    qint64 size = -1;
    qint64 modifiedNs = -1;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stampOf(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Nanoseconds since the epoch: 10 s and 500 ns give 10000000500, so a change within the same
    // second still makes the stamps differ.
    return Stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A part of a cover's file name: no character a path cannot hold, and not too long for one.
QString coverNamePart(const QString& text)
{
    QString s = SafeFileName(text.trimmed());
    // A NUL character cannot appear in a file name, so it becomes a hyphen.
    s.replace(QChar(0), QLatin1Char('-'));
    // Removes one character from the end per turn until the UTF-8 form is at most 100 bytes, so
    // multi-byte characters count by their byte length.
    while (s.toUtf8().size() > 100)
        s.chop(1);
    return s;
}

// Saves the picture as the cover of artist and album under folder/Covers, never over a file there
// (a cover of that name is the album's already, perhaps the operator's choice: it stays). The
// name under folder, or empty (why set).
QString saveCover(const QString& folder, const QString& artist, const QString& album,
                  const QByteArray& picture, QString* why)
{
    const QString extension = pictureExtension(picture);
    const QString covers = resolveCaseInsensitive(folder + QStringLiteral("/Covers"));
    if (!QDir().mkpath(covers)) {
        *why = QStringLiteral("the cover folder %1 cannot be made").arg(covers);
        return {};
    }
    const QString name =
        coverNamePart(artist) + QLatin1Char('-') + coverNamePart(album) + QLatin1Char('.') + extension;
    const QString target = covers + QLatin1Char('/') + name;
    // The returned name is relative to folder: folder/Covers/A-B.jpg gives "Covers/A-B.jpg", the
    // form extras.coverFile stores.
    const QString relative = QDir(folder).relativeFilePath(target);
    // An existing file of that name is taken as the cover without comparing bytes, so the first
    // cover saved for an artist and album stays.
    if (QFileInfo::exists(target))
        return relative;
    // The picture is written under a hidden temporary name first, so the final name never shows a
    // partly written file; QTemporaryFile removes the temporary name when temp goes out of scope,
    // while a linked name stays.
    QTemporaryFile temp(covers + QStringLiteral("/.cover-XXXXXX"));
    if (!temp.open() || temp.write(picture) != picture.size() || !temp.flush()) {
        *why = QStringLiteral("the cover cannot be written in %1: %2").arg(covers, temp.errorString());
        return {};
    }
    ::fsync(temp.handle());
    // link() never replaces: a cover another file of the album saved meanwhile stays.
    if (::link(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0 &&
        errno != EEXIST) {
        *why = QStringLiteral("the cover cannot be saved as %1: %2")
                   .arg(target, QString::fromLocal8Bit(strerror(errno)));
        return {};
    }
    ::chmod(QFile::encodeName(target).constData(), 0644);
    // This line is reached both after a successful link and on EEXIST, where the cover saved
    // meanwhile is returned; either way the mode is set to 0644, since QTemporaryFile creates its
    // file readable by the owner only.
    return relative;
}

// The tags' ReplayGain as loudness figures: integrated from the gain to -18 LUFS, the peak as
// given (a sample peak; a file with none counts as peaking at full scale).
audio::LoudnessFigures replayGainFigures(double gainDb, std::optional<double> peak, double seconds)
{
    audio::LoudnessFigures f;
    // ReplayGain brings a track to -18 LUFS, so a gain of -6 dB means the track measures -12 LUFS.
    f.integratedLufs = -18.0 - gainDb;
    // The linear peak becomes decibels: 0.5 gives about -6.02, 1.0 gives 0; a missing or
    // non-positive peak gives 0, full scale.
    f.truePeakDbtp = peak && *peak > 0 ? 20.0 * std::log10(*peak) : 0.0;
    f.seconds = seconds;
    return f;
}

bool knownAudioName(const QString& name)
{
    static const QStringList extensions = {
        QStringLiteral("mp3"),  QStringLiteral("mp2"),  QStringLiteral("wav"),  QStringLiteral("aif"),
        QStringLiteral("aiff"), QStringLiteral("aifc"), QStringLiteral("flac"), QStringLiteral("ogg"),
        QStringLiteral("oga"),  QStringLiteral("opus"), QStringLiteral("m4a"),  QStringLiteral("mp4"),
        QStringLiteral("aac"),  QStringLiteral("wma"),  QStringLiteral("mka"),  QStringLiteral("wv"),
        QStringLiteral("ape"),  QStringLiteral("caf"),  QStringLiteral("au"),   QStringLiteral("w64")};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the part after the last dot counts, in lower case: "Song.MP3" is known; "song.mp3.part"
    // and ".mp3" are not.
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

} // namespace

ImportedFile readImportFile(const QString& folder, const QString& fileName, bool withTag)
{
    // The other options keep their defaults, so coverFolder is empty and no cover is saved.
    ImportReadOptions options;
    options.withTag = withTag;
    return readImportFile(folder, fileName, options);
}

ImportedFile readImportFile(const QString& folder, const QString& fileName, const ImportReadOptions& options)
{
    ImportedFile out;
    out.fileName = fileName;
    const auto skip = [&out](ImportSkip why, const QString& detail = {}) {
        out.skipped = why;
        out.detail = detail;
        return out;
    };
    // A name the system's encoding could not decode reads with replacement characters: the file
    // cannot be found under it, and the library could not name it.
    if (fileName.contains(QChar::ReplacementCharacter) || fileName.contains(QLatin1Char('/')))
        return skip(ImportSkip::BadName);
    QString path = folder + QLatin1Char('/') + fileName;
    QFileInfo info(path);
    if (!info.isFile()) { // perhaps a folder or name that differs in letter case
        // path becomes the resolved name, so every later step, the stamps included, uses the name
        // actually on disk.
        info.setFile(path = resolveCaseInsensitive(path));
        if (!info.isFile())
            return skip(ImportSkip::Missing);
    }
    // The stamp is taken before the open, so a write during tag reading or decoding makes the
    // later comparison fail.
    const std::optional<Stamp> before = stampOf(path);
    QString why;
    const int fd = audio::SourceFile::openRegular(path, &why);
    if (fd < 0)
        return skip(QFileInfo(path).isFile() ? ImportSkip::Unreadable : ImportSkip::Missing);
    QFile file;
    // From here on, file owns fd and closes it; fd is closed by hand only when this open fails.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return skip(ImportSkip::Unreadable);
    }
    if (file.size() == 0)
        return skip(ImportSkip::Empty);

    // What the bytes are.
    const audio::ContainerInfo kind = audio::detectContainer(fd);
    // A tag whose declared length runs past the end of the file makes it Damaged, with both sizes
    // in the detail.
    if (kind.id3v2PastEnd)
        return skip(ImportSkip::Damaged,
                    QStringLiteral("its ID3v2 tag says it is %1 bytes long, the file has %2")
                        .arg(kind.id3v2Size)
                        .arg(file.size()));
    out.container = kind.container;

    // The MPEG header as the station has always read it, and the ID3v1 tag.
    cMpeg_Id3v1Tag id3v1;
    if (kind.container == AudioContainer::Mpeg)
        id3v1.setArchivoMp3(file, path);
    // Closing file also closes fd; tag reading and decoding below reopen the file by its path.
    file.close();

    // Tags: ID3v1 first where it names artist or title, as the library always read them.
    AudioTags tags;
    // An Unknown container gets no tag reading, so its artist and title fall back to the file
    // name.
    if (options.withTag && kind.container != AudioContainer::Unknown) {
        tags = readAudioTags(path, kind.container);
        out.notes += tags.notes;
    }

    // The one decoding pass: length, loudness and the silence around the music. A file with
    // ReplayGain is not measured: its tag stands in until a scan measures it.
    audio::AnalysisOptions analysis;
    analysis.silenceDb = options.silenceDb;
    // Loudness is measured only when no ReplayGain was found; without withTag no tags are read, so
    // the file is always measured.
    analysis.loudness = !tags.replayGainDb;
    const std::optional<audio::AudioAnalysis> a =
        audio::analyseAudio(path, analysis, &why, options.cancelled);
    // This is checked before the result, so a stopped decode is reported Cancelled, not Damaged.
    if (options.cancelled && options.cancelled())
        return skip(ImportSkip::Cancelled);
    // A failed analysis means NoAudio when the bytes were not recognised, otherwise Damaged with
    // the decoder's reason.
    if (!a)
        return kind.container == AudioContainer::Unknown ? skip(ImportSkip::NoAudio)
                                                         : skip(ImportSkip::Damaged, why);
    // If stat fails now, nullopt differs from a good earlier stamp, so the file is also skipped as
    // Changed.
    if (stampOf(path) != before)
        return skip(ImportSkip::Changed);
    out.container = a->container;
    // Frames over rate, rounded by divideHalfEven and capped at the largest qint32: 441000 frames
    // at 44100 Hz give 10 seconds.
    out.seconds = qint32(std::min<qint64>(divideHalfEven(a->frames, a->rate), 0x7FFFFFFF));
    out.extras.lengthSeconds = a->seconds();
    out.extras.cueIn = a->cueIn;
    out.extras.cueOut = a->cueOut;
    if (tags.replayGainDb) {
        out.extras.loudness = replayGainFigures(*tags.replayGainDb, tags.replayGainPeak, a->seconds());
        out.extras.loudnessFromReplayGain = true;
    } else {
        out.extras.loudness = a->loudness;
    }

    // Technical fields.
    const Mp3Reader& r = id3v1.reader();
    // The MPEG reader's values are used only when it found a header with a layer and a frequency;
    // otherwise the decoder's figures are used, as for any other format.
    if (out.container == AudioContainer::Mpeg && r.headerPos > 0 && r.layer > 0 && r.frequency > 0) {
        out.channels = id3v1.Mode();
        out.freq = QString::number(id3v1.Frecuencia());
        out.bitRate = QString::number(r.bitRate);
    } else {
        out.channels = channelName(a->channels);
        out.freq = QString::number(a->rate);
        const double seconds = a->seconds();
        const qint64 bytes = info.size() - kind.id3v2Size;
        // The bit rate in kbit/s is the bytes after the ID3v2 tag over the decoded length:
        // 4,000,000 bytes over 200 s give 160; a zero length gives 0.
        out.bitRate = QString::number(seconds > 0 ? qRound64(double(bytes) * 8.0 / seconds / 1000.0) : 0);
    }

    // Artist and title.
    out.artist = options.withTag ? nameWithoutExtension(fileName) : fileName;
    out.title = kNoTitle;
    if (options.withTag) {
        const QString v1Artist =
            out.container == AudioContainer::Mpeg ? id3v1.Artista().trimmed() : QString();
        const QString v1Title = out.container == AudioContainer::Mpeg ? id3v1.Tema().trimmed() : QString();
        // A non-empty ID3v1 artist wins over the other tags; if both are empty, the name without
        // its extension stays.
        if (!v1Artist.isEmpty())
            out.artist = v1Artist;
        else if (!tags.artist.isEmpty())
            out.artist = tags.artist;
        if (!v1Title.isEmpty())
            out.title = v1Title;
        else if (!tags.title.isEmpty())
            out.title = tags.title;
        out.extras.tags =
            ImportTags{tags.album, tags.year, tags.genre, tags.composer, tags.isrc, tags.label, tags.comment};
        if (!tags.picture.isEmpty() && !options.coverFolder.isEmpty()) {
            QString coverWhy;
            out.extras.coverFile =
                saveCover(options.coverFolder, out.artist, tags.album.isEmpty() ? out.title : tags.album,
                          tags.picture, &coverWhy);
            // A cover that cannot be saved only becomes a note; the file is still imported.
            if (out.extras.coverFile.isEmpty())
                out.notes.append(coverWhy);
        }
    }
    return out;
}

std::optional<QStringList> listFolderFiles(const QString& folder)
{
    const QFileInfo info(folder);
    // Read permission is needed to list the entries, and execute permission to reach them.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return std::nullopt;
    // QDir::Files without QDir::Hidden leaves out hidden files and folders; names sort without
    // regard to letter case.
    return QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

std::optional<QStringList> listAudioFiles(const QString& folder)
{
    std::optional<QStringList> all = listFolderFiles(folder);
    if (all)
        all->removeIf([](const QString& name) { return !knownAudioName(name); });
    return all;
}

namespace {

bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    // A file that cannot be opened counts as different, as does any difference in size.
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1024 * 1024);
        if (x.isEmpty() || x != fb.read(x.size()))
            return false;
    }
    // Two empty files reach this line at once and count as the same.
    return true;
}

// "name (n).ext" for n > 1.
QString numbered(const QString& name, int n)
{
    if (n <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The number goes before the last extension: "song.mp3" with 3 gives "song (3).mp3"; "README"
    // gives "README (3)".
    return dot > 0 ? QStringLiteral("%1 (%2)%3").arg(name.left(dot)).arg(n).arg(name.mid(dot))
                   : QStringLiteral("%1 (%2)").arg(name).arg(n);
}

} // namespace

QString existingCopy(const QString& source, const QString& folder)
{
    const QString name = QFileInfo(source).fileName();
    for (int n = 1; n < 1000; ++n) {
        const QString target = folder + QLatin1Char('/') + numbered(name, n);
        // The first free name ends the search: copyIntoFolder would copy there, so no later
        // numbered name is taken as the copy.
        if (!QFileInfo::exists(target))
            return {};
        if (QFileInfo(target).isFile() && sameContent(source, target))
            return numbered(name, n);
    }
    return {};
}

QString copyIntoFolder(const QString& source, const QString& folder, bool* copied, QString* why)
{
    *copied = false;
    const QString name = QFileInfo(source).fileName();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot be read: %1").arg(in.errorString());
        return {};
    }
    QString temp; // the copy, written once, then linked under the first free name
    // QTemporaryFile deletes its temporary name when copy goes out of scope on any return, leaving
    // only the linked name.
    QTemporaryFile copy(folder + QStringLiteral("/.kelvaro-copy-XXXXXX"));
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = numbered(name, n);
        const QString target = folder + QLatin1Char('/') + candidate;
        // A file of the same content under a candidate name is taken as the copy, with copied left
        // false.
        if (QFileInfo(target).isFile() && sameContent(source, target))
            return candidate;
        if (QFileInfo::exists(target))
            continue;
        // The bytes are copied once, at the first free name; later attempts link the same
        // temporary file under the next number.
        if (temp.isEmpty()) {
            if (!copy.open()) {
                *why = QStringLiteral("cannot be copied into %1: %2").arg(folder, copy.errorString());
                return {};
            }
            while (!in.atEnd()) {
                const QByteArray chunk = in.read(1024 * 1024);
                if (chunk.isEmpty() || copy.write(chunk) != chunk.size()) {
                    *why = QStringLiteral("cannot be copied into %1: %2").arg(folder, copy.errorString());
                    return {};
                }
            }
            // The data is flushed and synced before it is linked under a visible name.
            if (!copy.flush() || ::fsync(copy.handle()) != 0) {
                *why = QStringLiteral("cannot be copied into %1: %2").arg(folder, copy.errorString());
                return {};
            }
            copy.setPermissions(in.permissions());
            temp = copy.fileName();
        }
        // link() never replaces a file: one that came meanwhile makes the next number be tried.
        if (::link(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0) {
            *copied = true;
            return candidate;
        }
        // Any error other than an existing name ends the copy with the system's message.
        if (errno != EEXIST) {
            *why = QStringLiteral("cannot be copied as %1: %2")
                       .arg(target, QString::fromLocal8Bit(strerror(errno)));
            return {};
        }
    }
    *why = QStringLiteral("no free name for it in %1").arg(folder);
    return {};
}

} // namespace kelvaro
