// kelvaroctl token: the API tokens of the station's web server.
#include "Commands.h"

#include "remote/ApiTokens.h"
#include "station/Station.h"
#include "storage/AuditLog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvaro::cli {

const char* const kTokenUsage =
    "usage: kelvaroctl token add NAME --flags FLAGS | token list [--json] | token revoke NAME\n"
    "  API tokens for scripts that use the web server's API (Authorization: Bearer TOKEN). add\n"
    "  prints the new token once: only its hash is kept (data/apitokens.tsv). FLAGS: the\n"
    "  permissions it carries, as names (commercials, music, auto-manual, users, options,\n"
    "  music-schedules, commercial-schedules, genres, importer; all; none) or the nine values\n"
    "  1,0,... of 'users set'. revoke ends a token at once, also for a running air.\n";

// Returns 0 on success or for help, 2 for a usage error or unparseable flags, and 1 when the token
// store or the audit log fails.
int token(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    // --json, and --flags with its value, are taken out wherever they stand. What is left is
    // positional: args[0] is the action and args[1] the name.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    std::optional<QString> flagText;
    const qsizetype f = args.indexOf(QStringLiteral("--flags"));
    bool bad = false;
    if (f >= 0) {
        if (f + 1 < args.size()) {
            flagText = args[f + 1];
            args.remove(f, 2);
        } else {
            // A trailing --flags with no value is a usage error, not an empty flag set.
            bad = true;
        }
    }
    const QString what = args.value(0);
    // Each action accepts only its own shape. list takes no name and no flags, add needs a name
    // and --flags, and revoke takes a name only; --json goes with list alone.
    const bool ok = !bad && ((what == QLatin1String("list") && args.size() == 1 && !flagText) ||
                             (what == QLatin1String("add") && args.size() == 2 && flagText && !json) ||
                             (what == QLatin1String("revoke") && args.size() == 2 && !flagText && !json));
    // Help is tested before the shape is judged, so --help wins even among otherwise wrong
    // arguments; it goes to standard output with exit 0.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        c.out << kTokenUsage;
        return 0;
    }
    if (!ok) {
        c.err << kTokenUsage;
        return 2;
    }
    Station station(c.stationRoot);
    ApiTokens tokens(station.folder());
    QString error;
    // A token made or revoked goes into the audit trail like every other change of rights.
    const auto audited = [&c, &station, &what](const QString& event, const AuditValues& values) {
        QString why;
        // The entry is stamped with the station's clock. If the write fails, the change it records
        // stays made, and the caller turns the false into exit code 1.
        if (c.trail(station.clock().now()).write(auditmodule::Users, event, values, &why))
            return true;
        c.err << "kelvaroctl token " << what << ": done, but the audit log was not written: " << why << "\n";
        return false;
    };
    if (what == QLatin1String("list")) {
        const std::optional<QList<ApiToken>> list = tokens.list(&error);
        if (!list) {
            c.err << "kelvaroctl token list: " << error << "\n";
            return 1;
        }
        // Each token is one line: a compact JSON object with --json, otherwise the name, flag
        // names and ISO creation time separated by tabs.
        for (const ApiToken& t : *list) {
            if (json)
                c.out << QString::fromUtf8(
                             QJsonDocument(
                                 QJsonObject{{QStringLiteral("name"), t.name},
                                             {QStringLiteral("flags"), ApiTokens::flagNames(t.flags)},
                                             {QStringLiteral("created"), t.created.toString(Qt::ISODate)}})
                                 .toJson(QJsonDocument::Compact))
                      << "\n";
            else
                c.out << t.name << "\t" << ApiTokens::flagNames(t.flags) << "\t"
                      << t.created.toString(Qt::ISODate) << "\n";
        }
        return 0;
    }
    const QString name = args[1];
    if (what == QLatin1String("revoke")) {
        if (!tokens.revoke(name, &error)) {
            c.err << "kelvaroctl token revoke: " << error << "\n";
            return 1;
        }
        // The confirmation goes to standard error, so standard output carries nothing for revoke.
        c.err << "kelvaroctl token revoke: " << name << " no longer opens the API\n";
        return audited(QStringLiteral("token.revoke"), {{QStringLiteral("name"), name}}) ? 0 : 1;
    }
    // Flags are parsed only here; the shape test has already made sure flagText is set for add.
    const std::optional<PermissionFlags> flags = ApiTokens::parseFlags(*flagText, &error);
    if (!flags) {
        c.err << "kelvaroctl token add: " << error << "\n";
        return 2;
    }
    const std::optional<QString> made = tokens.add(name, *flags, QDateTime::currentDateTime(), &error);
    if (!made) {
        c.err << "kelvaroctl token add: " << error << "\n";
        return 1;
    }
    // The plain token is printed before the audit write, so it reaches standard output even when
    // the audit then fails and the exit code is 1.
    c.out << *made << "\n";
    if (!audited(QStringLiteral("token.add"),
                 {{QStringLiteral("name"), name}, {QStringLiteral("flags"), ApiTokens::flagNames(*flags)}}))
        return 1;
    c.err << "kelvaroctl token add: " << name << " (" << ApiTokens::flagNames(*flags)
          << "); the token is shown this once and kept only as a hash\n";
    return 0;
}

} // namespace kelvaro::cli
