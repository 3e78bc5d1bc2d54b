#pragma once
// Packed little-endian records as the station's binary files hold them: Single (4-byte float),
// Long (4-byte signed), Byte, fixed-width blank-padded texts and 2-byte length-prefixed texts,
// all texts in Windows-1252. Also the 128-byte slot layout of the record files.
//
// A text with a character Windows-1252 cannot hold is never written as "?": the writer notes the
// first such field, and every file writer refuses the record (keeping the old file).

#include "base/Failures.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kelvaro {

class RecordWriter
{
public:
    void putSingle(float v);
    void putLong(qint32 v);
    void putByte(quint8 v);
    // Exactly width bytes: cut, or padded on the right with blanks. field (and its owner) name
    // the text in the error when it holds a character the code page lacks.
    void putFixedText(const QString& text, int width, StoredField field, const QString& owner = {});
    // 2-byte length, then the characters (at most 65535 bytes are kept).
    void putVarText(const QString& text, StoredField field, const QString& owner = {});

    const QByteArray& bytes() const { return m_bytes; }
    int size() const { return int(m_bytes.size()); }
    // Whether every text could be stored; when not, error names the first field that could not
    // (its bytes are then no record to write).
    bool stored(SaveError* error = nullptr) const;

private:
    QByteArray encodeText(const QString& text, StoredField field, const QString& owner);

    QByteArray m_bytes;
    std::optional<SaveError> m_error;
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

// Joins records into a slot file: every record is padded with zeros to the slot size, the last
// one too (readers also accept a file that ends right after the last record's data). Fails
// (empty result, error set) when a record does not fit its slot.
bool join(const QList<QByteArray>& records, QByteArray& out, SaveError* error, int slotSize = kSlotSize);

// Calls slot(index, bytes) for each slot of file in order, the last one possibly shorter, until
// it returns false; no slot is copied.
void forEach(const QByteArray& file, const std::function<bool(int index, QByteArrayView slot)>& slot,
             int slotSize = kSlotSize);

} // namespace slotfile

// Writes a whole file through a temporary file and a rename, so the previous file survives any
// failure. Returns false with error set when the file could not be written.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, SaveError* error = nullptr);

// The most any record file is read: far beyond what a station keeps, small enough that a huge or
// endless file cannot exhaust the memory.
constexpr qint64 kMaxRecordFileBytes = 64 * 1024 * 1024;

// Reads at most maxBytes of a regular file; nothing when the path names no regular file (a folder,
// a FIFO, a device) or it cannot be opened.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes = kMaxRecordFileBytes);
// The same, with an empty array for nothing.
QByteArray readFileBytes(const QString& path, qint64 maxBytes = kMaxRecordFileBytes);

} // namespace kelvaro
