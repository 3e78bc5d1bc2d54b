/*
 * Builds, appends and reads back the activity log's lines, one file per user and day. The logtext
 * functions assemble the four fields (padded user, event, time, details) and join them with
 * commas. ActivityLog::WriteLog encodes a line in code page 1252, adds CR LF and appends it to the
 * file the StationFolder names for that user and date. readLines reverses the encoding and
 * splitLine breaks a line back into its fields. PlayHistory gathers what the music window played,
 * and WriteMusicLog passes the unwritten entries to WriteLog one at a time, keeping a cursor so
 * that a failed write can be retried later.
 */
#include "ActivityLog.h"

#include "PrivateFiles.h"

#include "StationFolder.h"
#include "base/Cp1252.h"
#include "base/PathResolver.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace kelvaro {

namespace logtext {

QString eventTime(const QTime& time)
{
    // A fixed 24-hour format with seconds, for example 14:05:09, that does not depend on the
    // locale; an invalid time gives an empty text.
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString hourMinute(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

QString date(const QDate& d)
{
    // Day, month and four-digit year, each zero-padded and separated by hyphens, as the log's file
    // names and fields use them.
    return d.toString(QStringLiteral("dd-MM-yyyy"));
}

QString paddedUser(const QString& userId)
{
    // leftJustified pads but never truncates, so "ana" becomes "ana" followed by five blanks, and
    // an id longer than 8 characters is kept whole and makes the field wider.
    return userId.leftJustified(8, QLatin1Char(' '));
}

QString line(const QString& userId, const QString& event, const QString& time, const QString& details)
{
    // Nothing is quoted or escaped. splitLine gives the fourth field the rest of the line, so only
    // details may contain commas; a comma in the user, event or time would shift the fields when
    // the line is read back.
    return paddedUser(userId) + QLatin1Char(',') + event + QLatin1Char(',') + time + QLatin1Char(',') +
           details;
}

QString timeWithOffset(const QDateTime& now)
{
    // The offset is in seconds east of UTC. The sign is printed on its own and the magnitude is
    // split into hours and minutes. For example -19800 s gives 330 minutes, which is printed as
    // "-05:30", and an offset of zero is printed as "+00:00".
    const int offset = now.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return eventTime(now.time()) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString login(const QString& userId, const QDateTime& now)
{
    // Login and logout lines share the event "Login" and differ only in their details text. The
    // leading blank in the details is kept in the file.
    return line(userId, QStringLiteral("Login"), timeWithOffset(now), QStringLiteral(" entro al sistema"));
}

QString logout(const QString& userId, const QDateTime& now)
{
    return line(userId, QStringLiteral("Login"), timeWithOffset(now), QStringLiteral(" salio del sistema"));
}

QString commercialPlayed(const QString& userId, const QTime& time, const QString& rowText)
{
    // mid(7) drops the first seven characters of the row text; a row text shorter than that leaves
    // only the prefix.
    return line(userId, QStringLiteral("Aire1-Comerciales[Automatico]"), hourMinute(time),
                QStringLiteral("Pauta ejecutada: ") + rowText.mid(7));
}

QString commercialAired(const QString& userId, const QTime& time, const QString& rowText, bool manual,
                        bool cut, int languageBase)
{
    QString details = QStringLiteral("Pauta ejecutada: ") + rowText.mid(7);
    // The note is in Spanish when languageBase is 1000 and in English for any other value, as in
    // the other language-dependent lines below.
    if (cut)
        details += languageBase == 1000 ? QStringLiteral(" (cortada)") : QStringLiteral(" (cut)");
    // The manual flag changes only the event field, so the audit viewer can tell operator spots
    // from automatic ones by the event field alone.
    return line(userId,
                manual ? QStringLiteral("Aire1-Comerciales[Manual]")
                       : QStringLiteral("Aire1-Comerciales[Automatico]"),
                hourMinute(time), details);
}

QString airTakenBack(const QString& userId, const QTime& time, int seconds, int languageBase)
{
    return line(userId, QStringLiteral("Aire2-Musica[Automatico]"), hourMinute(time),
                (languageBase == 1000
                     ? QStringLiteral("aire muerto en manual; el automatico retomo el aire tras %1 s")
                     : QStringLiteral("dead air in manual; automatic took the air back after %1 s"))
                    .arg(seconds));
}

QString commercialNotAiredCut(const QString& userId, const QTime& time, const QString& name, int languageBase)
{
    return line(userId, QStringLiteral("Aire1-Comerciales[Automatico]"), hourMinute(time),
                (languageBase == 1000 ? QStringLiteral("Pauta NO ejecutada, la tanda se corto: ")
                                      : QStringLiteral("Commercial NOT aired, its break was cut short: ")) +
                    name);
}

QString commercialNotAired(const QString& userId, const QTime& time, const QString& name, int languageBase)
{
    return line(userId, QStringLiteral("Aire1-Comerciales[Automatico]"), hourMinute(time),
                (languageBase == 1000
                     ? QStringLiteral("Pauta NO ejecutada, no se pudo abrir el archivo: ")
                     : QStringLiteral("Commercial NOT aired, its file could not be played: ")) +
                    name);
}

QString commercialNotInLibrary(const QString& userId, const QTime& time, const QString& name,
                               int languageBase)
{
    return line(userId, QStringLiteral("Aire1-Comerciales[Automatico]"), hourMinute(time),
                (languageBase == 1000
                     ? QStringLiteral("Pauta NO ejecutada, el comercial no esta en la biblioteca: ")
                     : QStringLiteral("Commercial NOT aired, it is not in the library: ")) +
                    name);
}

QString deadAir(const QString& userId, const QTime& time, const QString& name)
{
    return line(userId, QStringLiteral("Aire2-Musica[Automatico]"), hourMinute(time),
                QStringLiteral("dead air: ") + name);
}

QString commercialDeadAir(const QString& userId, const QTime& time, const QString& name)
{
    return line(userId, QStringLiteral("Aire1-Comerciales[Automatico]"), hourMinute(time),
                QStringLiteral("dead air: ") + name);
}

QString blockMissed(const QString& userId, const QTime& time, const QString& block, int languageBase)
{
    return line(userId, QStringLiteral("Aire1-Comerciales[Automatico]"), hourMinute(time),
                (languageBase == 1000 ? QStringLiteral("Bloque NO ejecutado, su hora paso hace demasiado: ")
                                      : QStringLiteral("Block NOT aired, its time passed too long ago: ")) +
                    block);
}

QString commercialUnknown(const QString& userId, const QTime& time, const QString& name,
                          const QStringList& blocks, const QString& schedule, int languageBase)
{
    // The multi-argument arg fills %1 with the schedule, %2 with the name and %3 with the blocks
    // joined by blanks in a single pass. A name that contains "%1" is therefore not substituted a
    // second time.
    return line(userId, QStringLiteral("Aire1-Comerciales[Automatico]"), hourMinute(time),
                (languageBase == 1000
                     ? QStringLiteral("Pauta %1: comercial que no esta en la biblioteca: %2 (bloques %3)")
                     : QStringLiteral("Schedule %1: commercial not in the library: %2 (blocks %3)"))
                    .arg(schedule, name, blocks.join(QLatin1Char(' '))));
}

QString genreCreated(const QString& userId, const QDateTime& now, const QString& genreName)
{
    return line(userId, QStringLiteral("Generos"), timeWithOffset(now),
                QStringLiteral("Nuevo Genero creado: ") + genreName);
}

QString lengthMended(const QString& userId, const QTime& time, const QString& id, const QString& file,
                     qint32 before, qint32 after)
{
    // The lengths are filled into %3 and %4 after the id and file. For example, before 180 and
    // after 183 end the line with "180 s -> 183 s".
    return line(
        userId, QStringLiteral("Biblioteca"), hourMinute(time),
        QStringLiteral("Duracion corregida %1 (%2): %3 s -> %4 s").arg(id, file).arg(before).arg(after));
}

QString scheduleSaved(const QString& userId, const QDateTime& now, const QString& scheduleName)
{
    return line(userId, QStringLiteral("Pautas Comerciales"), timeWithOffset(now),
                QStringLiteral("Pauta modificada: ") + scheduleName);
}

} // namespace logtext

// The station folder is held by value, so the log keeps working after the caller's StationFolder
// goes away.
ActivityLog::ActivityLog(const StationFolder& station) : m_folder(station) {}

QString ActivityLog::filePath(const QString& userId, const QDate& date) const
{
    return m_folder.activityLogFile(userId, date);
}

bool ActivityLog::WriteLog(const QString& userId, const QDate& date, const QString& line,
                           QString* error) const
{
    const QString path = filePath(userId, date);
    QString why;
    // The whole line and its CR LF are handed over as one append. On failure the error names the
    // path and the reason, and it is set only when the caller passed a pointer.
    if (!appendPrivately(path, cp1252::encode(line) + "\r\n", &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

QStringList ActivityLog::readLines(const QString& userId, const QDate& date) const
{
    // A file that is missing or cannot be opened gives the same empty list as an empty file.
    QFile f(filePath(userId, date));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Splitting on LF and chopping a trailing CR reads files with either CR LF or bare LF line
    // ends.
    const QList<QByteArray> raw = f.readAll().split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray l = raw[i];
        if (l.endsWith('\r'))
            l.chop(1);
        // Only the empty piece after the final line end is dropped. For example "a\r\nb\r\n"
        // splits into "a\r", "b\r" and "" and gives ["a","b"], while empty lines in the middle of
        // the file are kept.
        if (l.isEmpty() && i == raw.size() - 1)
            break;
        lines.append(cp1252::decode(l));
    }
    return lines;
}

// Blanks are skipped only at the start of a field, so the user field keeps its padding: "ana
// ,Login,14:05:09+01:00, entro al sistema" gives "ana     ", "Login", the time, and "entro al
// sistema". An empty line gives four empty fields.
QStringList ActivityLog::splitLine(const QString& line)
{
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (fields.size() < 4) {
        while (i < n && line[i] == QLatin1Char(' '))
            ++i;
        QString field;
        // The fourth field takes everything that is left, commas included. When it starts with a
        // quote, it is cut at the closing quote and anything after that quote is dropped. An
        // unclosed quote keeps the rest of the line without the quote.
        if (fields.size() == 3) {
            field = line.mid(i);
            if (field.startsWith(QLatin1Char('"'))) {
                const qsizetype close = field.indexOf(QLatin1Char('"'), 1);
                field = close < 0 ? field.mid(1) : field.mid(1, close - 1);
            }
            fields.append(field);
            break;
        }
        if (i < n && line[i] == QLatin1Char('"')) {
            const qsizetype close = line.indexOf(QLatin1Char('"'), i + 1);
            field = close < 0 ? line.mid(i + 1) : line.mid(i + 1, close - i - 1);
            // After a quoted field, any text between the closing quote and the next comma is
            // discarded. For example "\"a,b\"x,c" gives "a,b" and then "c".
            i = close < 0 ? n : close + 1;
            const qsizetype comma = line.indexOf(QLatin1Char(','), i);
            i = comma < 0 ? n : comma + 1;
        } else {
            const qsizetype comma = line.indexOf(QLatin1Char(','), i);
            field = comma < 0 ? line.mid(i) : line.mid(i, comma - i);
            i = comma < 0 ? n + 1 : comma + 1;
        }
        fields.append(field);
        if (i > n)
            break;
    }
    while (fields.size() < 4)
        fields.append(QString());
    return fields;
}

void PlayHistory::appendSong(const QString& title, const QString& artist, const QTime& time)
{
    // The artist is stored in lower case for the log and in its original spelling for the history
    // view. The time keeps only hours and minutes.
    m_entries.append({title, artist.toLower(), logtext::hourMinute(time), artist});
}

void PlayHistory::appendClip(const QString& rowText, const QTime& time)
{
    // A clip is logged under the title "Jingle" with the row text in the artist place. Its
    // shownArtist is empty, so the view falls back to the artist.
    m_entries.append({QStringLiteral("Jingle"), rowText, logtext::hourMinute(time), QString()});
}

bool PlayHistory::WriteMusicLog(const ActivityLog& log, const QString& userId, const QDate& today,
                                QString* error)
{
    bool ok = true;
    // The loop starts at the cursor, so entries written by an earlier call are not written again.
    // It stops at the first write that fails.
    for (int i = m_firstUnwritten; i < m_entries.size() && ok; ++i) {
        const PlayHistoryEntry& e = m_entries[i];
        // Entries without a time are passed over and are never written. The cursor still moves
        // past them once a later entry or the end of the loop is reached.
        if (e.time.isEmpty())
            continue;
        QString artist = e.artist;
        QString title = e.title;
        // Commas are removed from the artist and title before they go into the details field.
        artist.remove(QLatin1Char(','));
        title.remove(QLatin1Char(','));
        // The entries go into the file of the history's own date, not today's. After midnight, the
        // rest of yesterday's plays still go into yesterday's file.
        ok = log.WriteLog(userId, m_date,
                          logtext::line(userId, QStringLiteral("Aire2-Musica"), e.time,
                                        QStringLiteral("Play ") + artist + QStringLiteral(" - ") + title),
                          error);
        // The cursor moves after each successful write. After a failure it therefore points at the
        // failing entry, which is the first one the next call tries.
        if (ok)
            m_firstUnwritten = i + 1;
    }
    if (!ok)
        return false; // what was not written stays unwritten for the next attempt
    // This covers timeless entries at the end of the list that the loop skipped.
    m_firstUnwritten = int(m_entries.size());
    // The history is reset for the new day only after every old entry has been written. A failed
    // call keeps the old date so that the retry still uses the old file.
    if (today != m_date) {
        m_entries.clear();
        m_firstUnwritten = 0;
        m_date = today;
    }
    return true;
}

} // namespace kelvaro
