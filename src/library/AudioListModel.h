#pragma once
// The rows of the audio browser: the audios of one genre of the live library, in collection
// order, looked up afresh on every question (nothing copied, no audio pointer kept). Music rows
// show artist, title and length, the others name and length. Each row carries its tag
// (server^genre^Id) for drags and the property sheet, and the full path of its file. Whether a
// file is missing is found out on a thread of its own after the rows are shown; missing rows say
// so (MissingRole) as the answers come in. UI thread.

#include "AudioRef.h"
#include "LibraryModel.h"
#include "WorkerThread.h"

#include "storage/GenreType.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace kelvaro {

class AudioListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role
    {
        TagRole = Qt::UserRole + 1, // server^genre^Id
        PathRole,                   // the file's full path
        MissingRole,                // true once the file is known to be missing
    };

    // library: where the live library is held (it may be replaced; the rows follow on reset()).
    explicit AudioListModel(const std::unique_ptr<clsBiblio>& library, QObject* parent = nullptr);
    ~AudioListModel() override;

    // Shows a genre of a server and starts the file checks.
    void show(const QString& server, const QString& serverFolder, const QString& genre, GenreType type);
    void clear();
    // Shows the same genre again as the library now holds it (after it was replaced or changed).
    void reload();
    // Column captions, in column order.
    void setHeaders(const QStringList& music, const QStringList& others);

    QString server() const { return m_server; }
    QString genre() const { return m_genre; }
    std::optional<GenreType> type() const { return m_genre.isEmpty() ? std::nullopt : std::optional(m_type); }
    std::optional<AudioRef> refAt(int row) const;
    QString pathAt(int row) const;
    bool missingAt(int row) const;
    int missingCount() const { return m_missing; }
    bool checking() const { return m_checking; }
    // The row of an audio in the shown genre, -1 when it is not there.
    int rowOf(const QString& id) const;

    // The first row whose first column begins with text (letter case aside), else the first with
    // a later column that does; -1 when none does.
    int find(const QString& text) const;
    // Whether a column of the row begins with text (letter case aside).
    bool matches(int row, const QString& text) const;
    // Takes the audio of that row out of the live library (the database is the caller's).
    bool removeAudioAt(int row);
    // The row's texts changed in the library.
    void rowChanged(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The tag of the first row given (the row the operator drags).
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

Q_SIGNALS:
    // Rows were found missing; count: how many so far.
    void missingFound(int count);
    void checksDone();

private:
    const clsAudios* audios() const;
    QString cell(const clsAudio& a, int column) const;
    void startChecks();

    const std::unique_ptr<clsBiblio>& m_library;
    QString m_server, m_serverFolder, m_genre, m_folder;
    GenreType m_type = GenreType::Music;
    int m_rows = 0;
    std::vector<char> m_missingRows;
    int m_missing = 0;
    bool m_checking = false;
    int m_run = 0;
    QStringList m_musicHeaders, m_otherHeaders;
    WorkerThread m_worker;
};

// Which of the files names (in folder) are missing: one listing of the folder, letter case
// aside where the exact name is not there. Indexes into names. cancelled: asked between steps.
std::vector<int> missingFiles(const QString& folder, const QStringList& names,
                              const std::function<bool()>& cancelled = {});

} // namespace kelvaro
