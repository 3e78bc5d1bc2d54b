#pragma once
// Packed little-endian records as the station's binary files hold them: Single (4-byte float),
// Long (4-byte signed), Byte, fixed-width blank-padded texts and 2-byte length-prefixed texts,
// all texts in Windows-1252. Also the 128-byte slot layout of the record files.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kelvaro {

class RecordWriter
{
public:
    void putSingle(float v);
    void putLong(qint32 v);
    void putByte(quint8 v);
    // Exactly width bytes: cut, or padded on the right with blanks.
    void putFixedText(const QString& text, int width);
    // 2-byte length, then the characters (at most 65535 bytes are kept).
    void putVarText(const QString& text);

    const QByteArray& bytes() const { return m_bytes; }
    int size() const { return int(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

// Reads fields in order from a byte range. Reading past the end yields zero bytes, as a record
// read from a short file does; overrun() tells that it happened.
class RecordReader
{
public:
    explicit RecordReader(QByteArray data) : m_data(std::move(data)) {}

    float single();
    qint32 long32();
    quint8 byte();
    QString fixedText(int width);
    QString varText();

    int position() const { return m_pos; }
    bool overrun() const { return m_overrun; }

private:
    QByteArray take(int n);

    QByteArray m_data;
    int m_pos = 0;
    bool m_overrun = false;
};

namespace slotfile {

constexpr int kSlotSize = 128;

// The file's records, one byte range per slot; the last may be shorter than the slot.
QList<QByteArray> split(const QByteArray& file, int slotSize = kSlotSize);

// Joins records into a slot file: every record but the last is padded with zeros to the slot size;
// the file ends right after the last record's data. Fails (empty result, error set) when a record
// does not fit its slot.
bool join(const QList<QByteArray>& records, QByteArray& out, QString* error, int slotSize = kSlotSize);

} // namespace slotfile

// Writes a whole file through a temporary file and a rename, so the previous file survives any
// failure. Returns false with error set when the file could not be written.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Reads at most maxBytes of a file; an empty array when it cannot be opened.
QByteArray readFileBytes(const QString& path, qint64 maxBytes = 64 * 1024 * 1024);

} // namespace kelvaro
