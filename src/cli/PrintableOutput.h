#pragma once
// kelvaroctl's standard output and error as the terminal gets them: every control character but
// the line break and the tab (C0, DEL, and the C1 controls as UTF-8 encodes them) is written as
// an escape "\xNN", so that a tag, a file name or a damaged record can never move the cursor,
// retitle the window or hide a line of a listing. Main thread.

#include <QFile>
#include <QIODevice>

#include <cstdio>

namespace kelvaro::cli {

class PrintableOutput : public QIODevice
{
public:
    explicit PrintableOutput(FILE* target);
    ~PrintableOutput() override;

    // The escaped form of bytes (UTF-8); pending keeps a lead byte split from its follower
    // between two calls.
    static QByteArray escape(QByteArrayView bytes, bool& pending);

    // Written before every line from now on (the journal's "<4>" priority), nothing by default.
    void setLinePrefix(const QByteArray& prefix) { m_prefix = prefix; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QFile m_file;
    bool m_pending = false; // a 0xC2 byte waits for the next to tell whether it starts a C1 control
    QByteArray m_prefix;
    bool m_lineStart = true;
};

} // namespace kelvaro::cli
