/*
 * Serves one genre of the live library as a table model and reads each audio through audios() on
 * every call, so rows never keep pointers into the library. Row n is the collection's Item n + 1.
 * show resets the rows to the genre's count and starts a background check. The worker runs
 * missingFiles on a copy of the file names and queues the missing indexes back to the UI thread.
 * There a run counter drops answers that belong to an older show, reload or clear. Flags in
 * m_missingRows feed MissingRole, dataChanged and missingFound.
 */
#include "AudioListModel.h"

#include "AudioPaths.h"

#include "base/Helpers.h"

#include <QDirIterator>
#include <QMimeData>
#include <QSet>

namespace kelvaro {

namespace {
// Fewer names than this are looked up one by one; more, against one listing of the folder.
constexpr int kListFolderFrom = 256;
} // namespace

// Below 256 names, each name gets its own existence check. From 256 names on, the folder is listed
// once into an exact set and a case-folded set, and each name is tested against those sets. For
// example, 300 names in a folder of 2000 files cost one listing instead of 300 lookups. stop is
// asked before each name or listed file, so a cancel returns only the indexes found so far.
std::vector<int> missingFiles(const QString& folder, const QStringList& names,
                              const std::function<bool()>& cancelled)
{
    std::vector<int> missing;
    // An empty cancelled function means the check never stops early.
    const auto stop = [&] { return cancelled && cancelled(); };
    const auto lookUp = [&](int i) {
        if (!FileExists(folder + QLatin1Char('/') + names[i]))
            missing.push_back(i);
    };
    if (names.size() < kListFolderFrom) {
        for (int i = 0; i < names.size() && !stop(); ++i)
            lookUp(i);
        return missing;
    }
    QSet<QString> exact, folded;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext() && !stop()) {
        it.next();
        const QString name = it.fileName();
        exact.insert(name);
        // A name counts as present when it matches exactly or after case folding, so "Song.mp3" in
        // the list finds "song.mp3" in the folder.
        folded.insert(name.toCaseFolded());
    }
    for (int i = 0; i < names.size() && !stop(); ++i) {
        const QString& n = names[i];
        if (n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\')))
            lookUp(i); // a name with a folder part: not in this folder's listing
        else if (!exact.contains(n) && !folded.contains(n.toCaseFolded()))
            missing.push_back(i);
    }
    return missing;
}

AudioListModel::AudioListModel(const std::unique_ptr<clsBiblio>& library, QObject* parent)
    : QAbstractTableModel(parent), m_library(library)
{
}

// The worker is stopped before the members its task reaches through this are destroyed.
AudioListModel::~AudioListModel()
{
    m_worker.stop();
}

const clsAudios* AudioListModel::audios() const
{
    // nullptr is returned when no genre is shown, no library is held, the server is unknown, or
    // the genre is unknown.
    if (!m_library || m_genre.isEmpty())
        return nullptr;
    const clsSrv* srv = m_library->Item(m_server);
    const clsGenre* g = srv ? srv->GensInSrv.Item(m_genre) : nullptr;
    return g ? &g->AudiosInGen : nullptr;
}

void AudioListModel::setHeaders(const QStringList& music, const QStringList& others)
{
    m_musicHeaders = music;
    m_otherHeaders = others;
    // With no genre shown, columnCount is 0, so no range is signalled.
    if (columnCount() > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void AudioListModel::show(const QString& server, const QString& serverFolder, const QString& genre,
                          GenreType type)
{
    // The reset covers every field change, so views never see one genre's row count with another
    // genre's columns.
    beginResetModel();
    m_server = server;
    m_serverFolder = serverFolder;
    m_genre = genre;
    m_type = type;
    m_folder = audioFolder(serverFolder, type);
    const clsAudios* a = audios();
    m_rows = a ? a->Count() : 0;
    // Each row gets one flag, which stays 0 until the check thread reports that row missing.
    m_missingRows.assign(size_t(m_rows), 0);
    m_missing = 0;
    endResetModel();
    // Checks start after endResetModel, so the new rows are in place before any missing answer
    // arrives.
    startChecks();
}

void AudioListModel::reload()
{
    // When nothing is shown, the model stays empty instead of showing an unset genre.
    if (m_genre.isEmpty())
        return;
    show(m_server, m_serverFolder, m_genre, m_type);
}

void AudioListModel::clear()
{
    m_worker.stop();
    // Bumping the run makes any answer already queued by the stopped worker fail its run check.
    ++m_run;
    beginResetModel();
    m_server.clear();
    m_genre.clear();
    m_rows = 0;
    m_missingRows.clear();
    m_missing = 0;
    m_checking = false;
    endResetModel();
}

void AudioListModel::startChecks()
{
    m_worker.stop();
    // Each start takes a new run number; the queued result compares it with m_run and is dropped
    // if a later show or clear happened in between.
    const int run = ++m_run;
    const clsAudios* a = audios();
    if (!a || m_rows == 0) {
        m_checking = false;
        return;
    }
    // The file names go to the check thread as shared copies of the library's texts.
    QStringList names;
    names.reserve(m_rows);
    for (const clsAudio& audio : *a)
        names.append(audio.Path);
    m_checking = true;
    const QString folder = m_folder;
    m_worker.start([this, run, folder, names] {
        std::vector<int> missing = missingFiles(folder, names, [this] { return m_worker.cancelled(); });
        // A cancelled run posts nothing, so partial results are never reported.
        if (m_worker.cancelled())
            return;
        // The result is queued to the model's thread, so m_missingRows, the counters and the
        // signals are only touched on the UI thread.
        QMetaObject::invokeMethod(
            this,
            [this, run, missing = std::move(missing)] {
                if (run != m_run)
                    return;
                m_checking = false;
                for (int row : missing) {
                    // Rows beyond the current flag vector and rows already flagged are skipped, so
                    // the count grows at most once per row.
                    if (row >= int(m_missingRows.size()) || m_missingRows[size_t(row)])
                        continue;
                    m_missingRows[size_t(row)] = 1;
                    ++m_missing;
                    const QModelIndex first = index(row, 0);
                    Q_EMIT dataChanged(first, first.siblingAtColumn(columnCount() - 1));
                }
                // missingFound fires only when at least one row is missing; checksDone fires in
                // every case that reaches this point.
                if (m_missing > 0)
                    Q_EMIT missingFound(m_missing);
                Q_EMIT checksDone();
            },
            Qt::QueuedConnection);
    });
}

int AudioListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int AudioListModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_genre.isEmpty())
        return 0;
    // Music has three columns (artist, title, length); other types have two (name and length).
    return m_type == GenreType::Music ? 3 : 2;
}

QString AudioListModel::cell(const clsAudio& a, int column) const
{
    if (column == 0)
        return a.Artist;
    if (m_type == GenreType::Music && column == 1)
        return a.Title;
    // Every column that is not artist or music title shows the length.
    return MinSec(a.Seconds);
}

QVariant AudioListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const clsAudios* list = audios();
    // An index row n reads the collection's Item n + 1.
    const clsAudio* a = list ? list->Item(index.row() + 1) : nullptr;
    if (!a)
        return {}; // the library changed under the rows: they follow on the next reload
    switch (role) {
    case Qt::DisplayRole:
        return cell(*a, index.column());
    case TagRole:
        return AudioRef{m_server, m_genre, a->Id}.tag();
    case PathRole:
        return m_folder + QLatin1Char('/') + a->Path;
    case MissingRole:
        return missingAt(index.row());
    default:
        return {};
    }
}

QVariant AudioListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const QStringList& h = m_type == GenreType::Music ? m_musicHeaders : m_otherHeaders;
    // Sections beyond the given captions get no caption.
    return section >= 0 && section < h.size() ? QVariant(h[section]) : QVariant();
}

Qt::ItemFlags AudioListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList AudioListModel::mimeTypes() const
{
    return {QLatin1String(kAudioRowMimeType)};
}

QMimeData* AudioListModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    // Only the first index counts, so a multi-row selection drags a single audio.
    const std::optional<AudioRef> ref = refAt(indexes.first().row());
    if (!ref)
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kAudioRowMimeType), ref->tag().toUtf8());
    return mime;
}

std::optional<AudioRef> AudioListModel::refAt(int row) const
{
    const clsAudios* list = audios();
    const clsAudio* a = list && row >= 0 && row < m_rows ? list->Item(row + 1) : nullptr;
    if (!a)
        return std::nullopt;
    return AudioRef{m_server, m_genre, a->Id};
}

QString AudioListModel::pathAt(int row) const
{
    // pathAt goes through data, so an out-of-range row or an audio that has vanished yields an
    // empty string.
    return data(index(row, 0), PathRole).toString();
}

bool AudioListModel::missingAt(int row) const
{
    return row >= 0 && row < int(m_missingRows.size()) && m_missingRows[size_t(row)];
}

int AudioListModel::rowOf(const QString& id) const
{
    const clsAudios* list = audios();
    // The id lookup rejects absent ids before the walk. The walk then counts positions, matching
    // Id without regard to letter case, and returns -1 for a position past the shown rows.
    if (!list || !list->Item(id))
        return -1;
    int row = 0;
    for (const clsAudio& a : *list) {
        if (a.Id.compare(id, Qt::CaseInsensitive) == 0)
            return row < m_rows ? row : -1;
        ++row;
    }
    return -1;
}

bool AudioListModel::matches(int row, const QString& text) const
{
    const clsAudios* list = audios();
    const clsAudio* a = list && row >= 0 && row < m_rows ? list->Item(row + 1) : nullptr;
    if (!a || text.isEmpty())
        return false;
    // Title counts only for music, because only music shows a title column.
    return a->Artist.startsWith(text, Qt::CaseInsensitive) ||
           (m_type == GenreType::Music && a->Title.startsWith(text, Qt::CaseInsensitive));
}

int AudioListModel::find(const QString& text) const
{
    const clsAudios* list = audios();
    if (!list || text.isEmpty())
        return -1;
    // One pass: the first row whose artist matches, else the first whose other columns do.
    // The length ("mm:ss") can only begin with a digit: it is written out only then.
    const bool digit = text.front().isDigit();
    const bool music = m_type == GenreType::Music;
    // later holds the first title or length match and is returned only when no artist matches. For
    // example, for "Lo", an artist "Lou" at row 5 beats a title "Love" at row 2.
    int later = -1;
    int row = 0;
    for (const clsAudio& a : *list) {
        // Audios added to the library since the last reset are not shown, so the walk stops at
        // m_rows.
        if (row >= m_rows)
            break;
        if (a.Artist.startsWith(text, Qt::CaseInsensitive))
            return row;
        if (later < 0 && ((music && a.Title.startsWith(text, Qt::CaseInsensitive)) ||
                          (digit && MinSec(a.Seconds).startsWith(text, Qt::CaseInsensitive))))
            later = row;
        ++row;
    }
    return later;
}

bool AudioListModel::removeAudioAt(int row)
{
    const std::optional<AudioRef> ref = refAt(row);
    clsSrv* srv = m_library ? m_library->Item(m_server) : nullptr;
    clsGenre* g = srv ? srv->GensInSrv.Item(m_genre) : nullptr;
    if (!ref || !g)
        return false;
    // beginRemoveRows comes before the library change, so views still see the old row while they
    // prepare.
    beginRemoveRows({}, row, row);
    g->AudiosInGen.removeById(ref->id);
    // The row count, the flag vector and the missing count shrink together, so later rows keep
    // their own flags.
    --m_rows;
    if (row < int(m_missingRows.size())) {
        if (m_missingRows[size_t(row)])
            --m_missing;
        m_missingRows.erase(m_missingRows.begin() + row);
    }
    endRemoveRows();
    return true;
}

void AudioListModel::rowChanged(int row)
{
    if (row >= 0 && row < m_rows)
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

} // namespace kelvaro
