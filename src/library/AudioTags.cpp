/*
 * Reads an audio file's texts, ReplayGain values and one cover picture through TagLib, from a path
 * or from bytes in memory, and rewrites a file's title, artist and album without risking its
 * sound. Reading goes readAudioTags → collect, which opens the container's TagLib file class over
 * a stream and feeds each tag it finds to one Collector; the Collector fills only fields still
 * empty, so the order collect visits tags sets their priority. recoverBomless then fills MP3 gaps
 * from raw ID3v2 frames TagLib left empty. Writing goes writeAudioTags → writeCopy on a copy
 * beside the file, then soundPrint compares the sound before and after, and a rename puts the copy
 * in place. quietTagLib runs first in each public entry so TagLib stays silent.
 */
#include "AudioTags.h"

#include "Id3Writer.h"
#include "Mp3Reader.h"

#include "audio/SourceFile.h"
#include "base/Cp1252.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvaro {

using audio::AudioContainer;

namespace {

// TagLib tells what it finds wrong on stderr; the import says it in its own words.
class QuietListener : public TagLib::DebugListener
{
public:
    // Drops every message, so nothing TagLib finds wrong reaches stderr.
    void printMessage(const TagLib::String&) override {}
};

void quietTagLib()
{
    // Static so the listener outlives every later TagLib call; call_once installs it a single time
    // even when several threads start reading at once.
    static QuietListener listener;
    static std::once_flag once;
    std::call_once(once, [] { TagLib::setDebugListener(&listener); });
}

QString text(const TagLib::String& s)
{
    // toCString(true) yields UTF-8 bytes; trimming makes a value of only spaces count as empty in
    // Collector::take.
    return QString::fromUtf8(s.toCString(true)).trimmed();
}

TagLib::String tagString(const QString& s)
{
    return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}

QString megabytes(qint64 bytes)
{
    // Binary megabytes with one decimal: 3,670,016 bytes gives "3.5 MB".
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// The first number in a text such as "-6.52 dB".
std::optional<double> leadingNumber(const QString& s)
{
    QString n;
    for (QChar c : s.trimmed()) {
        if (c.isDigit() || c == QLatin1Char('.') ||
            ((c == QLatin1Char('-') || c == QLatin1Char('+')) && n.isEmpty()))
            n += c;
        else
            break;
    }
    bool ok = false;
    const double v = n.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Gathers what one file's tags hold into a single AudioTags; tags read earlier keep their values,
// later ones only fill gaps.
class Collector
{
public:
    AudioTags tags;

    // Fills the fields still empty from a tag's properties.
    void take(const TagLib::PropertyMap& map)
    {
        // Tries the keys in order and returns the first value that is not blank after trimming,
        // from the first key that has one; an empty QString when none does.
        const auto first = [&map](std::initializer_list<const char*> keys) {
            for (const char* k : keys) {
                const auto it = map.find(k);
                if (it != map.end() && !it->second.isEmpty())
                    for (const TagLib::String& v : it->second)
                        if (!text(v).isEmpty())
                            return text(v);
            }
            return QString();
        };
        const auto fill = [](QString& field, const QString& value) {
            if (field.isEmpty())
                field = value;
        };
        fill(tags.title, first({"TITLE"}));
        // ALBUMARTIST is used only when no ARTIST value exists.
        fill(tags.artist, first({"ARTIST", "ALBUMARTIST"}));
        fill(tags.album, first({"ALBUM"}));
        fill(tags.year, first({"DATE", "YEAR", "ORIGINALDATE"}));
        fill(tags.genre, first({"GENRE"}));
        fill(tags.composer, first({"COMPOSER"}));
        fill(tags.isrc, first({"ISRC"}));
        fill(tags.label, first({"LABEL", "ORGANIZATION", "PUBLISHER"}));
        fill(tags.comment, first({"COMMENT", "DESCRIPTION"}));
        // ReplayGain keys win; each ReplayGain value is taken only while still unset, so a tag
        // read earlier keeps its own.
        if (!tags.replayGainDb)
            tags.replayGainDb = leadingNumber(first({"REPLAYGAIN_TRACK_GAIN"}));
        if (!tags.replayGainPeak)
            tags.replayGainPeak = leadingNumber(first({"REPLAYGAIN_TRACK_PEAK"}));
        // R128 counts only when no ReplayGain gain was found: a stored -512 is -2 dB, and adding 5
        // gives 3.0.
        if (!tags.replayGainDb) // Opus: Q7.8 dB to -23 LUFS
            if (const auto r128 = leadingNumber(first({"R128_TRACK_GAIN"})))
                tags.replayGainDb = 5.0 + *r128 / 256.0;
    }

    // Keeps one picture: any acceptable picture replaces the one kept until a front cover is kept;
    // after that only another front cover replaces it. A rejected picture leaves a note and keeps
    // the earlier one.
    void picture(const TagLib::ByteVector& data, const TagLib::String& mime, bool front)
    {
        if (data.isEmpty() || (m_front && !front))
            return;
        if (qint64(data.size()) > kMaxCoverBytes) {
            tags.notes.append(QStringLiteral("its picture (%1) is too large to be a cover")
                                  .arg(megabytes(qint64(data.size()))));
            return;
        }
        const QByteArray bytes(data.data(), qsizetype(data.size()));
        // The bytes decide whether it is an image, not the MIME type the tag claims; the MIME text
        // only appears in the note.
        if (pictureExtension(bytes).isEmpty()) {
            tags.notes.append(
                QStringLiteral("its picture is no image the station shows (%1)").arg(text(mime)));
            return;
        }
        tags.picture = bytes;
        tags.pictureMime = text(mime);
        m_front = front;
    }

    void id3v2(TagLib::ID3v2::Tag* tag)
    {
        if (!tag)
            return;
        take(tag->properties());
        // Every attached picture frame is offered; its picture type decides only the front-cover
        // priority.
        for (TagLib::ID3v2::Frame* f : tag->frameList("APIC"))
            if (auto* p = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f))
                picture(p->picture(), p->mimeType(),
                        p->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    }

    void xiph(TagLib::Ogg::XiphComment* tag)
    {
        if (!tag)
            return;
        take(tag->properties());
        // The comment's embedded pictures go through the same rules as any other.
        for (TagLib::FLAC::Picture* p : tag->pictureList())
            picture(p->data(), p->mimeType(), p->type() == TagLib::FLAC::Picture::FrontCover);
    }

private:
    // Whether the picture kept is a front cover.
    bool m_front = false;
};

// The text of a UTF-16 field that has no byte order mark: the byte order is told by where an
// ASCII-heavy text keeps its zero bytes.
QString bomlessUtf16(const QByteArray& b)
{
    // Big-endian ASCII puts the zero byte first: "AB" as 00 41 00 42 counts two even zeros and is
    // read big-endian; 41 00 42 00 counts two odd zeros and is read little-endian, as is a tie. A
    // trailing odd byte is ignored.
    int evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i + 1 < b.size(); i += 2) {
        evenZeros += b[i] == 0;
        oddZeros += b[i + 1] == 0;
    }
    QString out;
    for (qsizetype i = 0; i + 1 < b.size(); i += 2) {
        const char16_t u = evenZeros > oddZeros ? char16_t((uchar(b[i]) << 8) | uchar(b[i + 1]))
                                                : char16_t(uchar(b[i]) | (uchar(b[i + 1]) << 8));
        // A zero code unit ends the text.
        if (u == 0)
            break;
        out += QChar(u);
    }
    return out.trimmed();
}

// Text frames of an ID3v2.3 or 2.4 tag (bytes: the whole tag) that TagLib cannot read because
// their UTF-16 text has no byte order mark: frame id to text. Frames compressed, encrypted or
// unsynchronised are left alone.
QHash<QByteArray, QString> bomlessFrames(const QByteArray& tag)
{
    QHash<QByteArray, QString> out;
    // Needs at least a 10-byte header starting "ID3" with major version 3 or 4; a tag whose header
    // flag 0x80 is set is left alone.
    if (tag.size() < 10 || !tag.startsWith("ID3") || (tag[3] != 3 && tag[3] != 4) || (uchar(tag[5]) & 0x80))
        return out;
    const bool v4 = tag[3] == 4;
    qsizetype at = 10;
    // Skips an extended header: version 4 stores its size syncsafe and including the size bytes;
    // version 3 excludes them, hence the added 4, so a stored 6 skips 10 bytes.
    if (uchar(tag[5]) & 0x40) { // an extended header
        if (tag.size() < 14)
            return out;
        const auto* p = reinterpret_cast<const uchar*>(tag.constData() + 10);
        const qint64 size = v4 ? (qint64(p[0] & 0x7F) << 21 | qint64(p[1] & 0x7F) << 14 |
                                  qint64(p[2] & 0x7F) << 7 | (p[3] & 0x7F))
                               : (qint64(p[0]) << 24 | qint64(p[1]) << 16 | qint64(p[2]) << 8 | p[3]) + 4;
        at += size;
    }
    // Each frame has a 10-byte header: four id bytes, four size bytes, two flag bytes. Version 4
    // sizes use seven bits a byte: 00 00 01 7F gives 128 + 127 = 255.
    while (at + 10 <= tag.size()) {
        const QByteArray id = tag.mid(at, 4);
        // A zero byte where an id should start is padding: no frames follow.
        if (id[0] == 0)
            break; // padding
        const auto* p = reinterpret_cast<const uchar*>(tag.constData() + at + 4);
        const qint64 size = v4 ? (qint64(p[0] & 0x7F) << 21 | qint64(p[1] & 0x7F) << 14 |
                                  qint64(p[2] & 0x7F) << 7 | (p[3] & 0x7F))
                               : (qint64(p[0]) << 24 | qint64(p[1]) << 16 | qint64(p[2]) << 8 | p[3]);
        const uchar flags = uchar(tag[at + 9]);
        // A zero size or one running past the tag ends the walk, keeping every read inside the
        // buffer.
        if (size <= 0 || at + 10 + size > tag.size())
            break;
        // Frames with any of the masked format flags set (compressed, encrypted and the like) are
        // skipped, since their bytes are not the text itself.
        const bool plain = v4 ? (flags & 0x0F) == 0 : (flags & 0xE0) == 0;
        // Only text frames other than TXXX, whose encoding byte is 1 (UTF-16); the text starts
        // after that byte.
        if (plain && id.startsWith('T') && id != "TXXX" && size > 1 && tag[at + 10] == 1) {
            const QByteArray text = tag.mid(at + 11, size - 1);
            const bool bom = text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF");
            if (!bom)
                out.insert(id, bomlessUtf16(text));
        }
        at += 10 + size;
    }
    return out;
}

// Does anything only when TagLib returned an empty text for some UTF-16 text frame, and only for
// tags up to twice the cover limit, which bounds the raw read. Fields already filled keep their
// values.
void recoverBomless(Collector& c, TagLib::IOStream* stream, const TagLib::ID3v2::Tag* tag)
{
    if (!tag || !tag->header() || tag->header()->completeTagSize() > kMaxCoverBytes * 2)
        return;
    bool unread = false;
    for (const TagLib::ID3v2::Frame* f : tag->frameList())
        if (const auto* t = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(f))
            unread = unread || (t->textEncoding() == TagLib::String::UTF16 && t->toString().isEmpty());
    if (!unread)
        return;
    // The ID3v2 tag lies at the stream's start; completeTagSize covers its header too, as
    // bomlessFrames expects.
    stream->seek(0);
    const TagLib::ByteVector raw = stream->readBlock(tag->header()->completeTagSize());
    const QHash<QByteArray, QString> texts = bomlessFrames(QByteArray(raw.data(), qsizetype(raw.size())));
    if (texts.isEmpty())
        return;
    const auto fill = [](QString& field, const QString& value) {
        if (field.isEmpty())
            field = value;
    };
    fill(c.tags.title, texts.value("TIT2"));
    fill(c.tags.artist, texts.value("TPE1"));
    fill(c.tags.album, texts.value("TALB"));
    fill(c.tags.genre, texts.value("TCON"));
    fill(c.tags.composer, texts.value("TCOM"));
    fill(c.tags.isrc, texts.value("TSRC"));
    fill(c.tags.label, texts.value("TPUB"));
    // The year frame is TDRC in version 2.4 and TYER in 2.3.
    fill(c.tags.year, texts.value(tag->header()->majorVersion() == 4 ? "TDRC" : "TYER"));
    // The note is added whenever any such frame was found, even when every field was already
    // filled.
    c.tags.notes.append(
        QStringLiteral("its ID3v2 texts are UTF-16 without a byte order mark; their byte order "
                       "was told from the text"));
}

// Per container, the order of the calls sets which tag wins: for MP3, ID3v2 before APE before
// ID3v1; for FLAC, the Xiph comment before its picture blocks before ID3v2. An invalid file adds
// nothing.
void collect(Collector& c, TagLib::IOStream* stream, AudioContainer container)
{
    using namespace TagLib;
    switch (container) {
    case AudioContainer::Mpeg: {
        // The false skips audio properties: only tags are needed, which keeps the read short.
        MPEG::File f(stream, ID3v2::FrameFactory::instance(), false);
        if (!f.isValid())
            return;
        if (f.hasID3v2Tag()) {
            c.id3v2(f.ID3v2Tag());
            // Runs right after the ID3v2 read so recovered texts fill gaps before APE or ID3v1
            // values can.
            recoverBomless(c, stream, f.ID3v2Tag());
        }
        if (f.hasAPETag())
            c.take(f.APETag()->properties());
        if (f.hasID3v1Tag())
            c.take(f.ID3v1Tag()->properties());
        return;
    }
    case AudioContainer::Flac: {
        FLAC::File f(stream, ID3v2::FrameFactory::instance(), false);
        if (!f.isValid())
            return;
        if (f.hasXiphComment())
            c.xiph(f.xiphComment());
        for (FLAC::Picture* p : f.pictureList())
            c.picture(p->data(), p->mimeType(), p->type() == FLAC::Picture::FrontCover);
        if (f.hasID3v2Tag())
            c.id3v2(f.ID3v2Tag());
        return;
    }
    case AudioContainer::OggVorbis: {
        Ogg::Vorbis::File f(stream, false);
        if (f.isValid())
            c.xiph(f.tag());
        return;
    }
    case AudioContainer::OggOpus: {
        Ogg::Opus::File f(stream, false);
        if (f.isValid())
            c.xiph(f.tag());
        return;
    }
    case AudioContainer::OggFlac: {
        Ogg::FLAC::File f(stream, false);
        if (f.isValid())
            c.xiph(f.tag());
        return;
    }
    case AudioContainer::Mp4: {
        MP4::File f(stream, false);
        if (!f.isValid() || !f.tag())
            return;
        MP4::Tag* tag = f.tag();
        c.take(tag->properties());
        // Item keys are compared lowercased. Cover atoms are labelled PNG or else JPEG, but
        // Collector::picture accepts them by their bytes; freeform ReplayGain items count only
        // when properties gave no value, and only their first string.
        const MP4::ItemMap items = tag->itemMap();
        for (auto it = items.begin(); it != items.end(); ++it) {
            const QString key = text(it->first).toLower();
            if (key == QLatin1String("covr")) {
                for (const MP4::CoverArt& art : it->second.toCoverArtList())
                    c.picture(art.data(),
                              art.format() == MP4::CoverArt::PNG ? String("image/png") : String("image/jpeg"),
                              true);
            } else if (key.endsWith(QLatin1String(":replaygain_track_gain")) && !c.tags.replayGainDb &&
                       !it->second.toStringList().isEmpty()) {
                c.tags.replayGainDb = leadingNumber(text(it->second.toStringList().front()));
            } else if (key.endsWith(QLatin1String(":replaygain_track_peak")) && !c.tags.replayGainPeak &&
                       !it->second.toStringList().isEmpty()) {
                c.tags.replayGainPeak = leadingNumber(text(it->second.toStringList().front()));
            }
        }
        return;
    }
    case AudioContainer::Asf: {
        ASF::File f(stream, false);
        if (!f.isValid() || !f.tag())
            return;
        c.take(f.tag()->properties());
        const ASF::AttributeListMap& attributes = f.tag()->attributeListMap();
        // Pictures live in WM/Picture attributes; invalid ones are skipped.
        if (const auto it = attributes.find("WM/Picture"); it != attributes.end())
            for (const ASF::Attribute& a : it->second) {
                const ASF::Picture p = a.toPicture();
                if (p.isValid())
                    c.picture(p.picture(), p.mimeType(), p.type() == ASF::Picture::FrontCover);
            }
        return;
    }
    case AudioContainer::Wav: {
        RIFF::WAV::File f(stream, false);
        if (!f.isValid())
            return;
        // ID3v2 comes before the RIFF INFO chunk, so its values win.
        if (f.hasID3v2Tag())
            c.id3v2(f.ID3v2Tag());
        if (f.hasInfoTag())
            c.take(f.InfoTag()->properties());
        return;
    }
    case AudioContainer::Aiff: {
        RIFF::AIFF::File f(stream, false);
        if (f.isValid() && f.hasID3v2Tag())
            c.id3v2(f.tag());
        return;
    }
    case AudioContainer::WavPack: {
        WavPack::File f(stream, false);
        if (f.isValid() && f.hasAPETag())
            c.take(f.APETag()->properties());
        return;
    }
    case AudioContainer::Ape: {
        APE::File f(stream, false);
        if (f.isValid() && f.hasAPETag())
            c.take(f.APETag()->properties());
        return;
    }
    // An unknown container yields empty tags with no note.
    default:
        return;
    }
}

// A tag too large to read, told by the ID3v2 header the container detection read.
bool tagTooLarge(const audio::ContainerInfo& info, Collector& c)
{
    // Judged from the size the container detection read in the header, before TagLib would load
    // the tag; a too-large tag leaves a note and stops the read.
    if (info.id3v2Size <= kMaxTagBytes)
        return false;
    c.tags.notes.append(
        QStringLiteral("its ID3v2 tag (%1) is too large to be read").arg(megabytes(info.id3v2Size)));
    return true;
}

} // namespace

bool AudioTags::textsEmpty() const
{
    // Only the texts count: a file with just a picture or ReplayGain values is still empty here.
    return title.isEmpty() && artist.isEmpty() && album.isEmpty() && year.isEmpty() && genre.isEmpty() &&
           composer.isEmpty() && isrc.isEmpty() && label.isEmpty() && comment.isEmpty();
}

QString pictureExtension(const QByteArray& p)
{
    // Recognised by signature bytes; a BMP also needs more than 26 bytes. Anything else gives an
    // empty string, which Collector::picture treats as no image.
    if (p.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (p.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("png");
    if (p.startsWith("GIF87a") || p.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (p.startsWith("BM") && p.size() > 26)
        return QStringLiteral("bmp");
    if (p.startsWith("RIFF") && p.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return {};
}

AudioTags readAudioTags(const QString& path, AudioContainer container, QString* error)
{
    quietTagLib();
    Collector c;
    QString why;
    // An unopenable path gives empty tags with the reason in *error; later stops (an ID3v2 tag
    // past the end, one too large) give no error, only notes or nothing.
    const int fd = audio::SourceFile::openRegular(path, &why);
    if (fd < 0) {
        if (error)
            *error = why;
        return c.tags;
    }
    const audio::ContainerInfo info = audio::detectContainer(fd);
    // Unknown means "detect it": the detected container is used instead.
    if (container == AudioContainer::Unknown)
        container = info.container;
    if (info.id3v2PastEnd || tagTooLarge(info, c)) {
        ::close(fd);
        return c.tags;
    }
    TagLib::FileStream stream(fd, true); // takes fd
    // A stream that failed to open yields empty tags without an error.
    if (stream.isOpen())
        collect(c, &stream, container);
    return c.tags;
}

AudioTags readAudioTags(const QByteArray& bytes, AudioContainer container)
{
    quietTagLib();
    Collector c;
    const audio::ContainerInfo info = audio::detectContainer(bytes);
    if (container == AudioContainer::Unknown)
        container = info.container;
    if (info.id3v2PastEnd || tagTooLarge(info, c))
        return c.tags;
    // The bytes are copied into the ByteVector; the size is cast to unsigned for TagLib.
    const TagLib::ByteVector data(bytes.constData(), unsigned(bytes.size()));
    TagLib::ByteVectorStream stream(data);
    collect(c, &stream, container);
    return c.tags;
}

namespace {

// Sets the three texts in a tag TagLib made or found.
void setTexts(TagLib::Tag* tag, const QString& title, const QString& artist, const QString& album)
{
    tag->setTitle(tagString(title));
    tag->setArtist(tagString(artist));
    tag->setAlbum(tagString(album));
}

// Writes the tag of the copy at path (a file of container). The MP3's ID3v1 is left to the caller.
bool writeCopy(const QString& path, AudioContainer container, const QString& title, const QString& artist,
               const QString& album, QString* why)
{
    using namespace TagLib;
    const QByteArray name = QFile::encodeName(path);
    // Each successful save returns true; a failed one sets the reason. An invalid file breaks out
    // to the closing message naming its container.
    const auto done = [why](bool saved) {
        if (!saved)
            *why = QStringLiteral("the tag could not be written");
        return saved;
    };
    switch (container) {
    case AudioContainer::Mpeg: {
        MPEG::File f(name.constData(), false);
        if (!f.isValid())
            break;
        // ID3v2Tag(true) creates the tag when the file has none.
        setTexts(f.ID3v2Tag(true), title, artist, album);
        // Saves only the ID3v2 tag, as version 2.4, stripping no other tag and not copying texts
        // into them; the ID3v1 tag is rewritten afterwards by writeAudioTags.
        return done(f.save(MPEG::File::ID3v2, File::StripNone, ID3v2::v4, File::DoNotDuplicate));
    }
    case AudioContainer::Flac: {
        FLAC::File f(name.constData(), false);
        if (!f.isValid())
            break;
        setTexts(f.xiphComment(true), title, artist, album);
        return done(f.save());
    }
    case AudioContainer::OggVorbis: {
        Ogg::Vorbis::File f(name.constData(), false);
        if (!f.isValid())
            break;
        setTexts(f.tag(), title, artist, album);
        return done(f.save());
    }
    case AudioContainer::OggOpus: {
        Ogg::Opus::File f(name.constData(), false);
        if (!f.isValid())
            break;
        setTexts(f.tag(), title, artist, album);
        return done(f.save());
    }
    case AudioContainer::OggFlac: {
        Ogg::FLAC::File f(name.constData(), false);
        if (!f.isValid())
            break;
        setTexts(f.tag(), title, artist, album);
        return done(f.save());
    }
    case AudioContainer::Mp4: {
        MP4::File f(name.constData(), false);
        if (!f.isValid() || !f.tag())
            break;
        setTexts(f.tag(), title, artist, album);
        return done(f.save());
    }
    case AudioContainer::Asf: {
        ASF::File f(name.constData(), false);
        if (!f.isValid() || !f.tag())
            break;
        setTexts(f.tag(), title, artist, album);
        return done(f.save());
    }
    case AudioContainer::Wav: {
        RIFF::WAV::File f(name.constData(), false);
        if (!f.isValid())
            break;
        setTexts(f.ID3v2Tag(), title, artist, album);
        // Only the ID3v2 chunk is saved, as version 2.4; a RIFF INFO chunk is not changed here.
        return done(f.save(RIFF::WAV::File::ID3v2, File::StripNone, ID3v2::v4));
    }
    case AudioContainer::Aiff: {
        RIFF::AIFF::File f(name.constData(), false);
        if (!f.isValid())
            break;
        setTexts(f.tag(), title, artist, album);
        return done(f.save(ID3v2::v4));
    }
    case AudioContainer::WavPack: {
        WavPack::File f(name.constData(), false);
        if (!f.isValid())
            break;
        // The APE tag is created when the file has none, as for Ape below.
        setTexts(f.APETag(true), title, artist, album);
        return done(f.save());
    }
    case AudioContainer::Ape: {
        APE::File f(name.constData(), false);
        if (!f.isValid())
            break;
        setTexts(f.APETag(true), title, artist, album);
        return done(f.save());
    }
    default:
        break;
    }
    *why = QStringLiteral("no tag can be written into a %1 file").arg(audio::containerName(container));
    return false;
}

// What tells that a rewrite left the sound alone: an MP3's first bytes after its ID3v2 tag; for
// other formats, whose tags sit among the sound's own blocks, the first seconds decoded and the
// length.
QByteArray soundPrint(const QString& path)
{
    // An empty result means the file could not be read or positioned; writeAudioTags refuses the
    // rewrite then.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const audio::ContainerInfo info = audio::detectContainer(f.handle());
    if (info.container == AudioContainer::Mpeg) {
        // A trailing 128-byte block starting "TAG" (any case) is left out: a 10,000-byte MP3 whose
        // audio starts at 2,000 compares bytes 2,000 to 9,872, up to 64 KiB.
        qint64 end = f.size(); // the ID3v1 tag at the end is no sound
        if (end >= 128 && f.seek(end - 128) && f.read(3).compare("TAG", Qt::CaseInsensitive) == 0)
            end -= 128;
        if (!f.seek(info.audioStart))
            return {};
        return f.read(std::min<qint64>(64 * 1024, end - info.audioStart));
    }
    // The file is closed before the decoder opens it by path.
    f.close();
    std::unique_ptr<audio::SourceFile> source = audio::SourceFile::open(path, nullptr);
    if (!source)
        return {};
    const audio::SourceFormat& format = source->format();
    // Five seconds of frames: 44,100 Hz stereo gives 220,500 frames in a buffer of 441,000 floats.
    const size_t frames = size_t(format.rate) * 5;
    std::vector<float> samples(frames * size_t(format.channels));
    const size_t got = source->read(samples.data(), frames);
    // The total frame count and channel count lead the print, so a changed length differs even
    // when the opening sound matches; only samples actually decoded are added.
    QByteArray print =
        QByteArray::number(qint64(format.frames)) + ':' + QByteArray::number(format.channels) + ':';
    print += QByteArray(reinterpret_cast<const char*>(samples.data()),
                        qsizetype(got * size_t(format.channels) * sizeof(float)));
    return print;
}

} // namespace

bool writeAudioTags(const QString& path, const QString& title, const QString& artist, const QString& album,
                    QString* error)
{
    quietTagLib();
    // why always points somewhere, so every helper can write its reason without checking.
    QString ignored;
    QString* why = error ? error : &ignored;
    // A link is followed: the song's own file takes the tag.
    const QFileInfo info(path);
    // Empty when the path does not exist; a link resolves to the file it names.
    const QString target = info.canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isFile()) {
        *why = QStringLiteral("no such file");
        return false;
    }
    // A file the station may not write (read-only) keeps its tag: the copy would take its place.
    const int writable = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (writable < 0) {
        *why = QStringLiteral("the file cannot be written: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    ::close(writable);
    QFile original(target);
    if (!original.open(QIODevice::ReadOnly)) {
        *why = original.errorString();
        return false;
    }
    const audio::ContainerInfo kind = audio::detectContainer(original.handle());
    if (kind.container == AudioContainer::Unknown || kind.id3v2PastEnd) {
        *why = QStringLiteral("not an audio file whose tag can be written");
        return false;
    }
    // Checked before any copy is made, so a refused text leaves no temporary file behind.
    if (kind.container == AudioContainer::Mpeg)
        // ID3v1 keeps what the station stores: texts Windows-1252 cannot hold are refused first.
        for (const QString* t : {&title, &artist, &album})
            if (!cp1252::representable(*t)) {
                *why = QStringLiteral("\"%1\" cannot be written in the tag's character set").arg(*t);
                return false;
            }
    // Taken from the file itself before the copy, as the sound to compare against.
    const QByteArray before = soundPrint(target);

    // The copy beside the file is written, checked, then put in its place.
    QTemporaryFile copy(QFileInfo(target).absolutePath() + QStringLiteral("/.kelvaro-tag-XXXXXX"));
    if (!copy.open()) {
        *why = QStringLiteral("no copy can be made beside the file: %1").arg(copy.errorString());
        return false;
    }
    // One MiB at a time; an empty read before the end counts as a failed copy.
    while (!original.atEnd()) {
        const QByteArray chunk = original.read(1024 * 1024);
        if (chunk.isEmpty() || copy.write(chunk) != chunk.size()) {
            *why = QStringLiteral("the copy could not be written: %1").arg(copy.errorString());
            return false;
        }
    }
    copy.flush();
    const QString copyPath = copy.fileName();
    // Closed so the writers below open the copy by its name.
    copy.close();
    if (!writeCopy(copyPath, kind.container, title, artist, album, why))
        return false;
    if (kind.container == AudioContainer::Mpeg) {
        // The copy's ID3v1 as it stands is read and handed to writeId3v1Tag, which rewrites the
        // three texts in it.
        Mp3Reader kept;
        kept.inspect(copyPath);
        if (!writeId3v1Tag(copyPath, title, artist, album, kept.tag, why))
            return false;
    }
    // A print that could not be taken, or one that changed, stops here; the original is untouched
    // and the copy is removed.
    if (before.isEmpty() || soundPrint(copyPath) != before) {
        *why = QStringLiteral("the rewritten file's sound differs: the file is left as it was");
        return false;
    }
    // The copy was made with the temporary file's permissions; the original's are given back
    // before it takes its place.
    QFile::setPermissions(copyPath, original.permissions());
    // Flushes the copy to disk before the rename, so the name never points at data not yet
    // written.
    const int fd = ::open(QFile::encodeName(copyPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // rename replaces the target in one step: readers see either the old file or the new one.
    if (::rename(QFile::encodeName(copyPath).constData(), QFile::encodeName(target).constData()) != 0) {
        *why =
            QStringLiteral("the file could not be replaced: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // The copy's name no longer exists after the rename, so there is nothing to remove.
    copy.setAutoRemove(false); // renamed away
    return true;
}

} // namespace kelvaro
