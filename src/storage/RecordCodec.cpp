#include "RecordCodec.h"

#include "base/Cp1252.h"
#include "base/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace kelvaro {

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
    if (!m_error && !cp1252::representable(text))
        m_error = SaveError::unrepresentable(field, text, owner);
    return cp1252::encode(text);
}

void RecordWriter::putFixedText(const QString& text, int width, StoredField field, const QString& owner)
{
    QByteArray b = encodeText(text.left(width), field, owner); // one byte per character
    b.append(QByteArray(width - b.size(), ' '));
    m_bytes.append(b);
}

void RecordWriter::putVarText(const QString& text, StoredField field, const QString& owner)
{
    const QByteArray b = encodeText(text, field, owner).left(0xFFFF);
    char len[2];
    qToLittleEndian<quint16>(quint16(b.size()), len);
    m_bytes.append(len, 2);
    m_bytes.append(b);
}

QByteArray RecordReader::take(int n)
{
    QByteArray out = m_data.mid(m_pos, n);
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
    if (len > available) {
        m_overrun = true;
        QString text = cp1252::decode(m_data.mid(m_pos, available));
        m_pos += len;
        return text;
    }
    QString text = cp1252::decode(m_data.mid(m_pos, len));
    m_pos += len;
    return text;
}

namespace slotfile {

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

void forEach(const QByteArray& file, const std::function<bool(int, QByteArrayView)>& slot, int slotSize)
{
    int index = 0;
    for (qsizetype at = 0; at < file.size(); at += slotSize)
        if (!slot(index++, QByteArrayView(file).sliced(at, qMin<qsizetype>(slotSize, file.size() - at))))
            return;
}

} // namespace slotfile

bool writeFileAtomically(const QString& path, const QByteArray& bytes, SaveError* error)
{
    makePath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = SaveError::notWritable(path, f.errorString());
        return false;
    }
    return true;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    // Opening a FIFO for reading would wait for a writer: look before opening.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.read(maxBytes);
}

QByteArray readFileBytes(const QString& path, qint64 maxBytes)
{
    return readRegularFile(path, maxBytes).value_or(QByteArray());
}

} // namespace kelvaro
