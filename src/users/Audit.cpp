#include "Audit.h"

#include "storage/ActivityLog.h"
#include "storage/Cp1252.h"
#include "storage/LibraryDb.h"

#include <QDirIterator>
#include <QFile>
#include <QMetaObject>

#include <algorithm>

namespace kelvaro {

namespace audit {

namespace {
constexpr qint64 kPiece = 64 * 1024;
// A line is cut here for the split: four fields of kMaxFieldChars and their separators fit.
constexpr qsizetype kMaxLineBytes = 4 * kMaxFieldChars + 64;

QString shown(QString field)
{
    for (QChar& c : field)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    if (field.size() > kMaxFieldChars)
        field.truncate(kMaxFieldChars);
    return field;
}
} // namespace

std::optional<QStringList> userIds(const StationFolder& station, const StationConfig& config, QString* error)
{
    LibraryDb db(station, config);
    if (!db.open(error))
        return std::nullopt;
    const auto rows = db.selectAllUsers(error);
    if (!rows)
        return std::nullopt;
    QStringList ids;
    for (const UserRow& r : *rows) {
        QString id = r.Id;
        while (id.endsWith(QLatin1Char(' ')))
            id.chop(1);
        ids.append(id);
    }
    return ids;
}

QList<QDate> days(const StationFolder& station, const QString& userId)
{
    const QString id = userId.trimmed();
    QList<QDate> out;
    QDirIterator it(station.dataDir(), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.size() != id.size() + 15 || !name.startsWith(id))
            continue;
        const auto parsed = StationFolder::readLogFileName(name);
        if (parsed && parsed->user == id)
            out.append(parsed->date);
    }
    std::sort(out.begin(), out.end(), std::greater<QDate>());
    return out;
}

QList<LogFile> files(const StationFolder& station)
{
    QList<LogFile> out;
    QDirIterator it(station.dataDir(), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        if (const auto parsed = StationFolder::readLogFileName(it.fileName()))
            out.append({parsed->user, parsed->date, it.filePath()});
    }
    std::sort(out.begin(), out.end(), [](const LogFile& a, const LogFile& b) {
        return a.date != b.date ? a.date < b.date : a.user < b.user;
    });
    return out;
}

std::optional<AuditRow> rowOf(const QString& line, const QString& userId)
{
    const QStringList f = ActivityLog::splitLine(line);
    if (f[0].trimmed() != userId.trimmed())
        return std::nullopt;
    return AuditRow{shown(f[1].trimmed()), shown(f[2]), shown(f[3].trimmed())};
}

bool readDay(const QString& path, const QString& userId, const std::function<bool(const AuditRow&)>& row,
             const std::atomic_bool* cancelled)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString id = userId.trimmed();
    QByteArray line;       // the current line, up to kMaxLineBytes
    bool overlong = false; // the current line ran past it: the rest is skipped
    QByteArray piece;
    const auto take = [&]() {
        if (line.endsWith('\r'))
            line.chop(1);
        const std::optional<AuditRow> r = rowOf(cp1252::decode(line), id);
        line.clear();
        overlong = false;
        return !r || row(*r);
    };
    for (;;) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return true;
        piece = f.read(kPiece);
        if (piece.isEmpty())
            break;
        qsizetype start = 0;
        while (start < piece.size()) {
            const qsizetype nl = piece.indexOf('\n', start);
            const qsizetype end = nl < 0 ? piece.size() : nl;
            if (!overlong) {
                const qsizetype room = kMaxLineBytes - line.size();
                const qsizetype n = end - start;
                line.append(piece.constData() + start, std::min(n, room));
                overlong = n > room;
            }
            if (nl < 0)
                break;
            if (!take())
                return true;
            start = nl + 1;
        }
    }
    if (!line.isEmpty())
        take();
    return true;
}

} // namespace audit

AuditDayReader::AuditDayReader(QObject* parent) : QObject(parent) {}

AuditDayReader::~AuditDayReader()
{
    stopThread();
}

void AuditDayReader::stopThread()
{
    if (m_cancel)
        m_cancel->store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_busy = false;
}

void AuditDayReader::cancel()
{
    stopThread();
    ++m_serial; // batches already on their way are dropped
}

void AuditDayReader::read(const StationFolder& station, const QString& userId, const QDate& day)
{
    cancel();
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_busy = true;
    const quint64 serial = m_serial;
    const QString path = station.activityLogFile(userId, day);
    const QString id = userId.trimmed();
    auto cancelled = m_cancel;
    // Batches are handed over through this object's queue: once it is gone, nothing arrives.
    m_thread = std::thread([this, path, id, cancelled, serial] {
        QList<AuditRow> batch;
        const auto handOver = [&] {
            QMetaObject::invokeMethod(
                this,
                [this, batch, serial] {
                    if (serial == m_serial)
                        Q_EMIT rows(batch);
                },
                Qt::QueuedConnection);
            batch.clear();
        };
        const bool found = audit::readDay(
            path, id,
            [&](const AuditRow& r) {
                batch.append(r);
                if (batch.size() >= kBatchRows)
                    handOver();
                return !cancelled->load(std::memory_order_relaxed);
            },
            cancelled.get());
        if (!batch.isEmpty())
            handOver();
        if (cancelled->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, found, serial] {
                if (serial != m_serial)
                    return;
                if (m_thread.joinable())
                    m_thread.join();
                m_busy = false;
                Q_EMIT finished(found);
            },
            Qt::QueuedConnection);
    });
}

} // namespace kelvaro
