// kelvaroctl loudness: measuring the library's audios (scan) and what is known of one (show).
#include "Commands.h"
#include "SignalWatcher.h"

#include "library/LoudnessScan.h"
#include "library/LoudnessStore.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace kelvaro::cli {
namespace {

const char* const kUse = "loudness scan [--server S] [--force] | loudness show ID [--json]";

// Prints the syntax of both verbs after the program name and returns 2, the exit code for a
// malformed command line; failures while running return 1 instead.
int usage(Context& c)
{
    c.err << "usage: kelvaroctl " << kUse << "\n";
    return 2;
}

// An absent figure prints as "-inf" with its unit; a present one is rounded to one decimal, so
// -14.26 with "LUFS" gives "-14.3 LUFS".
QString decibels(const std::optional<double>& v, const char* unit)
{
    return v ? QStringLiteral("%1 %2").arg(*v, 0, 'f', 1).arg(QLatin1String(unit))
             : QStringLiteral("-inf %1").arg(QLatin1String(unit));
}

// Copies the stored row into the figures the gain formula takes; a field the row lacks keeps
// whatever default LoudnessFigures gives it.
audio::LoudnessFigures figuresOf(const LoudnessRow& r)
{
    audio::LoudnessFigures f;
    if (r.integratedLufs)
        f.integratedLufs = *r.integratedLufs;
    if (r.truePeakDbtp)
        f.truePeakDbtp = *r.truePeakDbtp;
    f.seconds = r.seconds;
    return f;
}

// Parses the options, loads the station, then runs the scan inside the Qt event loop until it
// reports finished. It prints one line per audio as it goes and a summary at the end.
int scan(Context& c, QStringList args)
{
    // removeAll drops every copy of the flag, so a repeated --force does not survive to the
    // leftover check below.
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    QString server;
    if (const qsizetype i = args.indexOf(QStringLiteral("--server")); i >= 0) {
        // "--server" as the last word has no value and is a usage error.
        if (i + 1 >= args.size())
            return usage(c);
        server = args[i + 1];
        args.remove(i, 2);
    }
    // Anything left over, such as a second --server or an unknown word, is refused.
    if (!args.isEmpty())
        return usage(c);
    Station station(c.stationRoot);
    QString error;
    if (!station.LoadAll(&error)) {
        c.err << "kelvaroctl loudness: " << error << "\n";
        return 1;
    }
    // An unknown server is refused before any measuring starts, rather than giving an empty scan.
    if (!server.isEmpty() && !station.Biblio->Item(server)) {
        c.err << "kelvaroctl loudness: no server " << server << "\n";
        return 1;
    }
    // The refusal is printed as a warning only; the scan still runs.
    if (const QString refused = station.config().loudness.refusal(); !refused.isEmpty())
        c.err << "kelvaroctl loudness: " << refused << "\n";

    LoudnessScan scan(station.folder(), station.config());
    LoudnessScanSummary summary;
    // Set by the progress signal and read by the measured and failed handlers, so each printed
    // line carries the position of the last progress report.
    QString at; // "[done/total] "
    // Every connection uses the scan as its context object, so none outlives the scan object local
    // to this function.
    QObject::connect(&scan, &LoudnessScan::progress, &scan,
                     [&at](int done, int total) { at = QStringLiteral("[%1/%2] ").arg(done).arg(total); });
    QObject::connect(&scan, &LoudnessScan::measured, &scan,
                     [&c, &at](const LoudnessScanItem& item, const audio::LoudnessFigures& f) {
                         c.out << at << item.id << " " << item.path << ": "
                               << (f.silent() ? QStringLiteral("silence")
                                              : QStringLiteral("%1 LUFS, %2 dBTP")
                                                    .arg(f.integratedLufs, 0, 'f', 1)
                                                    .arg(f.truePeakDbtp, 0, 'f', 1))
                               << "\n";
                         // Flushed per item so a pipe or terminal sees each result as it comes,
                         // not only at the end.
                         c.out.flush();
                     });
    QObject::connect(&scan, &LoudnessScan::failed, &scan,
                     [&c, &at](const LoudnessScanItem& item, const QString& why) {
                         c.err << at << item.id << " " << item.path << ": not measured, " << why << "\n";
                         c.err.flush();
                     });
    // The only way out of the event loop started below: the summary is copied out before exec
    // returns.
    QObject::connect(&scan, &LoudnessScan::finished, &scan, [&summary](const LoudnessScanSummary& s) {
        summary = s;
        QCoreApplication::exit(0);
    });
    SignalWatcher watcher;
    // A termination signal only asks the scan to cancel; the loop still ends through the finished
    // handler above.
    QObject::connect(&watcher, &SignalWatcher::terminate, &scan, [&scan] { scan.cancel(); });
    // Started after every connection is made, so no progress, result or finish can go unheard.
    scan.start(LoudnessScan::itemsOf(*station.Biblio, server), force);
    QCoreApplication::exec();

    c.out << summary.measured << " measured, " << summary.alreadyMeasured << " measured before, "
          << summary.failed << " not measured\n";
    if (summary.cancelled)
        c.err << "kelvaroctl loudness: stopped; the figures measured so far are kept, and a scan "
                 "without --force measures only what has none\n";
    if (!summary.error.isEmpty())
        c.err << "kelvaroctl loudness: the scan ended early: " << summary.error << "\n";
    // Exit code 0 only for a complete, clean run: for example, 10 measured and 1 failed returns 1,
    // as does any cancel or early error.
    return summary.failed == 0 && !summary.cancelled && summary.error.isEmpty() ? 0 : 1;
}

int show(Context& c, QStringList args)
{
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    // After --json is removed, exactly one word, the ID, must remain.
    if (args.size() != 1)
        return usage(c);
    const QString id = args.first();
    Station station(c.stationRoot);
    QString error;
    if (!station.LoadAll(&error)) {
        c.err << "kelvaroctl loudness: " << error << "\n";
        return 1;
    }
    LibraryDb db(station.folder(), station.config());
    QList<LoudnessRow> rows;
    // Reads every stored row and keeps those whose ID matches regardless of case. One ID can yield
    // several rows, each carrying its own server.
    if (!db.open(&error) || !LoudnessStore(db).readLoudness(
                                [&rows, &id](const LoudnessRow& r) {
                                    if (r.id.compare(id, Qt::CaseInsensitive) == 0)
                                        rows.append(r);
                                },
                                &error)) {
        c.err << "kelvaroctl loudness: " << error << "\n";
        return 1;
    }
    bool inLibrary = false;
    // Looks through every genre of every server, so an audio that is in the library but was never
    // measured is not reported as unknown.
    for (const clsSrv& s : *station.Biblio)
        for (const clsGenre& g : s.GensInSrv)
            inLibrary = inLibrary || g.AudiosInGen.Item(id);
    // Refused only when the ID is neither measured nor in the library.
    if (rows.isEmpty() && !inLibrary) {
        c.err << "kelvaroctl loudness: no audio " << id << "\n";
        return 1;
    }
    const LoudnessConfig& config = station.config().loudness;
    QJsonArray out;
    // The JSON array is built in text mode too; with --json the text lines are skipped and the
    // array is printed once after the loop.
    for (const LoudnessRow& r : std::as_const(rows)) {
        const audio::LoudnessFigures f = figuresOf(r);
        // Absent figures become JSON null; the target, gain and on/off state come from the
        // station's current loudness settings, not from the stored row.
        QJsonObject o{
            {QStringLiteral("server"), r.server},
            {QStringLiteral("id"), r.id},
            {QStringLiteral("integratedLufs"),
             r.integratedLufs ? QJsonValue(*r.integratedLufs) : QJsonValue()},
            {QStringLiteral("truePeakDbtp"), r.truePeakDbtp ? QJsonValue(*r.truePeakDbtp) : QJsonValue()},
            {QStringLiteral("seconds"), r.seconds},
            {QStringLiteral("measured"), r.measured},
            {QStringLiteral("targetLufs"), config.targetLufs},
            {QStringLiteral("gainDb"), audio::loudnessCorrectionDb(f, config.targetLufs)},
            {QStringLiteral("onAir"), config.on}};
        out.append(o);
        if (json)
            continue;
        c.out << r.server << " " << r.id << ": " << decibels(r.integratedLufs, "LUFS") << ", true peak "
              << decibels(r.truePeakDbtp, "dBTP") << ", " << QString::number(r.seconds, 'f', 1)
              << " s, measured " << r.measured << "\n"
              << "  gain to " << config.targetLufs
              << " LUFS: " << QString::number(audio::loudnessCorrectionDb(f, config.targetLufs), 'f', 1)
              << " dB" << (f.silent() ? QStringLiteral(" (silence)") : QString())
              << (config.on ? QString() : QStringLiteral(" (loudness is off: plays as recorded)")) << "\n";
    }
    // With --json and no rows this prints an empty array; in text mode an audio known only to the
    // library gets a single "not measured" line.
    if (json)
        c.out << QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented));
    else if (rows.isEmpty())
        c.out << id << ": not measured (plays as recorded)\n";
    return 0;
}

} // namespace

int loudness(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return usage(c);
    const QString verb = args.takeFirst();
    if (verb == QLatin1String("scan"))
        return scan(c, args);
    if (verb == QLatin1String("show"))
        return show(c, args);
    return usage(c);
}

} // namespace kelvaro::cli
