/*
 * Opens a sound file by its contents and returns a reader for it. openRegular checks that the path
 * is a regular file and opens it without blocking. open(fd) then sniffs the container with
 * detectContainer and routes it: MPEG to Mp3Source, most formats FFmpeg reads to FfmpegSource, and
 * WAV, CAF, Ogg and unrecognised data to libsndfile, with FFmpeg as the fallback. Each source
 * returned carries the sniffed container and audio start, and is refused if it reports no
 * channels, rate or frames.
 */
#include "SourceFile.h"

#include "AudioContainer.h"
#include "FfmpegSource.h"
#include "Mp3Source.h"

#include <QFile>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelvaro::audio {

namespace {

// Everything libsndfile reads (WAV, FLAC, Ogg, …).
class SndfileSource final : public SourceFile
{
public:
    // Takes ownership of fd.
    static std::unique_ptr<SndfileSource> open(int fd, QString* error, bool* isMpeg)
    {
        // The source owns fd from here on, so each early return closes it through the destructor.
        std::unique_ptr<SndfileSource> s(new SndfileSource(fd));
        SF_INFO sfi{};
        // SF_FALSE: sf_close leaves the descriptor open, so the destructor closes m_fd itself.
        s->m_file = sf_open_fd(fd, SFM_READ, &sfi, SF_FALSE);
        if (!s->m_file) {
            *error = QString::fromLocal8Bit(sf_strerror(nullptr));
            return nullptr;
        }
        // An MPEG stream is returned with its format unfilled; the caller moves the descriptor to
        // Mp3Source.
        if ((sfi.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
            *isMpeg = true; // an MP3 with something before its first frame: libmpg123 takes it
            return s;
        }
        const int sub = sfi.format & SF_FORMAT_SUBMASK;
        s->m_format.rate = sfi.samplerate;
        s->m_format.channels = sfi.channels;
        // Signed and unsigned 8-bit PCM both count as eight-bit.
        s->m_format.eightBit = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8;
        s->m_format.frames = sfi.frames;
        return s;
    }
    ~SndfileSource() override
    {
        if (m_file)
            sf_close(m_file);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Closes libsndfile's handle but keeps the descriptor open, and gives it up so the destructor
    // leaves it alone.
    int releaseDescriptor()
    {
        sf_close(m_file);
        m_file = nullptr;
        return std::exchange(m_fd, -1);
    }

    size_t read(float* out, size_t frames) override
    {
        const sf_count_t got = sf_readf_float(m_file, out, sf_count_t(frames));
        // Errors and the end of the file both read as 0 frames.
        return got > 0 ? size_t(got) : 0;
    }
    bool seek(int64_t frame) override { return sf_seek(m_file, frame, SEEK_SET) >= 0; }

private:
    explicit SndfileSource(int fd) : m_fd(fd) {}
    SNDFILE* m_file = nullptr;
    int m_fd;
};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

int SourceFile::openRegular(const QString& path, QString* error)
{
    QString ignored;
    // A null error pointer gets a local scratch string, so the code below can assign to it without
    // checks.
    if (!error)
        error = &ignored;
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    // An empty path is reported as missing without calling stat.
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0) {
        *error = path.isEmpty() || errno == ENOENT || errno == ENOTDIR ? QStringLiteral("no such file")
                                                                       : systemError(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return -1;
    }
    // Non-blocking so that a file swapped for a FIFO since the look above cannot hold the open;
    // the descriptor is checked again and made blocking for the reads.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(errno);
        return -1;
    }
    // The descriptor is checked again, since the path may name something else now than at the stat
    // above.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::unique_ptr<SourceFile> SourceFile::open(const QString& path, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const int fd = openRegular(path, error);
    return fd < 0 ? nullptr : open(fd, error);
}

std::unique_ptr<SourceFile> SourceFile::open(int fd, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    // By what the bytes say, never by the name.
    const ContainerInfo kind = detectContainer(fd);
    // A tag claiming more bytes than the file holds is refused before any decoder reads the file.
    if (kind.id3v2PastEnd) {
        ::close(fd);
        *error = QStringLiteral("its ID3v2 tag says it is %1 bytes long, more than the whole file")
                     .arg(kind.id3v2Size);
        return nullptr;
    }
    std::unique_ptr<SourceFile> source;
    // May also be set below when libsndfile finds MPEG data the sniff did not recognise.
    bool mpeg = kind.container == AudioContainer::Mpeg;
    if (mpeg) {
        source = Mp3Source::open(fd, error);
    } else if (FfmpegSource::reads(kind.container) && kind.container != AudioContainer::Wav &&
               kind.container != AudioContainer::Caf && kind.container != AudioContainer::Ogg) {
        source = FfmpegSource::open(fd, kind.container, error);
    } else {
        // libsndfile first; what it cannot decode inside a WAV, CAF or Ogg goes to FFmpeg.
        const int spare = FfmpegSource::reads(kind.container) ? ::dup(fd) : -1;
        auto s = SndfileSource::open(fd, error, &mpeg);
        if (s && mpeg)
            source = Mp3Source::open(s->releaseDescriptor(), error);
        else
            source = std::move(s);
        // The spare copy is used only when nothing else could open the file; otherwise it is
        // closed here.
        if (!source && spare >= 0)
            source = FfmpegSource::open(spare, kind.container, error);
        else if (spare >= 0)
            ::close(spare);
        // For an unrecognised container, libsndfile's reason is wrapped in a "not a sound file"
        // message.
        if (!source && kind.container == AudioContainer::Unknown)
            *error = QStringLiteral("not a sound file (%1)").arg(*error);
    }
    // A source with no channels, no rate or no frames is refused; returning nullptr destroys it,
    // and with it the descriptor.
    if (source &&
        (source->format().channels < 1 || source->format().rate < 1 || source->format().frames <= 0)) {
        *error = QStringLiteral("no sound in the file");
        return nullptr;
    }
    if (source) {
        // A file libsndfile reported as MPEG is marked Mpeg whatever the sniff said.
        source->m_format.container = mpeg ? AudioContainer::Mpeg : kind.container;
        source->m_format.audioStart = kind.audioStart;
    }
    return source;
}

} // namespace kelvaro::audio
