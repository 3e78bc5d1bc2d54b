#pragma once
// Reads what the station needs from an MP3 file: the first MPEG audio frame header (found by the
// first 0xFF byte followed by 0xF3..0xFB after any ID3v2 tag, which is passed over by the size its
// header gives), its version, layer, bit rate, frequency and channel
// mode, estimated frame length, frame count and playing time, and the ID3v1 tag in the last 128
// bytes. Callers reuse one reader: every inspection starts from a fresh reader, so a value that
// cannot be decoded reads 0 (or empty), never the previous file's.

#include <QByteArray>
#include <QString>

class QFile;

namespace kelvaro {

struct Id3v1Record // the 125 bytes from title to genre
{
    static constexpr int kSize = 125;
    QByteArray bytes = noTag();

    static QByteArray noTag();
    QByteArray title() const { return bytes.mid(0, 30); }
    QByteArray artist() const { return bytes.mid(30, 30); }
    QByteArray album() const { return bytes.mid(60, 30); }
    QByteArray year() const { return bytes.mid(90, 4); }
    QByteArray comment() const { return bytes.mid(94, 28); }
    quint8 zeroByte() const { return quint8(bytes[122]); }
    quint8 track() const { return quint8(bytes[123]); }
    quint8 genre() const { return quint8(bytes[124]); }
};

class Mp3Reader
{
public:
    // Runs the whole inspection of path, opening the file the case-insensitive lookup finds. A path
    // that names no file leaves a fresh reader with an empty path.
    void inspect(const QString& path);
    // The same inspection of a file its caller has found and opened for reading (path names it);
    // the file is read from its start and left at no particular position.
    void inspect(QFile& file, const QString& path);

    QString path;
    qint32 fileSize = 0;
    qint32 headerPos = 0;      // 1-based position of the sync byte
    qint32 headerEnd = 0;      // headerPos + 4
    qint64 id3v2End = 0;       // bytes of the ID3v2 tag at the start (0: none)
    bool id3v2PastEnd = false; // its size points past the end of the file: no frame was looked for
    QByteArray headerBytes;
    QString headerBits;
    qint16 version = 0;
    qint16 layer = 0;
    qint32 bitRate = 0;
    qint32 frequency = 0;
    QString channelMode;
    QString padding;
    qint16 frameLength = 0;
    qint32 frameCount = 0;
    qint32 seconds = 0;
    Id3v1Record tag;

    // The 16-bit figures the readers report (saturated rather than overflowing).
    qint16 bitRate16() const;
    qint16 seconds16() const;
    qint16 frames16() const;
    QString versionLayer() const; // "MPEG 1.0 Layer 3"

    // 1-based position of the first sync pair in data, 0 when there is none.
    static qint64 findSync(const QByteArray& data);
    // The header as "0"/"1" characters, leading zeros of the first byte left out.
    static QString bytesToBits(const QByteArray& header);
    // Bit rate in kbit/s for version, layer and index; -1 where the tables have no entry.
    static int bitRateFor(int version, int layer, int index);
    // Sampling frequency in Hz for version and index; -1 where there is no entry.
    static int frequencyFor(int version, int index);

private:
    void readHeader(QFile& f);
    void decode();
    void readTag(QFile& f);
};

// The properties both readers report alike; each reader adds its own names for the rest.
class Mp3ReaderView
{
public:
    qint16 BitRate() const { return m_r.bitRate16(); }
    QString Mode() const { return m_r.channelMode; }
    QString Version() const { return QString::number(m_r.version); }
    QString Layer() const { return QString::number(m_r.layer); }
    QString VersionLayer() const { return m_r.versionLayer(); }
    qint16 Segun2() const { return m_r.seconds16(); }
    qint16 Frames() const { return m_r.frames16(); }
    QString Header() const { return QString::number(m_r.headerPos); }
    qint32 HeaderLen() const { return m_r.headerEnd; }
    QString BitStr() const { return m_r.headerBits; }
    qint16 FrameLength() const { return m_r.frameLength; }

    const Mp3Reader& reader() const { return m_r; }

protected:
    Mp3Reader m_r;
};

// The property set the music importer reads; tag texts keep their blank padding.
class cMpeg_Id3v1Tag : public Mp3ReaderView
{
public:
    void setArchivoMp3(const QString& path) { m_r.inspect(path); }
    void setArchivoMp3(QFile& file, const QString& path) { m_r.inspect(file, path); }
    QString ArchivoMp3() const { return m_r.path; }
    QString Tema() const;
    QString Artista() const;
    qint32 Frecuencia() const { return m_r.frequency; }
    QString TamaMp3() const { return QString::number(m_r.fileSize); }
};

// The property set the audio property sheet reads; tag texts are trimmed on the right.
class cls_IdTag : public Mp3ReaderView
{
public:
    void setMp3File(const QString& path) { m_r.inspect(path); }
    QString Mp3File() const { return m_r.path; }
    QString Title() const;
    QString Artist() const;
    QString Album() const;
    // Replaces the album held in the reader (blank-padded or cut to 30); the file is not written.
    void setAlbum(const QString& album);
    QString Comment() const;
    QString Year() const;
    QString Genre() const;
    qint32 Frequency() const { return m_r.frequency; }
    QString Mp3Len() const { return QString::number(m_r.fileSize); }
};

} // namespace kelvaro
