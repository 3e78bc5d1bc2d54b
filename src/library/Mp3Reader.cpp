#include "Mp3Reader.h"

#include "audio/AudioContainer.h"
#include "base/Cp1252.h"
#include "base/HalfEven.h"
#include "base/Helpers.h"
#include "base/PathResolver.h"

#include <QFile>

#include <cstring>

namespace kelvaro {
namespace {

constexpr int kNoEntry = -1;

// Bit rates in kbit/s by index 0..14: MPEG-1 layers I, II, III; MPEG-2 layer I; MPEG-2 layers II/III.
constexpr int kV1L1[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
constexpr int kV1L2[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kV1L3[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kV2L1[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
constexpr int kV2L23[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

int bitsAt(const QString& bits, int from, int to) // 1-based, inclusive
{
    int v = 0;
    for (int i = from; i <= to; ++i)
        v = v * 2 + (bits[i - 1] == QLatin1Char('1') ? 1 : 0);
    return v;
}

qint16 saturate16(qint32 v)
{
    return qint16(qBound<qint32>(-32768, v, 32767));
}

QString trimRight(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

} // namespace

QByteArray Id3v1Record::noTag()
{
    QByteArray b(kSize, ' ');
    b[122] = 0;
    b[123] = 0;
    b[124] = char(255);
    return b;
}

int Mp3Reader::bitRateFor(int version, int layer, int index)
{
    if (index < 0 || index > 14)
        return kNoEntry;
    if (version == 1) {
        switch (layer) {
        case 1:
            return kV1L1[index];
        case 2:
            return kV1L2[index];
        case 3:
            return kV1L3[index];
        }
    } else if (version == 2) {
        switch (layer) {
        case 1:
            return kV2L1[index];
        case 2:
        case 3:
            return kV2L23[index];
        }
    }
    return kNoEntry;
}

int Mp3Reader::frequencyFor(int version, int index)
{
    static constexpr int v1[3] = {44100, 48000, 32000};
    static constexpr int v2[3] = {22050, 24000, 16000};
    if (index < 0 || index > 2)
        return kNoEntry;
    if (version == 1)
        return v1[index];
    if (version == 2)
        return v2[index];
    return index == 0 ? 0 : kNoEntry;
}

QString Mp3Reader::bytesToBits(const QByteArray& header)
{
    QString bits;
    for (char c : header) {
        const auto b = static_cast<unsigned char>(c);
        for (int bit = 7; bit >= 0; --bit) {
            if (b & (1 << bit))
                bits.append(QLatin1Char('1'));
            else if (!bits.isEmpty())
                bits.append(QLatin1Char('0'));
        }
    }
    return bits;
}

static bool isSyncSecond(unsigned char b)
{
    return b > 0xF2 && b < 0xFC;
}

qint64 Mp3Reader::findSync(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qint64 n = data.size();
    for (qint64 i = 0; i + 1 < n; ++i) {
        const void* ff = std::memchr(p + i, 0xFF, size_t(n - 1 - i));
        if (!ff)
            return 0;
        i = static_cast<const unsigned char*>(ff) - p;
        if (isSyncSecond(p[i + 1]))
            return i + 1;
    }
    return 0;
}

void Mp3Reader::inspect(const QString& p)
{
    *this = Mp3Reader(); // nothing of the previous file may show through
    if (!FileExists(p))
        return;
    path = p;
    // FileExists finds a file whose folder or name differs in letter case: open that one.
    const QString file = resolveCaseInsensitive(p);
    QFile header(file);
    if (header.open(QIODevice::ReadOnly)) // otherwise every header value reads 0
        readHeader(header);
    QFile tagged(file);
    if (tagged.open(QIODevice::ReadOnly)) // otherwise treated as a file without a tag
        readTag(tagged);
}

void Mp3Reader::inspect(QFile& file, const QString& p)
{
    *this = Mp3Reader();
    path = p;
    if (!file.seek(0))
        return;
    readHeader(file);
    readTag(file);
}

void Mp3Reader::readHeader(QFile& f)
{
    fileSize = qint32(qMin<qint64>(f.size(), 0x7FFFFFFF));

    // An ID3v2 tag at the start is passed over by its size: nothing in it (a picture) can look
    // like the first frame. A tag that says it runs past the end leaves no frame to find.
    bool pastEnd = false;
    const qint64 tagEnd = audio::id3v2TagsEnd(
        [&f](int64_t offset, unsigned char* into, size_t n) -> size_t {
            if (!f.seek(offset))
                return 0;
            const qint64 got = f.read(reinterpret_cast<char*>(into), qint64(n));
            return got > 0 ? size_t(got) : 0;
        },
        f.size(), &pastEnd);
    id3v2End = tagEnd;
    id3v2PastEnd = pastEnd;
    if (pastEnd || !f.seek(tagEnd))
        return;

    // Scan through a buffer; a 0xFF at the end of one chunk is paired with the next chunk's first byte.
    constexpr qint64 kChunk = 256 * 1024;
    qint64 base = tagEnd; // file offset of chunk[0]
    qint64 found = 0;
    QByteArray chunk;
    bool carryFF = false;
    while (!found) {
        chunk = f.read(kChunk);
        if (chunk.isEmpty())
            break;
        if (carryFF && isSyncSecond(static_cast<unsigned char>(chunk[0]))) {
            found = base; // the 0xFF was the last byte of the previous chunk (1-based: base)
            break;
        }
        const qint64 at = findSync(chunk);
        if (at)
            found = base + at;
        carryFF = static_cast<unsigned char>(chunk.back()) == 0xFF;
        base += chunk.size();
    }
    if (!found || !f.seek(found - 1))
        return; // no sync pair: every header value reads 0
    QByteArray header = f.read(4);
    header.append(QByteArray(4 - header.size(), '\0'));
    headerPos = qint32(found);
    headerBytes = header;
    headerEnd = headerPos + 4;
    headerBits = bytesToBits(header);
    decode();
}

void Mp3Reader::decode()
{
    if (headerBits.size() != 32)
        return;
    version = headerBits[12] == QLatin1Char('0') ? 2 : 1;
    static constexpr qint16 layers[4] = {0, 3, 2, 1};
    layer = layers[bitsAt(headerBits, 14, 15)];
    static const QString modes[4] = {QStringLiteral("Stereo"), QStringLiteral("Joint Stereo"),
                                     QStringLiteral("Dual Channel"), QStringLiteral("Mono")};
    channelMode = modes[bitsAt(headerBits, 25, 26)];
    if (const int hz = frequencyFor(version, bitsAt(headerBits, 21, 22)); hz != kNoEntry)
        frequency = hz;
    if (const int kbps = bitRateFor(version, layer, bitsAt(headerBits, 17, 20)); kbps != kNoEntry)
        bitRate = kbps;
    padding = headerBits[22] == QLatin1Char('1') ? QStringLiteral("Yes") : QStringLiteral("No");

    if (frequency > 0)
        frameLength = saturate16(qint32(divideHalfEven(qint64(bitRate) * 144000, frequency)) +
                                 (padding == QLatin1String("Yes") ? 1 : 0));
    if (frameLength > 0)
        frameCount = fileSize / frameLength;
    if (bitRate > 0)
        seconds = qint32(divideHalfEven(qint64(fileSize) * 8, qint64(bitRate) * 1000));
}

void Mp3Reader::readTag(QFile& f)
{
    tag = Id3v1Record();
    if (f.size() < 128)
        return; // too short for a tag: treated as a file without one
    const qint64 size = f.size();
    if (!f.seek(size - 128) || f.read(3) != "TAG")
        return;
    const QByteArray rec = f.read(Id3v1Record::kSize);
    if (rec.size() == Id3v1Record::kSize)
        tag.bytes = rec;
}

QString Mp3Reader::versionLayer() const
{
    return QStringLiteral("MPEG %1.0 Layer %2").arg(version).arg(layer);
}

qint16 Mp3Reader::bitRate16() const
{
    return saturate16(bitRate);
}

qint16 Mp3Reader::seconds16() const
{
    return saturate16(seconds);
}

qint16 Mp3Reader::frames16() const
{
    return saturate16(frameCount);
}

// --- the importer's view ---

QString cMpeg_Id3v1Tag::Tema() const
{
    return CleanTagText(cp1252::decode(m_r.tag.title()));
}

QString cMpeg_Id3v1Tag::Artista() const
{
    return CleanTagText(cp1252::decode(m_r.tag.artist()));
}

// --- the property sheet's view ---

QString cls_IdTag::Title() const
{
    return trimRight(CleanTagText(cp1252::decode(m_r.tag.title())));
}

QString cls_IdTag::Artist() const
{
    return trimRight(CleanTagText(cp1252::decode(m_r.tag.artist())));
}

QString cls_IdTag::Album() const
{
    return trimRight(CleanTagText(cp1252::decode(m_r.tag.album())));
}

void cls_IdTag::setAlbum(const QString& album)
{
    QByteArray b = cp1252::encode(album).left(30);
    b.append(QByteArray(30 - b.size(), ' '));
    m_r.tag.bytes.replace(60, 30, b);
}

QString cls_IdTag::Comment() const
{
    return trimRight(CleanTagText(cp1252::decode(m_r.tag.comment())));
}

QString cls_IdTag::Year() const
{
    return CleanTagText(cp1252::decode(m_r.tag.year()));
}

QString cls_IdTag::Genre() const
{
    return CleanTagText(QString::number(m_r.tag.genre()));
}

} // namespace kelvaro
