// MP3 inspection of a 10 MB file without a sync pair against reading the file once.
#include "library/Mp3Reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace kelvaro;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nosync.mp3"));
    {
        QByteArray b(10 * 1024 * 1024, '\0');
        // Many 0xFF bytes, none followed by 0xF3..0xFB: every byte below 0xF0 otherwise.
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = i % 97 == 0 ? char(0xFF) : char((i * 7) % 0xF0);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(b);
    }
    qint64 inspect = 0, read = 0;
    // The inspection and the plain read take turns in each round, so both find the file equally
    // cached after the first.
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        cls_IdTag tag;
        tag.setMp3File(path);
        const qint64 a = t.nsecsElapsed();
        // A file without sync must give the header "0". Any other answer ends the run with status
        // 1 before anything is printed.
        if (tag.Header() != QLatin1String("0"))
            return 1;

        t.restart();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        qint64 total = 0;
        // The baseline reads the whole file once in 256 KB chunks.
        while (!f.atEnd())
            total += f.read(256 * 1024).size();
        const qint64 b = t.nsecsElapsed();
        // Round 0 takes the first time, and later rounds keep the smaller, so one slow round does
        // not count.
        inspect = round ? qMin(inspect, a) : a;
        read = round ? qMin(read, b) : b;
    }
    // For example, 6000 us of inspection against 3000 us of reading gives a ratio of 2.00, within
    // the 3.00 target.
    QTextStream(stdout) << "MP3 inspection of 10 MB without sync: " << inspect / 1000 << " us; reading once "
                        << read / 1000 << " us; ratio "
                        << QString::number(double(inspect) / double(read), 'f', 2) << " (target <= 3.00)\n";
    return 0;
}
