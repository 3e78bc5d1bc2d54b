/*
 * Compares what was stored before a change with what is stored after it and writes one audit line
 * for each difference, through an AuditLog opened on the station. Writer bundles the log, the
 * actor and the time, so each call gives only module, event and values. A failed write does not
 * stop the later ones; only the first error is kept, and each function returns it, or nothing when
 * every write succeeded or nothing differed.
 */
#include "OptionsAudit.h"

#include "OptionControls.h"

#include "storage/StationFolder.h"

#include <QMap>

namespace kelvaro::optionsaudit {

namespace {
QString number(double v)
{
    // Up to ten significant digits, so whole values print bare: 30.0 gives "30".
    return QString::number(v, 'g', 10);
}

struct Writer
{
    AuditLog log;
    const Actor& actor;
    const QDateTime& now;
    std::optional<QString> firstError;

    void write(const QString& module, const QString& event, const AuditValues& values)
    {
        QString error;
        // Later errors are dropped, so the caller sees the first one.
        if (!log.write(actor.audited(), now, module, event, values, &error) && !firstError)
            firstError = error;
    }
};

// Server records are numbered from 1 to ServerCount; unused and deleted ones are skipped, and each
// is keyed by its trimmed code, a later record with the same code replacing an earlier one.
QMap<QString, ServerRecord> byCode(const ServerTable& t)
{
    QMap<QString, ServerRecord> out;
    for (int i = 1; i <= t.ServerCount; ++i)
        if (!t.at(i).isUnused() && !t.at(i).isDeleted())
            out.insert(t.at(i).Code.trimmed(), t.at(i));
    return out;
}
} // namespace

std::optional<QString> settingsChanged(const StationFolder& station, const Actor& actor, const QDateTime& now,
                                       const Settings& before, const Settings& after)
{
    Writer w{AuditLog(station), actor, now, {}};
    // The loop runs up to CommercialScheduleType as the last NumberField, so a field placed after
    // it in the enum would never be compared.
    for (int i = 0; i <= int(options::NumberField::CommercialScheduleType); ++i) {
        const auto f = options::NumberField(i);
        // Both sides go through read(), so byte and float fields compare as doubles.
        if (options::read(before, f) != options::read(after, f))
            w.write(auditmodule::Options, QStringLiteral("option.set"),
                    {{QStringLiteral("key"), options::fieldName(f)},
                     {QStringLiteral("before"), number(options::read(before, f))},
                     {QStringLiteral("after"), number(options::read(after, f))}});
    }
    // Likewise WeekendSchedule bounds the text fields; values compare trimmed, so padding alone is
    // no change.
    for (int i = 0; i <= int(options::TextField::WeekendSchedule); ++i) {
        const auto f = options::TextField(i);
        if (options::read(before, f) != options::read(after, f))
            w.write(auditmodule::Options, QStringLiteral("option.set"),
                    {{QStringLiteral("key"), options::fieldName(f)},
                     {QStringLiteral("before"), options::read(before, f)},
                     {QStringLiteral("after"), options::read(after, f)}});
    }
    return w.firstError;
}

std::optional<QString> serversChanged(const StationFolder& station, const Actor& actor, const QDateTime& now,
                                      const ServerTable& before, const ServerTable& after,
                                      const QString& mainBefore, const QString& mainAfter)
{
    Writer w{AuditLog(station), actor, now, {}};
    const QMap<QString, ServerRecord> was = byCode(before), is = byCode(after);
    for (auto it = is.begin(); it != is.end(); ++it) {
        const ServerRecord& r = it.value();
        const auto old = was.find(it.key());
        // A code unknown before is an added server: one line with its name and path, and no field
        // lines.
        if (old == was.end()) {
            w.write(auditmodule::Servers, QStringLiteral("server.add"),
                    {{QStringLiteral("code"), it.key()},
                     {QStringLiteral("name"), r.Name.trimmed()},
                     {QStringLiteral("path"), r.Path.trimmed()}});
            continue;
        }
        // One line per field that differs, each naming the server's code and the field.
        const auto field = [&](const char* key, const QString& b, const QString& a) {
            if (b != a)
                w.write(auditmodule::Servers, QStringLiteral("server.set"),
                        {{QStringLiteral("code"), it.key()},
                         {QStringLiteral("field"), QLatin1String(key)},
                         {QStringLiteral("before"), b},
                         {QStringLiteral("after"), a}});
        };
        field("name", old->Name.trimmed(), r.Name.trimmed());
        field("description", old->Description.trimmed(), r.Description.trimmed());
        field("path", old->Path.trimmed(), r.Path.trimmed());
        // MaxAudios is compared as its decimal text.
        field("max", QString::number(old->MaxAudios), QString::number(r.MaxAudios));
    }
    // A code gone after the change is a removed server, so a changed code shows as one removal and
    // one addition.
    for (auto it = was.begin(); it != was.end(); ++it)
        if (!is.contains(it.key()))
            w.write(auditmodule::Servers, QStringLiteral("server.remove"),
                    {{QStringLiteral("code"), it.key()},
                     {QStringLiteral("name"), it->Name.trimmed()},
                     {QStringLiteral("path"), it->Path.trimmed()}});
    // Blanks around the main server's code are no change.
    if (mainBefore.trimmed() != mainAfter.trimmed())
        w.write(auditmodule::Servers, QStringLiteral("server.main"),
                {{QStringLiteral("before"), mainBefore.trimmed()},
                 {QStringLiteral("after"), mainAfter.trimmed()}});
    return w.firstError;
}

std::optional<QString> valueChanged(const StationFolder& station, const Actor& actor, const QDateTime& now,
                                    const QString& key, const QString& before, const QString& after)
{
    // Equal values write nothing and open no log.
    if (before == after)
        return std::nullopt;
    Writer w{AuditLog(station), actor, now, {}};
    w.write(
        auditmodule::Options, QStringLiteral("option.set"),
        {{QStringLiteral("key"), key}, {QStringLiteral("before"), before}, {QStringLiteral("after"), after}});
    return w.firstError;
}

} // namespace kelvaro::optionsaudit
