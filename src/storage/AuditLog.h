#pragma once
// The audit trail's lines in the activity log: who changed what and when, with the before and
// after where they fit. A line keeps the log's four fields (user, module, time, details); the
// time carries its UTC offset ("14:05:09+01:00") and the details are language-neutral: an event
// name and its values as a JSON object of texts ("user.add {"id":"bob"}"), shown in the viewer's
// language by audit::shownAction. Characters the log's code page cannot hold and control
// characters are written as \u escapes, so no value can break a line or a field.

#include "StationFolder.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace kelvaro {

// The modules (field 2) of the audit trail, as stored.
namespace auditmodule {
inline const QString Login = QStringLiteral("Login");
inline const QString Users = QStringLiteral("Usuarios");
inline const QString Library = QStringLiteral("Biblioteca");
inline const QString Genres = QStringLiteral("Generos");
inline const QString Servers = QStringLiteral("Servidores");
inline const QString Options = QStringLiteral("Opciones");
inline const QString Programming = QStringLiteral("Programacion");
inline const QString Schedules = QStringLiteral("Pautas Comerciales");
} // namespace auditmodule

using AuditValues = QList<QPair<QString, QString>>;

// Who a line of the audit trail names: the station user's id, and for kelvaroctl the Unix user
// running it.
struct AuditActor
{
    // The id kelvaroctl acts under when no --user is given; longer than any user id can be.
    static constexpr const char* kCommandLineId = "kelvaroctl";

    QString id;         // the station user's id without blanks; empty: kCommandLineId
    QString systemUser; // kelvaroctl: the Unix user; empty in the program
};

struct AuditAction
{
    QString event;
    AuditValues values;

    QString value(const QString& key) const;
};

class AuditLog
{
public:
    explicit AuditLog(const StationFolder& station);

    // Appends one line for the actor (in the actor's file of now's date; kelvaroctl's Unix user
    // goes into the values as "unix"). False (error set) when it cannot be written.
    bool write(const AuditActor& actor, const QDateTime& now, const QString& module, const QString& event,
               const AuditValues& values = {}, QString* error = nullptr) const;

    // The line write() appends, without its end.
    static QString line(const AuditActor& actor, const QDateTime& now, const QString& module,
                        const QString& event, const AuditValues& values);
    // "HH:mm:ss" and the offset from UTC, "+01:00".
    static QString timeText(const QDateTime& now);
    // The details field: the event and its values.
    static QString actionText(const QString& event, const AuditValues& values);
    // The event and values of a details field written by actionText; nothing for any other text.
    static std::optional<AuditAction> parseAction(QStringView details);
    // The moment a line's time stands for on its file's day, in seconds since the epoch: with the
    // offset it carries, or, for older lines without one, in the machine's time zone. Nothing for
    // a time that cannot be read.
    static std::optional<qint64> moment(const QDate& day, QStringView time);

private:
    StationFolder m_station;
};

// Who acts, where, and when: what a core action needs to write its audit line.
struct AuditTrail
{
    StationFolder station;
    AuditActor actor;
    QDateTime now;

    // False (error set) when the line could not be written.
    bool write(const QString& module, const QString& event, const AuditValues& values,
               QString* error = nullptr) const
    {
        return AuditLog(station).write(actor, now, module, event, values, error);
    }
};

} // namespace kelvaro
