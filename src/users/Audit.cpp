#include "Audit.h"

#include "base/Cp1252.h"
#include "storage/ActivityLog.h"
#include "storage/AuditLog.h"
#include "storage/LibraryDb.h"
#include "users/UserStore.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
            decodeShown(part, out);
            out += part.size();
        }
        r.m_timeAt = module.size();
        r.m_actionAt = module.size() + time.size();
        return r;
    }

    static void decodeShown(QByteArrayView bytes, QChar* out)
    {
        cp1252::decodeInto(bytes, out);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (out[i].unicode() < 0x20 || out[i].unicode() == 0x7f)
                out[i] = QLatin1Char(' ');
    }

    static QString decoded(QByteArrayView bytes)
    {
        QString s(bytes.size(), Qt::Uninitialized);
        decodeShown(bytes, s.data());
        return s;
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

// The shown fields of a line of the user's; nothing for another user's line.
std::optional<Line> lineOf(QByteArrayView line, const std::optional<QByteArray>& id)
{
    if (!id)
        return std::nullopt;
    const std::array<QByteArrayView, 4> f = fieldsOf(line);
    if (trimmed(f[0]) != QByteArrayView(*id))
        return std::nullopt;
    return Line{shown(trimmed(f[1])), shown(f[2]), shown(trimmed(f[3]))};
}

// An open file, closed when it goes.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads days of the log one after another with one buffer.
class DayReader
{
public:
    DayReader() : m_piece(kPiece, Qt::Uninitialized) {}

    // Each line of the user's in the file at path (the file system's bytes) to line, which returns
    // false to stop; false when the file cannot be opened or is not a regular file.
    template <class Take>
    bool read(const char* path, const std::optional<QByteArray>& id, Take&& line,
              const std::atomic_bool* cancelled, const std::function<void(int)>& passedOver = {})
    {
        // Not blocking: a fifo named like a log must not hold the reader up before it is refused.
        const Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat st
        {
        };
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        m_carried.resize(0);
        bool overlong = false; // the carried line ran past kMaxLineBytes: the rest is skipped
        // One whole line, cut to kMaxLineBytes; false when line asked to stop. A line of a user's
        // file that is not that user's was damaged (the file holds its user's lines only).
        int number = 0;
        const auto take = [&](QByteArrayView text) {
            ++number;
            if (text.endsWith('\r'))
                text.chop(1);
            const std::optional<Line> l = lineOf(text, id);
            if (!l && passedOver && !text.isEmpty())
                passedOver(number);
            return !l || line(*l);
        };
        for (;;) {
            if (cancelled && cancelled->load(std::memory_order_relaxed))
                return true;
            const ssize_t got = ::read(fd.get(), m_piece.data(), kPiece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            const QByteArrayView bytes(m_piece.constData(), got);
            qsizetype start = 0;
            while (start < bytes.size()) {
                const qsizetype nl = bytes.indexOf('\n', start);
                const qsizetype end = nl < 0 ? bytes.size() : nl;
                const QByteArrayView part = bytes.sliced(start, end - start);
                if (nl < 0 || !m_carried.isEmpty() || overlong) {
                    // m_carried holds the start of a line the last piece ended in
                    if (!overlong) {
                        const qsizetype room = kMaxLineBytes - m_carried.size();
                        m_carried.append(part.first(std::min(part.size(), room)));
                        overlong = part.size() > room;
                    }
                    if (nl < 0)
                        break;
                    const bool go = take(m_carried);
                    m_carried.resize(0);
                    overlong = false;
                    if (!go)
                        return true;
                } else if (!take(part.first(std::min(part.size(), kMaxLineBytes)))) {
                    return true;
                }
                start = nl + 1;
            }
            if (got < kPiece) // a short read of a regular file is its end
                break;
        }
        if (!m_carried.isEmpty())
            take(m_carried);
        return true;
    }

private:
    QByteArray m_piece;
    QByteArray m_carried;
};

// One user's days from and to are looked for by name rather than among every user's files.
bool lookedForByName(const std::optional<QString>& id, const FileFilter& filter)
{
    constexpr qint64 kMostDaysLookedFor = 4000;
    return id && !id->isEmpty() && filter.from.isValid() && filter.to.isValid() &&
           filter.from.daysTo(filter.to) < kMostDaysLookedFor && !id->contains(QLatin1Char('/')) &&
           !id->contains(QLatin1Char('\\')) && !id->contains(QChar(0));
}
} // namespace

std::optional<QStringList> userIds(const StationFolder& station, const StationConfig& config, QString* error)
{
    LibraryDb db(station, config);
    if (!db.open(error))
        return std::nullopt;
    const auto rows = UserStore(db).selectAllUsers(error);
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
    if (lookedForByName(id, filter)) {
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

QString Line::module() const
{
    return AuditRowText::decoded(moduleBytes);
}

QString Line::time() const
{
    return AuditRowText::decoded(timeBytes);
}

QString Line::action() const
{
    return AuditRowText::decoded(actionBytes);
}

AuditRow Line::row() const
{
    return AuditRowText::decoded(moduleBytes, timeBytes, actionBytes);
}

std::optional<AuditRow> rowOf(QByteArrayView line, const QString& userId)
{
    const std::optional<Line> l = lineOf(line, idBytes(userId));
    return l ? std::optional(l->row()) : std::nullopt;
}

bool readDay(const QString& path, const QString& userId, const LineFn& line,
             const std::atomic_bool* cancelled)
{
    DayReader reader;
    return reader.read(QFile::encodeName(path).constData(), idBytes(userId), line, cancelled);
}

void read(const StationFolder& station, const FileFilter& filter,
          const std::function<bool(const LogFile&, const Line&)>& line,
          const std::function<void(const LogFile&, int)>& passedOver)
{
    DayReader reader;
    LogFile file;
    bool go = true;
    const auto untilStopped = [&](const Line& l) { return go = line(file, l); };
    const std::optional<QString> id = filter.user ? std::optional(filter.user->trimmed()) : std::nullopt;
    if (lookedForByName(id, filter) && filter.from.year() >= 1000 && filter.to.year() <= 9999) {
        // Each day's file is opened as named: one that is not there fails to open, which is all the
        // looking up it takes. The names differ in the date only, written over the last day's.
        const std::optional<QByteArray> idInLog = idBytes(*id);
        file = {*id, filter.from, station.activityLogFile(*id, filter.from)};
        QByteArray path = QFile::encodeName(file.path);
        constexpr qsizetype kDateFromEnd = 10 + 4;       // dd-mm-yyyy, ".bck"
        constexpr int kAt[8] = {0, 1, 3, 4, 6, 7, 8, 9}; // where the date's digits stand
        for (QDate d = filter.from; go && d <= filter.to; d = d.addDays(1)) {
            const int digits[8] = {d.day() / 10,    d.day() % 10,        d.month() / 10,     d.month() % 10,
                                   d.year() / 1000, d.year() / 100 % 10, d.year() / 10 % 10, d.year() % 10};
            char* name = path.data() + path.size() - kDateFromEnd;
            QChar* shownName = file.path.data() + file.path.size() - kDateFromEnd;
            for (int k = 0; k < 8; ++k) {
                name[kAt[k]] = char('0' + digits[k]);
                shownName[kAt[k]] = QLatin1Char(char('0' + digits[k]));
            }
            file.date = d;
            reader.read(path.constData(), idInLog, untilStopped, nullptr,
                        passedOver ? [&](int n) { passedOver(file, n); } : std::function<void(int)>());
        }
        return;
    }
    for (const LogFile& f : files(station, filter)) {
        file = f;
        reader.read(QFile::encodeName(f.path).constData(), idBytes(f.user), untilStopped, nullptr,
                    passedOver ? [&](int n) { passedOver(file, n); } : std::function<void(int)>());
        if (!go)
            return;
    }
}

void readInOrder(const StationFolder& station, const FileFilter& filter,
                 const std::function<bool(const UserLine&)>& line,
                 const std::function<void(const LogFile&, int line)>& passedOver)
{
    // One day at a time: its lines of every user, put in the order of their moments.
    QList<UserLine> day;
    bool go = true;
    const auto flush = [&] {
        // A line without a readable time takes the moment of the line before it in its file.
        std::stable_sort(day.begin(), day.end(), [](const UserLine& a, const UserLine& b) {
            return a.moment.value_or(0) < b.moment.value_or(0);
        });
        for (const UserLine& l : day)
            if (go && !(go = line(l)))
                break;
        day.clear();
    };
    std::optional<qint64> carried;
    QString lastUser;
    read(
        station, filter,
        [&](const LogFile& f, const Line& l) {
            if (!day.isEmpty() && day.last().date != f.date)
                flush();
            if (!go)
                return false;
            if (f.user != lastUser || day.isEmpty())
                carried.reset();
            lastUser = f.user;
            const AuditRow row = l.row();
            std::optional<qint64> moment = AuditLog::moment(f.date, row.time());
            if (!moment)
                moment = carried ? carried : AuditLog::moment(f.date, u"00:00");
            carried = moment;
            day.append(UserLine{f.user, f.date, moment, row});
            return true;
        },
        passedOver);
    if (go)
        flush();
}

QStringList usersWithLogs(const StationFolder& station)
{
    QStringList users;
    for (const LogFile& f : files(station))
        if (!users.contains(f.user))
            users.append(f.user);
    users.sort(Qt::CaseInsensitive);
    return users;
}

QList<QDate> allDays(const StationFolder& station)
{
    QList<QDate> out;
    for (const LogFile& f : files(station))
        if (out.isEmpty() || out.last() != f.date)
            out.append(f.date);
    std::sort(out.begin(), out.end(), std::greater<QDate>());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

namespace {
struct Shown
{
    const char* stored;
    const char* es;
    const char* en;
};

// The modules as stored, and as shown.
constexpr Shown kModules[] = {
    {"Login", "Login", "Login"},
    {"Usuarios", "Usuarios", "Users"},
    {"Biblioteca", "Biblioteca", "Library"},
    {"Generos", "Generos", "Genres"},
    {"Servidores", "Servidores", "Servers"},
    {"Opciones", "Opciones", "Options"},
    {"Programacion", "Programacion", "Programming"},
    {"Pautas Comerciales", "Pautas Comerciales", "Commercial schedules"},
    {"Aire1-Comerciales[Automatico]", "Aire1-Comerciales[Automatico]", "Air1-Commercials[Automatic]"},
    {"Aire2-Musica", "Aire2-Musica", "Air2-Music"},
    {"Aire2-Musica[Automatico]", "Aire2-Musica[Automatico]", "Air2-Music[Automatic]"},
};

// The audit trail's events: %key stands for a value; values the text does not name follow it.
constexpr Shown kEvents[] = {
    {"login.failed", "Entrada fallida: Id «%id», terminal %terminal",
     "Failed login: id \"%id\", terminal %terminal"},
    {"user.add", "Usuario creado: %id (%cargo)", "User created: %id (%cargo)"},
    {"user.remove", "Usuario borrado: %id (%cargo; permisos %rights)",
     "User removed: %id (%cargo; permissions %rights)"},
    {"user.rights", "Permisos de %id: %before → %after", "Permissions of %id: %before → %after"},
    {"user.cargo", "Cargo de %id: «%before» → «%after»", "Position of %id: \"%before\" → \"%after\""},
    {"user.password", "Clave de %id puesta por un administrador", "Password of %id set by an administrator"},
    {"token.add", "Clave de la API creada: %name (%flags)", "API token created: %name (%flags)"},
    {"token.revoke", "Clave de la API revocada: %name", "API token revoked: %name"},
    {"user.password.own", "Cambió su propia clave", "Changed their own password"},
    {"user.password.first", "Eligió su clave en la primera entrada",
     "Chose their password at the first login"},
    {"genre.add", "Género creado: %name (%code, servidor %server, tipo %type)",
     "Genre created: %name (%code, server %server, type %type)"},
    {"genre.set", "Género %code cambiado (servidor %server)", "Genre %code changed (server %server)"},
    {"genre.remove", "Género borrado: %name (%code, servidor %server)",
     "Genre removed: %name (%code, server %server)"},
    {"audio.remove", "Audio quitado de la biblioteca: %audio (%id)",
     "Audio removed from the library: %audio (%id)"},
    {"audio.set", "Audio %id cambiado", "Audio %id changed"},
    {"audio.cover", "Carátula de %id: %after", "Cover of %id: %after"},
    {"audio.cover.remove", "Carátula de %id quitada", "Cover of %id removed"},
    {"audio.import", "Importados %count audios en %genre (servidor %server)",
     "%count audios imported into %genre (server %server)"},
    {"server.add", "Servidor creado: %name (%code, %path)", "Server added: %name (%code, %path)"},
    {"server.set", "Servidor %code: %field «%before» → «%after»",
     "Server %code: %field \"%before\" → \"%after\""},
    {"server.remove", "Servidor borrado: %name (%code, %path)", "Server removed: %name (%code, %path)"},
    {"server.main", "Servidor principal: %before → %after", "Main server: %before → %after"},
    {"option.set", "Opción %key: %before → %after", "Option %key: %before → %after"},
    {"programme.save", "%what guardado: %name", "%what saved: %name"},
    {"programme.remove", "%what borrado: %name", "%what removed: %name"},
};

// The activity log's fixed lines, as either language wrote them: the start of the details, and
// what it is shown as.
constexpr Shown kFixed[] = {
    {"entro al sistema", "entro al sistema", "logged in"},
    {"has login", "entro al sistema", "logged in"},
    {"salio del sistema", "salio del sistema", "logged out"},
    {"has log out", "salio del sistema", "logged out"},
    {"Nuevo Genero creado: ", "Nuevo Genero creado: ", "New genre created: "},
    {"Pauta modificada: ", "Pauta modificada: ", "Schedule changed: "},
    {"Pauta ejecutada: ", "Pauta ejecutada: ", "Commercial aired: "},
    {"Pauta NO ejecutada, no se pudo abrir el archivo: ", "Pauta NO ejecutada, no se pudo abrir el archivo: ",
     "Commercial NOT aired, its file could not be played: "},
    {"Commercial NOT aired, its file could not be played: ",
     "Pauta NO ejecutada, no se pudo abrir el archivo: ",
     "Commercial NOT aired, its file could not be played: "},
    {"Bloque NO ejecutado, su hora paso hace demasiado: ",
     "Bloque NO ejecutado, su hora paso hace demasiado: ", "Block NOT aired, its time passed too long ago: "},
    {"Block NOT aired, its time passed too long ago: ", "Bloque NO ejecutado, su hora paso hace demasiado: ",
     "Block NOT aired, its time passed too long ago: "},
    {"dead air: ", "silencio al aire: ", "dead air: "},
};

// Values that are words of the program's own (what a programme save was), as shown.
constexpr Shown kWords[] = {
    {"formats", "Formatos", "Formats"},
    {"weekly", "Programa semanal", "Weekly programme"},
    {"blocks", "Bloques horarios", "Hour blocks"},
};

// The fields an event names with their before and after, as shown.
constexpr Shown kFields[] = {
    {"title", "título", "title"},
    {"artist", "artista", "artist"},
    {"album", "álbum", "album"},
    {"intro", "intro", "intro"},
    {"outro", "outro", "outro"},
    {"playover", "pisador", "play-over"},
    {"name", "nombre", "name"},
    {"type", "tipo", "type"},
    {"description", "descripción", "description"},
    {"code", "código", "code"},
};

QString pick(const Shown& s, const Texts& t)
{
    return QString::fromUtf8(t.english() ? s.en : s.es);
}

QString shownFrom(const Shown* table, size_t count, const QString& stored, const Texts& t)
{
    for (size_t i = 0; i < count; ++i)
        if (stored == QLatin1String(table[i].stored))
            return pick(table[i], t);
    return stored;
}

QString shownWord(const QString& value, const Texts& t)
{
    return shownFrom(kWords, std::size(kWords), value, t);
}

// The template with each %key replaced by its value in one pass: a value is never read again,
// so what a value says cannot pass for another part of the line.
QString filledIn(const QString& shape, const AuditValues& values, const Texts& t)
{
    QString out;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        if (shape[i] != QLatin1Char('%')) {
            out += shape[i];
            continue;
        }
        const QPair<QString, QString>* best = nullptr;
        for (const auto& kv : values)
            if (QStringView(shape).sliced(i + 1).startsWith(kv.first) &&
                (!best || kv.first.size() > best->first.size()))
                best = &kv;
        if (!best) {
            out += shape[i];
            continue;
        }
        out += shownWord(best->second, t);
        i += best->first.size();
    }
    return out;
}
} // namespace

QString shownModule(QStringView module, const Texts& texts)
{
    for (const Shown& m : kModules)
        if (module == QLatin1String(m.stored))
            return pick(m, texts);
    return module.toString();
}

QString shownAction(QStringView action, const Texts& texts)
{
    if (const std::optional<AuditAction> a = AuditLog::parseAction(action)) {
        const Shown* event = nullptr;
        for (const Shown& e : kEvents)
            if (a->event == QLatin1String(e.stored))
                event = &e;
        QString text = event ? filledIn(pick(*event, texts), a->values, texts) : a->event;
        QStringList rest;
        const QString unixUser = a->value(QStringLiteral("unix"));
        for (const auto& [key, value] : a->values) {
            if (key == QLatin1String("unix") ||
                (event &&
                 QString::fromUtf8(texts.english() ? event->en : event->es).contains(QLatin1Char('%') + key)))
                continue;
            if (key.endsWith(QLatin1String(".after")))
                continue; // shown with its .before
            if (key.endsWith(QLatin1String(".before"))) {
                const QString field = key.chopped(7);
                rest.append(QStringLiteral("%1: «%2» → «%3»")
                                .arg(shownFrom(kFields, std::size(kFields), field, texts), value,
                                     a->value(field + QStringLiteral(".after"))));
                continue;
            }
            rest.append(key + QStringLiteral(": ") + value);
        }
        if (!rest.isEmpty())
            text += QStringLiteral("; ") + rest.join(QStringLiteral("; "));
        if (!unixUser.isEmpty())
            text += QStringLiteral(" [kelvaroctl, Unix: %1]").arg(unixUser);
        return text;
    }
    const QStringView trimmed = action.trimmed();
    for (const Shown& f : kFixed)
        if (trimmed.startsWith(QLatin1String(f.stored)))
            return pick(f, texts) + trimmed.sliced(qstrlen(f.stored)).toString();
    return action.toString();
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
            [&](const audit::Line& l) {
                batch.append(l.row());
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
