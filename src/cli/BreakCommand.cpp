// kelvaroctl break: the rows the break builder makes at a given moment on the station as it
// stands, from a fresh start of the music player (the programme in force, its rotation, jingles,
// time rows and play-over pairs), with a given seed.
#include "Commands.h"

#include "base/Helpers.h"
#include "onair/BreakBuilder.h"
#include "onair/MusicList.h"
#include "station/LanguageSetting.h"
#include "station/Station.h"
#include "station/TextTable.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvaro::cli {
namespace {

QString kindName(MusicRowKind kind)
{
    switch (kind) {
    case MusicRowKind::Song:
        return QStringLiteral("song");
    case MusicRowKind::PlayOverMarker:
        return QStringLiteral("playover");
    case MusicRowKind::Jingle:
        return QStringLiteral("jingle");
    case MusicRowKind::Time:
        return QStringLiteral("time");
    }
    // Reached only for a value outside the four cases handled above, and gives an empty kind.
    return QString();
}

const char* kBreakUsage =
    "usage: kelvaroctl break --at \"YYYY-MM-DD HH:MM\" --minutes M [--seed N] [--json]\n";

} // namespace

int musicBreak(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    // A name without a value gives an empty string and stays in args. The leftover then fails the
    // emptiness check below and prints the usage.
    const auto option = [&](const QString& name) {
        const qsizetype i = args.indexOf(name);
        if (i < 0 || i + 1 >= args.size())
            return QString();
        const QString v = args[i + 1];
        args.remove(i, 2);
        return v;
    };
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    const QString atText = option(QStringLiteral("--at"));
    // Parsed as local time in exactly this format; "2024-3-5 9:00" style text is invalid.
    const QDateTime at = QDateTime::fromString(atText, QStringLiteral("yyyy-MM-dd HH:mm"));
    bool minutesOk = false, seedOk = true;
    const int minutes = option(QStringLiteral("--minutes")).toInt(&minutesOk);
    const QString seedText = option(QStringLiteral("--seed"));
    // Without --seed, the low 32 bits of the current time in milliseconds are used, so repeated
    // runs differ. Pass --seed to reproduce a break.
    const quint32 seed =
        seedText.isEmpty() ? quint32(QDateTime::currentMSecsSinceEpoch()) : seedText.toUInt(&seedOk);
    // The length must be 1 to 1440 minutes, one day.
    if (!at.isValid() || !minutesOk || minutes < 1 || minutes > 24 * 60 || !seedOk || !args.isEmpty()) {
        if (!atText.isEmpty() && !at.isValid())
            c.err << "kelvaroctl break: --at \"" << atText
                  << "\" is no date and time of this machine's clock (YYYY-MM-DD HH:MM, local time)\n";
        c.err << kBreakUsage;
        return 2;
    }

    // The station reads its clock from here, so the programme in force is the one at --at, not
    // now.
    ManualClock clock(at);
    Station station(c.stationRoot, &clock);
    QString error;
    ReadDamage damage;
    // A load failure is reported but the build still runs on whatever was loaded. The damage is
    // reported at the end.
    if (!station.LoadAll(&error, &damage))
        c.err << "kelvaroctl break: " << error << "\n";
    // What the builder reads (the programme files, the catalogue) is named as it reads it.
    station.damageNotes().setProgram(QStringLiteral("kelvaroctl break"));
    station.LanguageBase =
        languageFromStoredText(RegReadText(QStringLiteral("Lang"))).value_or(TextTable::kSpanish);
    RandomSource random(seed);
    MusicList list;
    BreakBuilder builder(station, list, random);
    QStringList notices;
    // Notices are gathered while building and printed to standard error after the rows. Each one
    // is flattened to a single line.
    QObject::connect(&builder, &BreakBuilder::notice, &builder,
                     [&](const QString& title, const QString& text) {
                         notices << title + QStringLiteral(": ") +
                                        QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
                     });
    // start() runs before BuildBreak, so the break is built from a fresh start of the player.
    builder.start();
    const bool built = builder.BuildBreak(minutes);

    if (json) {
        QJsonArray rows;
        for (const MusicRow& r : list.rows())
            rows.append(QJsonObject{{QStringLiteral("kind"), kindName(r.kind)},
                                    {QStringLiteral("Artista"), r.Artista},
                                    {QStringLiteral("Tema"), r.Tema},
                                    {QStringLiteral("Salida"), r.Salida},
                                    {QStringLiteral("RowTag"), r.RowTag},
                                    {QStringLiteral("indent"), r.indent}});
        const QJsonObject o{{QStringLiteral("format"), builder.formatLabel()},
                            {QStringLiteral("relaxed_draws"), builder.relaxedDraws()},
                            {QStringLiteral("rows"), rows}};
        c.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
    } else {
        c.out << printableText(builder.formatLabel()) << "\n";
        for (const MusicRow& r : list.rows())
            c.out << r.Salida << "  " << kindName(r.kind).leftJustified(8)
                  << QString(2 * r.indent, QLatin1Char(' ')) << printableText(r.Artista) << " - "
                  << printableText(r.Tema) << "  [" << printableText(r.RowTag) << "]\n";
        if (builder.relaxedDraws() > 0)
            c.out << builder.relaxedDraws() << " relaxed draws\n";
    }
    for (const QString& n : notices)
        c.err << "kelvaroctl break: " << n << "\n";
    const int damaged = nameDamage(c, QStringLiteral("break"), damage);
    // Exits with 0 only when the break was built, loading recorded no damage, and nothing was
    // passed over while building.
    return built && damaged == 0 && !station.damageNotes().anyPassedOver() ? 0 : 1;
}

} // namespace kelvaro::cli
