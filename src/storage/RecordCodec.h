#pragma once
// Packed little-endian records as the station's binary files hold them: Single (4-byte float),
// Long (4-byte signed), Byte, fixed-width blank-padded texts and 2-byte length-prefixed texts,
// all texts in Windows-1252. Also the 128-byte slot layout of the record files.
//
// A text with a character Windows-1252 cannot hold is never written as "?": the writer notes the
// first such field, and every file writer refuses the record (keeping the old file).

#include "base/Failures.h"
#include "base/ReadDamage.h"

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
// read from a short file does; overrun() tells that it happened. A reader made from a view reads
// the bytes in place: they must outlive it.
class RecordReader
{
public:
    explicit RecordReader(QByteArray data) : m_owned(std::move(data)), m_data(m_owned) {}
    explicit RecordReader(QByteArrayView data) : m_data(data) {}
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    float single();
    qint32 long32();
    quint8 byte();
    QString fixedText(int width);
    QString varText();

    int position() const { return m_pos; }
    bool overrun() const { return m_overrun; }

private:
    QByteArray take(int n);

    QByteArray m_owned;
    QByteArrayView m_data;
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

// Reads one record from the bytes of its slot (from the record's first byte to the slot's end,
// or to the file's end for the last one): the record and the bytes its data takes (used), or
// nothing with why it is no record (a text running past its slot, a field no writer makes).
// number counts the record from 1. why and used may be nullptr.
template <class Record>
using ParseRecord =
    std::function<std::optional<Record>(QByteArrayView slot, int number, QString* why, int* used)>;

// Where a slot file's records were found: each record's number and its first byte. A record that
// does not read is passed over (named in damage) and the next slot is tried; when the slots after
// it are out of step too (bytes inserted into the file or lost from it), the next place a record
// reads and is followed by its slot's zero filler (as writers leave it) is found byte by byte,
// and the reading goes on in step with it. A slot of zeros only is an empty slot: no record, no
// damage (isGap tells the caller, whose numbering it keeps).
struct SlotScan
{
    struct Found
    {
        int number; // the slot it stands in, from 1 (the slot it was written to, when shifted)
        qint64 at;
        bool isGap;
    };
    QList<Found> records;
    int slotCount = 0; // the slots the file spans, damaged ones too
};

namespace detail {
SlotScan scan(const QByteArray& file, const QString& source, ReadDamage* damage,
              const std::function<bool(QByteArrayView slot, int number, QString* why, int* used)>& reads,
              int slotSize);
} // namespace detail

// The records of a slot file, damaged ones passed over and named in damage (source names the
// file). number of each record is its slot's; gaps (empty slots) are left out.
template <class Record>
QList<std::pair<int, Record>> readRecords(const QByteArray& file, const QString& source, ReadDamage* damage,
                                          const ParseRecord<Record>& parse, int* slotCount = nullptr,
                                          int slotSize = kSlotSize)
{
    const SlotScan found = detail::scan(
        file, source, damage,
        [&parse](QByteArrayView slot, int number, QString* why, int* used) {
            return parse(slot, number, why, used).has_value();
        },
        slotSize);
    QList<std::pair<int, Record>> out;
    for (const SlotScan::Found& f : found.records) {
        if (f.isGap)
            continue;
        const qint64 length = qMin<qint64>(slotSize, file.size() - f.at);
        if (std::optional<Record> r =
                parse(QByteArrayView(file).sliced(f.at, length), f.number, nullptr, nullptr))
            out.append({f.number, std::move(*r)});
    }
    if (slotCount)
        *slotCount = found.slotCount;
    return out;
}

// Why a text read from a record is not one a writer of the station's files makes: it holds control
// characters (a NUL, a line break), as a text read from shifted or damaged bytes does. Empty when
// it is fine.
QString textProblem(const QString& text, const QString& what);

} // namespace slotfile

// Writes a whole file through a temporary file in the same folder and a rename, so the previous
// file survives any failure. The new file is readable by the station's user only whatever the
// umask, and a symbolic link at path is replaced, never followed. Returns false with error set
// when the file could not be written.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, SaveError* error = nullptr);

// The most any record file is read: far beyond what a station keeps, small enough that a huge or
// endless file cannot exhaust the memory.
constexpr qint64 kMaxRecordFileBytes = 64 * 1024 * 1024;

// Reads at most maxBytes of a regular file; nothing when the path names no regular file (a folder,
// a FIFO, a device) or it cannot be opened. A file larger than maxBytes is named in damage (its
// end is not read).
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes = kMaxRecordFileBytes,
                                          ReadDamage* damage = nullptr);
// The same, with an empty array for nothing.
QByteArray readFileBytes(const QString& path, qint64 maxBytes = kMaxRecordFileBytes);

} // namespace kelvaro
