/*
 * Encodes and decodes fixed-layout records. RecordWriter appends little-endian numbers and cp1252
 * text to a buffer, remembering only the first text it cannot represent. RecordReader takes bytes
 * in order, padding past the end with zeros and flagging an overrun instead of stopping. slotfile
 * joins records into fixed-size slots, walks them, and scans damaged files, finding its step again
 * after bytes that do not read. File helpers write through writePrivateFile and read only regular
 * files, up to a byte limit.
 */
#include "RecordCodec.h"

#include "PrivateFiles.h"
#include "base/Cp1252.h"
#include "base/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace kelvaro {

// The bit pattern is copied as is, NaN included, and stored as four little-endian bytes.
void RecordWriter::putSingle(float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, 4);
    putLong(qint32(bits));
}

void RecordWriter::putLong(qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    m_bytes.append(b, 4);
}

void RecordWriter::putByte(quint8 v)
{
    m_bytes.append(char(v));
}

bool RecordWriter::stored(SaveError* error) const
{
    if (!m_error)
        return true;
    if (error)
        *error = *m_error;
    return false;
}

QByteArray RecordWriter::encodeText(const QString& text, StoredField field, const QString& owner)
{
    // Only the first unrepresentable text is kept. Encoding still goes on so the record keeps its
    // length.
    if (!m_error && !cp1252::representable(text))
        m_error = SaveError::unrepresentable(field, text, owner);
    return cp1252::encode(text);
}

void RecordWriter::putFixedText(const QString& text, int width, StoredField field, const QString& owner)
{
    // The text is cut to width, then padded with spaces: "ab" at width 5 becomes "ab   ".
    QByteArray b = encodeText(text.left(width), field, owner); // one byte per character
    b.append(QByteArray(width - b.size(), ' '));
    m_bytes.append(b);
}

void RecordWriter::putVarText(const QString& text, StoredField field, const QString& owner)
{
    // Cut to 65535 bytes so the length fits the two-byte little-endian prefix.
    const QByteArray b = encodeText(text, field, owner).left(0xFFFF);
    char len[2];
    qToLittleEndian<quint16>(quint16(b.size()), len);
    m_bytes.append(len, 2);
    m_bytes.append(b);
}

QByteArray RecordReader::take(int n)
{
    // With 3 bytes left, take(4) returns them plus one zero and sets the overrun flag. The
    // position still advances by n, so later reads also land past the end.
    QByteArray out = m_pos < m_data.size()
                         ? m_data.sliced(m_pos, qMin<qsizetype>(n, m_data.size() - m_pos)).toByteArray()
                         : QByteArray();
    if (out.size() < n) {
        m_overrun = true;
        out.append(QByteArray(n - out.size(), '\0'));
    }
    m_pos += n;
    return out;
}

float RecordReader::single()
{
    const qint32 bits = long32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

qint32 RecordReader::long32()
{
    return qFromLittleEndian<qint32>(take(4).constData());
}

quint8 RecordReader::byte()
{
    return quint8(take(1)[0]);
}

QString RecordReader::fixedText(int width)
{
    return cp1252::decode(take(width));
}

QString RecordReader::varText()
{
    const quint16 len = qFromLittleEndian<quint16>(take(2).constData());
    // A length running past the data keeps what is there; the caller sees overrun().
    const int available = int(qMax<qsizetype>(0, m_data.size() - m_pos));
    // Returns the bytes that are there but still advances by the full length.
    if (len > available) {
        m_overrun = true;
        QString text = cp1252::decode(m_data.sliced(m_pos, available));
        m_pos += len;
        return text;
    }
    QString text = cp1252::decode(m_data.sliced(m_pos, len));
    m_pos += len;
    return text;
}

namespace slotfile {

// Each record is zero-padded to slotSize. One oversized record clears out and returns false,
// naming the record by its 1-based number.
bool join(const QList<QByteArray>& records, QByteArray& out, SaveError* error, int slotSize)
{
    out.clear();
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray& r = records[i];
        if (r.size() > slotSize) {
            if (error)
                *error = SaveError::tooLong(StoredField::Text, int(r.size()), slotSize,
                                            QStringLiteral("record %1").arg(i + 1));
            out.clear();
            return false;
        }
        out.append(r);
        out.append(QByteArray(slotSize - r.size(), '\0'));
    }
    return true;
}

// The last slot may be shorter than slotSize. The callback returning false stops the walk.
void forEach(const QByteArray& file, const std::function<bool(int, QByteArrayView)>& slot, int slotSize)
{
    int index = 0;
    for (qsizetype at = 0; at < file.size(); at += slotSize)
        if (!slot(index++, QByteArrayView(file).sliced(at, qMin<qsizetype>(slotSize, file.size() - at))))
            return;
}

namespace detail {

// Walks the file slot by slot. An all-zero slot counts as an empty record, and a slot that reads
// counts as a record. On a slot that does not read, it reports the damage and resumes at the next
// slot if that one starts cleanly, else at the first byte from which a record reads with zero
// filler after it. If neither is found, the scan stops.
SlotScan scan(const QByteArray& file, const QString& source, ReadDamage* damage,
              const std::function<bool(QByteArrayView, int, QString*, int*)>& reads, int slotSize)
{
    SlotScan out;
    const qint64 size = file.size();
    const auto slotAt = [&](qint64 at) {
        return QByteArrayView(file).sliced(at, qMin<qint64>(slotSize, size - at));
    };
    const auto zeros = [](QByteArrayView bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
    };
    // A whole slot of zeros: a slot left empty (a record no longer there), never a record.
    const auto empty = [&](qint64 at) { return size - at >= slotSize && zeros(slotAt(at)); };
    // Where the reading finds its step again: a record that reads and is followed by the zeros a
    // writer fills its slot with (so neither the filler before a record nor the middle of one
    // passes for a record's start).
    const auto startsRecord = [&](qint64 at, int number) {
        int used = 0;
        const QByteArrayView slot = slotAt(at);
        return reads(slot, number, nullptr, &used) && used >= 0 && used <= slot.size() &&
               zeros(slot.sliced(used));
    };
    // The slot a record found at byte at was written to, when bytes before it were added or lost
    // (the damaged record itself, read from a byte of its own slot, keeps its number).
    const auto numberAt = [&](qint64 at) {
        const int last = out.records.isEmpty() ? 0 : out.records.last().number;
        // Rounds to the nearest slot and never goes below the last number plus one: at 130 with
        // slotSize 100, (130+50)/100 = 1, giving number 2.
        return qMax(last + 1, int((at + slotSize / 2) / slotSize) + 1);
    };
    qint64 at = 0;
    int number = 1;
    while (at < size) {
        // Empty slots are recorded with the flag set and still use up a number.
        if (empty(at)) {
            out.records.append({number, at, true});
            at += slotSize;
            ++number;
            continue;
        }
        QString why;
        if (reads(slotAt(at), number, &why, nullptr)) {
            out.records.append({number, at, false});
            at += slotSize;
            ++number;
            continue;
        }
        // The next slot in step, else the first byte from which a record reads.
        qint64 next = -1;
        const qint64 inStep = at + slotSize;
        if (inStep < size && (empty(inStep) || startsRecord(inStep, number + 1))) {
            next = inStep;
        } else {
            // Tries every byte offset, each with a full read attempt.
            for (qint64 o = at + 1; o < size && next < 0; ++o)
                if (startsRecord(o, numberAt(o)))
                    next = o;
        }
        if (damage) {
            QString problem = why.isEmpty() ? QStringLiteral("it cannot be read") : why;
            if (at + slotSize > size && next < 0)
                problem += QStringLiteral("; the file ends inside it");
            else if (next < 0)
                problem += QStringLiteral("; nothing after it reads (%1 bytes passed over)").arg(size - at);
            else if (next != inStep)
                problem +=
                    QStringLiteral("; the records after it are out of step: reading goes on at byte %1")
                        .arg(next);
            problem += QStringLiteral(" (record passed over)");
            damage->passedOver(source, recordPlace(number, at), problem);
        }
        if (next < 0)
            break;
        // A jump to the next slot in step keeps counting by one; any other jump renumbers from the
        // byte position.
        number = next == inStep ? number + 1 : numberAt(next);
        at = next;
    }
    // The number of slots is rounded up: 250 bytes with slotSize 100 gives 3, or more if
    // renumbering went past that.
    out.slotCount =
        qMax(int((size + slotSize - 1) / slotSize), out.records.isEmpty() ? 0 : out.records.last().number);
    return out;
}

} // namespace detail

QString textProblem(const QString& text, const QString& what)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Rejects the C0 controls, DEL and the C1 range 0x80–0x9F.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            return QStringLiteral("its %1 holds control characters").arg(what);
    }
    return {};
}

} // namespace slotfile

bool writeFileAtomically(const QString& path, const QByteArray& bytes, SaveError* error)
{
    QString why;
    if (writePrivateFile(path, bytes, &why))
        return true;
    if (error)
        *error = SaveError::notWritable(path, why);
    return false;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, ReadDamage* damage)
{
    // Opening a FIFO for reading would wait for a writer: look before opening.
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.read(maxBytes);
    // A read that filled maxBytes with more left is reported as cut short; a file of exactly
    // maxBytes is not.
    if (damage && bytes.size() == maxBytes && !f.atEnd())
        damage->passedOver(
            path, {},
            QStringLiteral("it is larger than the %1 bytes read; the rest is passed over").arg(maxBytes));
    return bytes;
}

QByteArray readFileBytes(const QString& path, qint64 maxBytes)
{
    // Any failure gives an empty array, which looks the same as an empty file.
    return readRegularFile(path, maxBytes).value_or(QByteArray());
}

} // namespace kelvaro
