/*
 * Escapes control bytes on their way to a stdio stream. writeData runs each chunk through escape,
 * adds the line prefix after each line break, then writes to the wrapped QFile and flushes at
 * once. A 0xC2 byte is held in m_pending until its follower shows whether the pair is a C1
 * control, so a pair split across two writes is still caught. The destructor writes out a lead
 * byte still held when the device goes.
 */
#include "PrintableOutput.h"

namespace kelvaro::cli {

namespace {
void escapeByte(QByteArray& out, unsigned char b)
{
    // Each byte becomes four characters, high nibble first: 0x07 gives "\x07".
    static const char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 0xf];
}
} // namespace

PrintableOutput::PrintableOutput(FILE* target)
{
    m_file.open(target, QIODevice::WriteOnly | QIODevice::Unbuffered);
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

PrintableOutput::~PrintableOutput()
{
    if (m_pending)
        m_file.write("\xc2", 1);
}

QByteArray PrintableOutput::escape(QByteArrayView bytes, bool& pending)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (pending) {
            pending = false;
            // In UTF-8, C2 followed by 80..9F is a C1 control. Only the follower is escaped and
            // the held C2 is dropped, so C2 9B becomes "\x9b".
            if (b >= 0x80 && b < 0xa0) { // U+0080 … U+009F
                escapeByte(out, b);
                continue;
            }
            // For any other follower the held lead byte is written after all, and the follower is
            // then judged on its own below; another C2 is held again.
            out += '\xc2';
        }
        if (b == 0xc2) {
            pending = true;
        } else if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7f) {
            escapeByte(out, b);
        } else {
            out += c;
        }
    }
    return out;
}

qint64 PrintableOutput::writeData(const char* data, qint64 size)
{
    QByteArray out = escape(QByteArrayView(data, size), m_pending);
    // Line starts are tracked across calls through m_lineStart, so a line begun in an earlier
    // write still gets its prefix only once.
    if (!m_prefix.isEmpty() && !out.isEmpty()) {
        QByteArray prefixed;
        for (const char c : std::as_const(out)) {
            if (m_lineStart)
                prefixed += m_prefix;
            prefixed += c;
            m_lineStart = c == '\n';
        }
        out = prefixed;
    }
    // A short write reports -1 to QIODevice. Otherwise the whole input size counts as written,
    // even though out may be longer.
    if (m_file.write(out) != out.size())
        return -1;
    m_file.flush();
    return size;
}

} // namespace kelvaro::cli
