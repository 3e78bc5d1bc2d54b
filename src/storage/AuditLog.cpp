/*
 * Turns audit events into activity-log lines and reads their details back. actionText writes
 * "event {json}" with every key and value escaped by jsonString, and line adds the Unix user and
 * joins the fields through logtext::line. write files the line with ActivityLog under the actor's
 * trimmed id, or under kCommandLineId when that id is blank. parseAction accepts only the shape
 * actionText writes, and moment turns a line's time field and its file's day into seconds since
 * the epoch.
 */
#include "AuditLog.h"

#include "ActivityLog.h"

#include "base/Cp1252.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace kelvaro {

namespace {
// A JSON string of text: quotes, backslashes, control characters and characters the code page
// cannot hold escaped.
QString jsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Quotes and backslashes get a backslash in front of them; parseAction's default case
        // turns them back into the character itself.
        if (u == u'"' || u == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) ||
                   !cp1252::representable(QStringView(&c, 1))) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Accepts a non-empty run of ASCII letters, digits, dots and hyphens. "user.add" passes, while
// "user add" and letters with accents fail, because isLetterOrNumber alone would also admit
// non-ASCII letters.
bool eventName(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            return false;
    return true;
}
} // namespace

QString AuditAction::value(const QString& key) const
{
    // The first pair with a matching key wins. A missing key gives an empty text, which cannot be
    // told apart from a value that is empty.
    for (const auto& kv : values)
        if (kv.first == key)
            return kv.second;
    return {};
}

AuditLog::AuditLog(const StationFolder& station) : m_station(station) {}

QString AuditLog::timeText(const QDateTime& now)
{
    return logtext::timeWithOffset(now);
}

QString AuditLog::actionText(const QString& event, const AuditValues& values)
{
    // Pairs are written in the given order with commas between them and no blanks. For example
    // "user.add" with id=bob gives user.add {"id":"bob"}, and no values give "user.add {}".
    QString text = event + QStringLiteral(" {");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += jsonString(values[i].first) + QLatin1Char(':') + jsonString(values[i].second);
    }
    return text + QLatin1Char('}');
}

QString AuditLog::line(const AuditActor& actor, const QDateTime& now, const QString& module,
                       const QString& event, const AuditValues& values)
{
    AuditValues all = values;
    // The Unix user is appended last, and only when it is known.
    if (!actor.systemUser.isEmpty())
        all.append({QStringLiteral("unix"), actor.systemUser});
    return logtext::line(actor.id, module, timeText(now), actionText(event, all));
}

bool AuditLog::write(const AuditActor& actor, const QDateTime& now, const QString& module,
                     const QString& event, const AuditValues& values, QString* error) const
{
    // A blank or whitespace-only id falls back to the command-line id. The same trimmed id names
    // both the file and the line's user field, so the two always agree.
    const QString id =
        actor.id.trimmed().isEmpty() ? QString::fromLatin1(AuditActor::kCommandLineId) : actor.id.trimmed();
    AuditActor named = actor;
    named.id = id;
    // The file's day is now's date in now's own time zone, which matches the date the line's
    // offset describes.
    return ActivityLog(m_station).WriteLog(id, now.date(), line(named, now, module, event, values), error);
}

std::optional<AuditAction> AuditLog::parseAction(QStringView details)
{
    const QStringView d = details.trimmed();
    const qsizetype brace = d.indexOf(QLatin1String(" {"));
    // The event is the text before the first " {". An empty event or one that eventName rejects
    // makes the whole details unreadable.
    if (brace <= 0 || !eventName(d.first(brace)))
        return std::nullopt;
    AuditAction a{d.first(brace).toString(), {}};
    // The object as actionText writes it: texts only, in their order.
    const QStringView o = d.sliced(brace + 1);
    // Starts just past the opening brace. The text lambda reads one quoted string from position i
    // and leaves i on the character after its closing quote.
    qsizetype i = 1;
    const auto text = [&](QString& out) {
        if (i >= o.size() || o[i] != QLatin1Char('"'))
            return false;
        for (++i; i < o.size(); ++i) {
            const QChar c = o[i];
            if (c == QLatin1Char('"')) {
                ++i;
                return true;
            }
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (++i >= o.size())
                return false;
            switch (o[i].unicode()) {
            case u'n':
                out += QLatin1Char('\n');
                break;
            case u'r':
                out += QLatin1Char('\r');
                break;
            case u't':
                out += QLatin1Char('\t');
                break;
            case u'b':
                out += QLatin1Char('\b');
                break;
            case u'f':
                out += QLatin1Char('\f');
                break;
            case u'u': {
                bool ok = false;
                const int u = i + 4 < o.size() ? o.sliced(i + 1, 4).toInt(&ok, 16) : 0;
                if (!ok)
                    return false;
                out += QChar(char16_t(u));
                i += 4;
                break;
            }
            default:
                out += o[i];
            }
        }
        return false;
    };
    if (o.isEmpty() || o[0] != QLatin1Char('{'))
        return std::nullopt;
    while (i < o.size() && o[i] != QLatin1Char('}')) {
        QString key, value;
        if (!text(key) || i >= o.size() || o[i] != QLatin1Char(':'))
            return std::nullopt;
        ++i;
        if (!text(value))
            return std::nullopt;
        a.values.append({key, value});
        // The comma after a pair is skipped when present. The next pair must again start with a
        // quote.
        if (i < o.size() && o[i] == QLatin1Char(','))
            ++i;
    }
    // Ending exactly on the closing brace is required. Trailing text, or text with no closing
    // brace, leaves i elsewhere and is rejected.
    if (i != o.size() - 1)
        return std::nullopt;
    return a;
}

std::optional<qint64> AuditLog::moment(const QDate& day, QStringView time)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*(?:([+-])(\\d{2}):?(\\d{2}))?\\s*$"));
    const QRegularExpressionMatch m = form.match(time);
    if (!m.hasMatch() || !day.isValid())
        return std::nullopt;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(),
                  m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    // Values the pattern lets through but a clock cannot show, such as 25:00, are rejected here.
    if (!t.isValid())
        return std::nullopt;
    if (m.captured(4).isEmpty())
        return QDateTime(day, t).toSecsSinceEpoch(); // older lines: the machine's local time
    const int offset =
        (m.captured(5).toInt() * 3600 + m.captured(6).toInt() * 60) * (m.captured(4) == u"-" ? -1 : 1);
    return QDateTime(day, t, Qt::OffsetFromUTC, offset).toSecsSinceEpoch();
}

} // namespace kelvaro
