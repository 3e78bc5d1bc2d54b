// Reading the activity log back, on generated logs of 10 users over three years.
//   bench_audit    prints: one user's year through the audit reader against reading the same files
//                  whole (warm cache); listing a user's days against a bare listing of data/; the
//                  time to the first rows of a 10 MB day; the peak memory of reading every log.
#include "storage/ActivityLog.h"
#include "storage/StationFolder.h"
#include "users/Audit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <limits>

using namespace kelvaro;

namespace {
constexpr int kUsers = 10;
constexpr int kDays = 3 * 365;
constexpr int kLinesPerDay = 60;
const QDate kFirst(2005, 1, 1);

QString user(int u)
{
    return QStringLiteral("dj%1").arg(u);
}

void makeLogs(const StationFolder& station)
{
    QDir().mkpath(station.dataDir());
    QByteArray day;
    for (int l = 0; l < kLinesPerDay; ++l)
        day += "USER    ,Musica," + QByteArray::number(10 + l / 60) + ":" + QByteArray::number(10 + l % 50) +
               ":00, Artist " + QByteArray::number(l) + " - Song title\r\n";
    for (int u = 0; u < kUsers; ++u) {
        QByteArray mine = day;
        mine.replace("USER    ", logtext::paddedUser(user(u)).toLatin1());
        for (int d = 0; d < kDays; ++d) {
            QFile f(station.activityLogFile(user(u), kFirst.addDays(d)));
            if (f.open(QIODevice::WriteOnly))
                f.write(mine);
        }
    }
}

// The best of five runs: the machine's other work adds to a run, never takes from it.
qint64 timed(const std::function<void()>& run)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, t.nsecsElapsed());
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const StationFolder station(dir.path());
    makeLogs(station);
    const QDate from = kFirst.addDays(365), to = kFirst.addDays(2 * 365 - 1);

    qint64 rows = 0, bytes = 0;
    const auto auditYear = [&] {
        audit::read(station, {user(3), from, to}, [&](const audit::LogFile&, const audit::Line&) {
            ++rows;
            return true;
        });
    };
    const auto readYear = [&] {
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            QFile f(station.activityLogFile(user(3), d));
            if (f.open(QIODevice::ReadOnly))
                bytes += f.readAll().size();
        }
    };
    // As the viewer and kelvaroctl audit see them: every row's fields decoded.
    qsizetype chars = 0;
    const auto auditYearDecoded = [&] {
        audit::read(station, {user(3), from, to}, [&](const audit::LogFile&, const audit::Line& l) {
            const AuditRow row = l.row();
            chars += row.module().size() + row.time().size() + row.action().size();
            return true;
        });
    };
    auditYear(); // warm the cache
    readYear();
    const qint64 audited = timed(auditYear), decoded = timed(auditYearDecoded), read = timed(readYear);
    out << "audit of one user's year: " << rows / 6 << " rows, " << double(audited) / double(read)
        << "x reading the files whole, every row decoded " << double(decoded) / double(read)
        << "x (target < 2x; " << audited / 1000 << " us and " << decoded / 1000 << " us against "
        << read / 1000 << " us)\n";

    qsizetype days = 0, names = 0;
    const qint64 listed = timed([&] { days = audit::days(station, user(3)).size(); });
    const qint64 bare = timed([&] { names = QDir(station.dataDir()).entryList(QDir::Files).size(); });
    out << "listing a user's days: " << days << " of " << names << " files, " << double(listed) / double(bare)
        << "x a bare listing of data/ (target < 1.5x; " << listed / 1000 << " us against " << bare / 1000
        << " us)\n";

    // A 10 MB day: its first rows, read off the asking thread.
    {
        QFile f(station.activityLogFile(QStringLiteral("big"), kFirst));
        f.open(QIODevice::WriteOnly);
        const QByteArray line = "big     ,Musica,10:00:00, A long day of songs and more songs\r\n";
        for (qint64 n = 0; n < 10 * 1024 * 1024; n += line.size())
            f.write(line);
    }
    AuditDayReader reader;
    QElapsedTimer first;
    qint64 firstMs = -1;
    QObject::connect(&reader, &AuditDayReader::rows, &app, [&](const QList<AuditRow>&) {
        if (firstMs < 0)
            firstMs = first.elapsed();
    });
    QObject::connect(&reader, &AuditDayReader::finished, &app, [] { QCoreApplication::exit(0); });
    first.start();
    reader.read(station, QStringLiteral("big"), kFirst);
    QCoreApplication::exec();
    out << "first rows of a 10 MB day after " << firstMs << " ms (target < 100 ms)\n";

    qint64 all = 0;
    audit::read(station, {}, [&](const audit::LogFile&, const audit::Line&) {
        ++all;
        return true;
    });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out << "audit of every log (" << all << " rows): peak memory " << usage.ru_maxrss / 1024
        << " MB (target < 64 MB)\n";
    return 0;
}
