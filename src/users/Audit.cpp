#include "Audit.h"

#include "storage/ActivityLog.h"
#include "storage/Cp1252.h"
#include "storage/LibraryDb.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <dirent.h>
#include <sys/stat.h>

namespace kelvaro {

// Builds a row's one string: decoded, control characters (NULs of a damaged file) as blanks.
struct AuditRowText
{
    static AuditRow decoded(QByteArrayView module, QByteArrayView time, QByteArrayView action)
    {
        AuditRow r;
        r.m_text = QString(module.size() + time.size() + action.size(), Qt::Uninitialized);
        QChar* out = r.m_text.data();
        for (QByteArrayView part : {module, time, action}) {
            cp1252::decodeInto(part, out);
            out += part.size();
        }
        for (QChar& c : r.m_text)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = QLatin1Char(' ');
        r.m_timeAt = module.size();
        r.m_actionAt = module.size() + time.size();
        return r;
    }
};

AuditRow::AuditRow(QStringView module, QStringView time, QStringView action)
    : m_text(module.toString().append(time).append(action)), m_timeAt(module.size()),
      m_actionAt(module.size() + time.size())
{
}

namespace audit {

namespace {
constexpr qint64 kPiece = 64 * 1024;
// A line is cut here for the split: four fields of kMaxFieldChars and their separators fit.
constexpr qsizetype kMaxLineBytes = 4 * kMaxFieldChars + 64;

// Windows-1252 is one byte a character, so a line is split and trimmed as bytes and only the
// fields shown are decoded. These are the bytes whose characters count as blanks when trimmed.
bool blank(char b)
{
    const auto u = static_cast<unsigned char>(b);
    return u == ' ' || (u >= '\t' && u <= '\r') || u == 0xA0;
}

QByteArrayView trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && blank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && blank(v.back()))
        v.chop(1);
    return v;
}

// A field as shown: at most kMaxFieldChars.
QByteArrayView shown(QByteArrayView field)
{
    return field.first(std::min<qsizetype>(field.size(), kMaxFieldChars));
}

// The four fields of a log line: commas separate, leading blanks of a field are skipped, a field
// starting with a double quote runs to the closing quote, the fourth takes the rest.
std::array<QByteArrayView, 4> fieldsOf(QByteArrayView line)
{
    std::array<QByteArrayView, 4> f;
    const qsizetype n = line.size();
    qsizetype i = 0;
    for (int k = 0; k < 3; ++k) {
        while (i < n && line[i] == ' ')
            ++i;
        if (i >= n)
            return f;
        if (line[i] == '"') {
            const qsizetype close = line.indexOf('"', i + 1);
            f[k] = close < 0 ? line.sliced(i + 1) : line.sliced(i + 1, close - i - 1);
            if (close < 0)
                return f;
            const qsizetype comma = line.indexOf(',', close + 1);
            if (comma < 0)
                return f;
            i = comma + 1;
        } else {
            const qsizetype comma = line.indexOf(',', i);
            f[k] = comma < 0 ? line.sliced(i) : line.sliced(i, comma - i);
            if (comma < 0)
                return f;
            i = comma + 1;
        }
    }
    while (i < n && line[i] == ' ')
        ++i;
    QByteArrayView last = line.sliced(i);
    if (last.startsWith('"')) {
        const qsizetype close = last.indexOf('"', 1);
        last = close < 0 ? last.sliced(1) : last.sliced(1, close - 1);
    }
    f[3] = last;
    return f;
}

// The id as the log's bytes; nothing when the code page cannot hold it (no line can name it).
std::optional<QByteArray> idBytes(const QString& userId)
{
    const QString id = userId.trimmed();
    if (!cp1252::representable(id))
        return std::nullopt;
    return cp1252::encode(id);
}

std::optional<AuditRow> rowOfLine(QByteArrayView line, const std::optional<QByteArray>& id)
{
    const std::array<QByteArrayView, 4> f = fieldsOf(line);
    if (!id || trimmed(f[0]) != QByteArrayView(*id))
        return std::nullopt;
    return AuditRowText::decoded(shown(trimmed(f[1])), shown(f[2]), shown(trimmed(f[3])));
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

namespace {
// Each regular file of data/ (or link to one) whose name has the form of a log file's, with the
// name's user part as bytes: the folder is read as it stands, nothing sorted, no name decoded.
template <class Found> void forEachLogName(const StationFolder& station, Found&& found)
{
    DIR* dir = opendir(QFile::encodeName(station.dataDir()).constData());
    if (!dir)
        return;
    constexpr qsizetype kTail = 1 + 10 + 4; // "&", dd-mm-yyyy, ".bck"
    while (const dirent* e = readdir(dir)) {
        const QByteArrayView name(e->d_name);
        if (name.size() <= kTail || name[name.size() - kTail] != '&' || !name.endsWith(".bck"))
            continue;
        if (e->d_type != DT_REG) {
            struct stat st
            {
            };
            if ((e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) ||
                fstatat(dirfd(dir), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        found(name, name.first(name.size() - kTail));
    }
    closedir(dir);
}
} // namespace

QList<QDate> days(const StationFolder& station, const QString& userId)
{
    const QString id = userId.trimmed();
    const QByteArray idName = QFile::encodeName(id);
    QList<QDate> out;
    forEachLogName(station, [&](QByteArrayView name, QByteArrayView user) {
        if (user != QByteArrayView(idName))
            return;
        const auto parsed = StationFolder::readLogFileName(QFile::decodeName(name.toByteArray()));
        if (parsed && parsed->user == id)
            out.append(parsed->date);
    });
    std::sort(out.begin(), out.end(), std::greater<QDate>());
    return out;
}

QList<LogFile> files(const StationFolder& station, const FileFilter& filter)
{
    const std::optional<QString> id = filter.user ? std::optional(filter.user->trimmed()) : std::nullopt;
    QList<LogFile> out;
    // One user's few days: their files are looked for by name, not found among every user's.
    constexpr qint64 kMostDaysLookedFor = 4000;
    if (id && !id->isEmpty() && filter.from.isValid() && filter.to.isValid() &&
        filter.from.daysTo(filter.to) < kMostDaysLookedFor && !id->contains(QLatin1Char('/')) &&
        !id->contains(QLatin1Char('\\')) && !id->contains(QChar(0))) {
        for (QDate d = filter.from; d <= filter.to; d = d.addDays(1)) {
            QString path = station.activityLogFile(*id, d);
            struct stat st
            {
            };
            if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
                out.append({*id, d, std::move(path)});
        }
        return out;
    }
    const QByteArray idName = id ? QFile::encodeName(*id) : QByteArray();
    const QString dir = station.dataDir() + QLatin1Char('/');
    forEachLogName(station, [&](QByteArrayView name, QByteArrayView user) {
        if (id && user != QByteArrayView(idName))
            return;
        const QString fileName = QFile::decodeName(name.toByteArray());
        const auto parsed = StationFolder::readLogFileName(fileName);
        if (!parsed || (id && parsed->user != *id) || (filter.from.isValid() && parsed->date < filter.from) ||
            (filter.to.isValid() && parsed->date > filter.to))
            return;
        out.append({parsed->user, parsed->date, dir + fileName});
    });
    std::sort(out.begin(), out.end(), [](const LogFile& a, const LogFile& b) {
        return a.date != b.date ? a.date < b.date : a.user < b.user;
    });
    return out;
}

std::optional<AuditRow> rowOf(QByteArrayView line, const QString& userId)
{
    return rowOfLine(line, idBytes(userId));
}

bool readDay(const QString& path, const QString& userId, const std::function<bool(const AuditRow&)>& row,
             const std::atomic_bool* cancelled)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const std::optional<QByteArray> id = idBytes(userId);
    QByteArray carried;    // the start of a line the last piece ended in, up to kMaxLineBytes
    bool overlong = false; // the carried line ran past it: the rest is skipped
    QByteArray piece(kPiece, Qt::Uninitialized);
    // One whole line, cut to kMaxLineBytes; false when row asked to stop.
    const auto take = [&](QByteArrayView line) {
        if (line.endsWith('\r'))
            line.chop(1);
        const std::optional<AuditRow> r = rowOfLine(line, id);
        return !r || row(*r);
    };
    for (;;) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return true;
        const qint64 got = f.read(piece.data(), kPiece);
        if (got <= 0)
            break;
        const QByteArrayView bytes(piece.constData(), got);
        qsizetype start = 0;
        while (start < bytes.size()) {
            const qsizetype nl = bytes.indexOf('\n', start);
            const qsizetype end = nl < 0 ? bytes.size() : nl;
            const QByteArrayView part = bytes.sliced(start, end - start);
            if (nl < 0 || !carried.isEmpty() || overlong) {
                if (!overlong) {
                    const qsizetype room = kMaxLineBytes - carried.size();
                    carried.append(part.first(std::min(part.size(), room)));
                    overlong = part.size() > room;
                }
                if (nl < 0)
                    break;
                const bool go = take(carried);
                carried.clear();
                overlong = false;
                if (!go)
                    return true;
            } else if (!take(part.first(std::min(part.size(), kMaxLineBytes)))) {
                return true;
            }
            start = nl + 1;
        }
    }
    if (!carried.isEmpty())
        take(carried);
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
