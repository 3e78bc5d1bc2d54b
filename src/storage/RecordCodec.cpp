#include "RecordCodec.h"

#include "Cp1252.h"
#include "PathResolver.h"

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

QString unrepresentableText(const QString& text, const QString& field)
{
    if (cp1252::representable(text))
        return {};
    QString missing;
    for (QChar c : text)
        if (!cp1252::representable(QStringView(&c, 1)) && !missing.contains(c))
            missing += c;
    return QStringLiteral("The %1 \"%2\" cannot be saved: the station's files (Windows-1252) cannot hold "
                          "the characters \"%3\".")
        .arg(field.isEmpty() ? QStringLiteral("text") : field, text, missing);
}

bool RecordWriter::stored(QString* error) const
{
    if (m_error.isEmpty())
        return true;
    if (error)
        *error = m_error;
    return false;
}

QByteArray RecordWriter::encodeText(const QString& text, const QString& field)
{
    if (m_error.isEmpty())
        m_error = unrepresentableText(text, field);
    return cp1252::encode(text);
}

void RecordWriter::putFixedText(const QString& text, int width, const QString& field)
{
    QByteArray b = encodeText(text.left(width), field); // one byte per character
    b.append(QByteArray(width - b.size(), ' '));
    m_bytes.append(b);
}

void RecordWriter::putVarText(const QString& text, const QString& field)
{
    const QByteArray b = encodeText(text, field).left(0xFFFF);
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

QList<QByteArray> split(const QByteArray& file, int slotSize)
{
    QList<QByteArray> out;
    for (qsizetype at = 0; at < file.size(); at += slotSize)
        out.append(file.mid(at, slotSize));
    return out;
}

bool join(const QList<QByteArray>& records, QByteArray& out, QString* error, int slotSize)
{
    out.clear();
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray& r = records[i];
        if (r.size() > slotSize) {
            if (error)
                *error = QStringLiteral("record %1 needs %2 bytes, more than its %3-byte slot")
                             .arg(i + 1)
                             .arg(r.size())
                             .arg(slotSize);
            out.clear();
            return false;
        }
        out.append(r);
        out.append(QByteArray(slotSize - r.size(), '\0'));
    }
    return true;
}

} // namespace slotfile

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    makePath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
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
