// kelvaroctl import: files of a genre's folder (or, with --copy, of any folder, copied into the
// genre's) read on every core, saved in batches of one transaction each. What is in the library
// already is passed over, so a second run goes on where the first stopped. Ctrl-C finishes the
// batch in hand. On a terminal a progress bar; otherwise a line per file.
#include "Commands.h"

#include "library/AudioPaths.h"
#include "library/GenreCatalog.h"
#include "library/ImportAudit.h"
#include "library/ImportBatch.h"
#include "library/ImportFiles.h"
#include "library/ImportPipeline.h"
#include "library/LibraryStore.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cmath>
#include <csignal>
#include <unistd.h>

namespace kelvaro::cli {
namespace {

// Usage text for a missing --server or --genre, or for a --batch that is not a whole number of at
// least 1. In each of these cases import prints it to the error stream and returns 2.
const char* const kUse = "import --server S --genre CODE [--copy] [--again] [--no-tag] [--dry-run] [--json]\n"
                         "       [--batch N] [FILE|DIR...]";

// Files saved together in one transaction.
constexpr int kDefaultBatch = 200;

// SIGINT and SIGTERM while the import runs: a flag the loop looks at (the handler only sets it).
std::atomic<int> g_interrupted{0};

// For as long as the object lives, SIGINT and SIGTERM run a handler that only stores the signal
// number in g_interrupted, so raised() turns true once either signal has come. The destructor puts
// back the handlers that were set before. Every instance shares the one global flag.
class InterruptFlag
{
public:
    InterruptFlag()
    {
        // Clears a signal left over from an earlier run, so a new object always starts unraised.
        g_interrupted.store(0);
        struct sigaction action = {};
        // A lambda with no captures converts to the plain function pointer that sa_handler needs.
        // It does nothing but store the signal number.
        action.sa_handler = [](int signal) { g_interrupted.store(signal); };
        // No other signal is blocked while the handler runs, and sa_flags stays zero from the
        // initialiser.
        sigemptyset(&action.sa_mask);
        // The previous SIGINT and SIGTERM actions are kept in m_int and m_term so the destructor
        // can restore them.
        sigaction(SIGINT, &action, &m_int);
        sigaction(SIGTERM, &action, &m_term);
    }
    ~InterruptFlag()
    {
        // Restores the actions saved by the constructor, so Ctrl-C behaves as it did before once
        // the import loop is over.
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
    }
    bool raised() const { return g_interrupted.load() != 0; }

private:
    struct sigaction m_int = {}, m_term = {};
};

// Formats a duration, rounded to the nearest second, as m:ss, or as h:mm:ss from one hour on. For
// example, 3725.4 s rounds to 3725 and prints 1:02:05, while 89.6 s prints 1:30.
QString clock(double seconds)
{
    // Adding 0.5 before truncating rounds to the nearest second for the non-negative values the
    // bar passes in.
    const qint64 s = qint64(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The bar on a terminal: "[#####.....] 120/1000  35.2 files/s  0:25 left", drawn over itself.
class ProgressBar
{
public:
    // The timer starts when the bar is made, and the bar is made before sources are listed and the
    // library is read. The rate therefore also counts that setup time.
    explicit ProgressBar(QTextStream& out) : m_out(out) { m_since.start(); }
    void show(int done, int total)
    {
        const double elapsed = double(m_since.elapsed()) / 1000.0;
        // The rate is files done per elapsed second. Until time has passed it is 0, and the time
        // left then shows as "?".
        const double rate = elapsed > 0 ? done / elapsed : 0.0;
        const int width = 30;
        // Scales done to 30 cells, multiplying in qint64 so that large counts cannot overflow int.
        // For example, 120 of 1000 gives 120*30/1000 = 3 cells. With a total of 0 the bar is drawn
        // full.
        const int filled = total > 0 ? int(qint64(done) * width / total) : width;
        // Files left divided by the rate. For example, 880 files left at 35.2 files/s is 25 s,
        // shown as 0:25.
        const QString left = rate > 0 ? clock(double(total - done) / rate) : QStringLiteral("?");
        // \r only moves the cursor back to the start of the line. The trailing spaces after "left"
        // cover what a longer earlier draw left on the line.
        m_out << "\r[" << QString(filled, QLatin1Char('#')) << QString(width - filled, QLatin1Char('.'))
              << "] " << done << "/" << total << "  " << QString::number(rate, 'f', 1) << " files/s  " << left
              << " left   ";
        m_out.flush();
        m_drawn = true;
    }
    // A line printed above the bar.
    void line(const QString& text)
    {
        // While a bar is on the line, \r and the erase-to-end-of-line escape clear it so the text
        // takes its place. The next show() draws the bar again below.
        if (m_drawn)
            m_out << "\r\x1b[K";
        m_out << text << "\n";
        m_drawn = false;
    }
    // Finishes a drawn bar with a newline so later output starts on a fresh line. It is called
    // before error messages and once the loop is done.
    void end()
    {
        if (m_drawn)
            m_out << "\n";
        m_drawn = false;
    }

private:
    QTextStream& m_out;
    QElapsedTimer m_since;
    // True while the cursor sits on a drawn bar line, which line() must clear and end() must
    // finish.
    bool m_drawn = false;
};

int serverIndexOf(const Station& s, const QString& code)
{
    for (int i = 1; i <= s.servers.ServerCount; ++i)
        if (s.servers.at(i).Code.trimmed().compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return i - 1;
    return -1;
}

// One file to read: the folder it is read from and its bare name.
struct Source
{
    QString folder, name; // where the file is read
};

} // namespace

// Parses the arguments, resolves the server and genre, lists the files, and drops names the
// library already holds. It then reads the files through the pipeline, adds them to batches and
// saves each batch in its own transaction. Exit codes: 2 for usage, 1 for setup errors, a failed
// save or any failed file, 130 when stopped by a signal, and 0 otherwise.
int import(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    // A switch given twice is removed entirely. option takes the name and the word after it out of
    // args. Whatever is left afterwards is the list of files and folders.
    const auto flag = [&args](const char* name) { return args.removeAll(QLatin1String(name)) > 0; };
    const auto option = [&args](const char* name) -> std::optional<QString> {
        const qsizetype i = args.indexOf(QLatin1String(name));
        // An option written last, with no value after it, counts as absent and is left in args.
        if (i < 0 || i + 1 >= args.size())
            return std::nullopt;
        const QString v = args[i + 1];
        args.remove(i, 2);
        return v;
    };
    const bool json = flag("--json");
    const bool noTag = flag("--no-tag");
    const bool dryRun = flag("--dry-run");
    const bool copy = flag("--copy");
    const bool again = flag("--again");
    const auto server = option("--server");
    const auto genreCode = option("--genre");
    bool batchOk = true;
    // Without --batch the default of 200 is parsed. A non-number sets batchOk to false, and a
    // value below 1 is refused just below.
    const int batchSize = option("--batch").value_or(QString::number(kDefaultBatch)).toInt(&batchOk);
    if (!server || !genreCode || !batchOk || batchSize < 1) {
        c.err << "usage: kelvaroctl " << kUse << "\n";
        return 2;
    }
    Station station(c.stationRoot);
    station.LoadAll();
    const int si = serverIndexOf(station, *server);
    const auto type = genreTypeOfCode(*genreCode);
    clGeneros catalogue;
    // The catalogue is read only for a server that was found. Adding 1 turns the 0-based index
    // back into the 1-based one.
    if (si >= 0)
        catalogue.CargarGeneros(station.folder().catalogueFile(station.servers.at(si + 1).Code));
    // Three things must hold: the server exists, the code maps to a genre type, and that server's
    // catalogue lists the code. Any failure gives the same message.
    if (si < 0 || !type || !catalogue.Item(*genreCode)) {
        c.err << "kelvaroctl import: no genre " << *genreCode << " on server " << *server << "\n";
        return 1;
    }
    const ServerRecord& srv = station.servers.at(si + 1);
    const QString folder = audioFolder(station.folder().serverFolder(srv.Path), *type);
    // canonicalFilePath is empty when the folder does not exist. With --copy the run stops here.
    // Without it, no argument can then match the folder, and each one is skipped.
    const QString genreFolder = QFileInfo(folder).canonicalFilePath();
    if (copy && genreFolder.isEmpty()) {
        c.err << "kelvaroctl import: the genre's folder " << folder << " does not exist\n";
        return 1;
    }

    QJsonArray report;
    int failed = 0, inLibrary = 0, saved = 0;
    // The bar is drawn only for text output to a terminal. With --json, stdout gets nothing but
    // the final document.
    const bool terminal = !json && ::isatty(STDOUT_FILENO);
    ProgressBar bar(c.out);
    const auto say = [&](const QString& line) {
        if (terminal) {
            bar.line(line);
        } else if (!json) {
            c.out << line << "\n";
            c.out.flush(); // a line per file as it comes, for whoever reads the pipe
        }
    };
    // Counts the file as failed, or as already in the library when failure is false (this also
    // covers names repeated in the run). Each skip goes into the JSON report and the text output.
    const auto skip = [&](const QString& file, const QString& why, bool failure = true) {
        if (failure)
            ++failed;
        else
            ++inLibrary;
        report.append(QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("skipped"), why}});
        say(file + QStringLiteral(": skipped, ") + why);
    };

    // What to read: the genre's folder, or the named files and folders. Without --copy they must
    // be that folder or lie in it: the library keeps file names only.
    QList<Source> sources;
    // With no files or folders named, the genre's folder itself is read.
    if (args.isEmpty())
        args.append(folder);
    for (const QString& a : std::as_const(args)) {
        const QFileInfo info(a);
        if (info.isDir()) {
            // Folders are compared by canonical path, so a relative path or a link to the genre
            // folder is accepted.
            if (!copy && info.canonicalFilePath() != genreFolder) {
                skip(a, QStringLiteral("not the genre's folder %1").arg(folder));
                continue;
            }
            // listed is empty when the folder cannot be read. value_or then gives an empty list,
            // so that folder adds no sources.
            const auto listed = listFolderFiles(a);
            if (!listed)
                skip(a, QStringLiteral("the folder cannot be read"));
            for (const QString& n : listed.value_or(QStringList()))
                sources.append({info.canonicalFilePath(), n});
        } else if (!copy && info.exists() &&
                   QFileInfo(info.absolutePath()).canonicalFilePath() != genreFolder) {
            skip(a, QStringLiteral("not in the genre's folder %1").arg(folder));
        } else if (copy && !info.exists()) {
            skip(a, toString(ImportSkip::Missing));
        } else {
            // Without --copy the genre folder's path is used, even when the file was named through
            // another path to the same folder. A name that does not exist is not caught here
            // without --copy; it goes to the reader like any other.
            sources.append({copy ? info.absolutePath() : folder, info.fileName()});
        }
    }

    LibraryDb db(station.folder(), station.config());
    OpenFailure notOpened;
    if (!db.open(notOpened)) {
        c.err << "kelvaroctl import: " << notOpened.toString() << "\n";
        return 1;
    }
    // What the library holds of this server's folder (names compare without letter case, as the
    // library finds its files).
    QSet<QString> known;
    // With --again the set stays empty, so every file is read and added again, including those
    // already saved.
    if (!again) {
        QString why;
        // The library's file names for this server and genre type. They are kept lower-case and
        // compared the same way below.
        const auto files = LibraryStore(db).filesOfServer(*type, srv.Code, &why);
        if (!files) {
            c.err << "kelvaroctl import: the library cannot be read: " << why << "\n";
            return 1;
        }
        for (const QString& f : *files)
            known.insert(f.toLower());
    }

    ImportReadOptions options;
    options.withTag = !noTag;
    options.silenceDb = station.config().cueSilenceDb;
    options.coverFolder = dryRun ? QString() : station.folder().coverFolder();
    QStringList names;
    // Each source becomes folder/name. The reader lambda splits it back at the last slash.
    for (const Source& s : std::as_const(sources))
        names.append(s.folder + QLatin1Char('/') + s.name);
    // The pipeline calls this once for each name. The lambda only reads known, options, copy,
    // dryRun and genreFolder, and none of these change while the pipeline runs.
    ImportPipeline pipeline(names, [&](const QString& full, const std::function<bool()>& cancelled) {
        const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
        const QString from = full.left(slash), name = full.mid(slash + 1);
        ImportedFile f;
        f.fileName = name;
        // Each call gets its own copy of the options carrying this file's cancellation check.
        ImportReadOptions own = options;
        own.cancelled = cancelled;
        // Only files outside the genre folder are copied. A --copy source that already lies in the
        // folder is handled as it would be without --copy.
        if (copy && from != genreFolder) {
            // A copy made by an earlier run (same content, under its name or a numbered one).
            const QString earlier = existingCopy(full, genreFolder);
            // A copy made by an earlier run that the library already holds is passed over without
            // reading the file again.
            if (!earlier.isEmpty() && known.contains(earlier.toLower())) {
                f.fileName = earlier;
                f.skipped = ImportSkip::InLibrary;
                return f;
            }
            f = readImportFile(from, name, own);
            // A failed read, or a dry run, returns before anything is copied, so a dry run leaves
            // the genre folder as it was.
            if (!f.ok() || dryRun)
                return f;
            bool copied = false;
            QString why;
            const QString copyName = copyIntoFolder(full, genreFolder, &copied, &why);
            // An empty name means the copy did not happen. The file is reported as unreadable,
            // with copyIntoFolder's reason as the detail.
            if (copyName.isEmpty()) {
                f.skipped = ImportSkip::Unreadable;
                f.detail = why;
            } else if (known.contains(copyName.toLower())) {
                f.skipped = ImportSkip::InLibrary;
            }
            // The row takes the name of the copy inside the genre folder. The source name is kept
            // only when the copy failed.
            f.fileName = copyName.isEmpty() ? name : copyName;
            return f;
        }
        if (known.contains(name.toLower())) {
            f.skipped = ImportSkip::InLibrary;
            return f;
        }
        return readImportFile(from, name, own);
    });

    // The handlers are installed only from here on. A signal during argument parsing, listing or
    // reading the library goes to whatever handler was set before.
    const InterruptFlag interrupt;
    ImportBatch batch(station.servers, station.folder());
    // Lower-case names added in this run, so a file reached twice (for example, named directly and
    // also found in a listed folder) is added once.
    QSet<QString> inRun; // names gathered in this run, lower-case
    QStringList pendingNotes;
    int done = 0;
    bool saveFailed = false;
    // Saves the batch in hand in one transaction and reports its files.
    const auto saveBatch = [&]() {
        QList<ImportRow> rows = batch.rows();
        if (rows.isEmpty())
            return true;
        if (!dryRun) {
            ImportSaveFailure failure;
            if (!saveImportRows(db, rows, {}, &failure)) {
                bar.end();
                c.err << "kelvaroctl import: a batch of " << rows.size() << " files was not saved: "
                      << (failure.row ? failure.row->path + QStringLiteral(": ") : QString())
                      << failure.detail << "\n";
                return false;
            }
        }
        for (const ImportRow& r : std::as_const(rows)) {
            report.append(
                QJsonObject{{QStringLiteral("file"), r.path},
                            {QStringLiteral("Id"), r.id},
                            {QStringLiteral("artist"), r.artist},
                            {QStringLiteral("title"), r.title},
                            {QStringLiteral("seconds"), r.seconds},
                            {QStringLiteral("length"), std::round(r.extras.lengthSeconds * 100.0) / 100.0}});
            say(r.path + QStringLiteral(": ") + (dryRun ? QStringLiteral("would be ") : QString()) + r.id);
        }
        saved += int(rows.size());
        batch.rebuild();
        // The audit comes after the save, so when it fails the rows stay saved, yet the run still
        // ends with 1.
        if (!dryRun)
            if (const auto e = auditImport(c.trail(station.clock().now()), rows)) {
                bar.end();
                c.err << "kelvaroctl import: saved, but the audit log was not written: " << *e << "\n";
                return false;
            }
        return true;
    };

    for (;;) {
        // An interrupt cancels the pipeline once. The loop keeps taking results until End, so
        // files already read still go into the batch and are saved by the final saveBatch.
        if (interrupt.raised() && !pipeline.cancelled())
            pipeline.cancel();
        ImportedFile f;
        // Waiting at most 100 ms lets the loop notice a signal even while no file is finishing.
        const ImportPipeline::Wait w = pipeline.next(&f, std::chrono::milliseconds(100));
        if (w == ImportPipeline::Wait::End)
            break;
        if (w == ImportPipeline::Wait::TimedOut)
            continue;
        ++done;
        // The checks run in order: already in the library, failed read, repeated in this run, then
        // id assignment. Only an accepted file is recorded in inRun.
        if (f.skipped == ImportSkip::InLibrary)
            skip(f.fileName, toString(ImportSkip::InLibrary), false);
        else if (!f.ok())
            skip(f.fileName, f.why());
        else if (inRun.contains(f.fileName.toLower()))
            skip(f.fileName, QStringLiteral("named twice in this import"), false);
        else if (!batch.add(srv.Code, *genreCode, f, nullptr))
            skip(f.fileName, QStringLiteral("no unused id could be made"));
        else
            inRun.insert(f.fileName.toLower());
        // Notes from the reader are shown even for files that were skipped.
        for (const QString& note : std::as_const(f.notes))
            say(f.fileName + QStringLiteral(": ") + note);
        if (terminal)
            bar.show(done, pipeline.total());
        // A full batch is saved at once. For example, with a batch size of 200 and 450 files,
        // saves happen at 200 and 400, and the last 50 are saved after the loop.
        if (batch.count() >= batchSize && !saveBatch()) {
            saveFailed = true;
            break;
        }
    }
    // Saves the remainder, also after an interrupt, unless a batch already failed.
    if (!saveFailed && !saveBatch())
        saveFailed = true;
    bar.end();

    const bool stopped = interrupt.raised();
    if (json) {
        c.out << QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("saved"), !saveFailed && !dryRun},
                                      {QStringLiteral("interrupted"), stopped},
                                      {QStringLiteral("files"), report}})
                .toJson(QJsonDocument::Indented));
    } else {
        // names.size() counts every listed source, including those passed over. Arguments skipped
        // while listing are not in it.
        c.out << (dryRun ? "would import " : "imported ") << saved << " of " << names.size() << " files";
        if (inLibrary > 0)
            c.out << ", " << inLibrary << " in the library already";
        if (failed > 0)
            c.out << ", " << failed << " skipped";
        c.out << "\n";
    }
    if (stopped) {
        c.err << "kelvaroctl import: stopped; " << saved
              << " files were saved. Run the same command again to import the rest: files already in the "
                 "library are passed over.\n";
        // 130 is the usual shell status for an end by SIGINT (128 + 2). It is returned for SIGTERM
        // too.
        return 130;
    }
    // Files passed over because they are in the library or were named twice do not make the exit
    // code 1.
    return saveFailed || failed > 0 ? 1 : 0;
}

} // namespace kelvaro::cli
