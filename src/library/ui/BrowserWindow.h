#pragma once
// frmMp3Browser: the audios of the live library, one tab per genre of the chosen server, over a
// list model that copies nothing (AudioListModel). Missing files are red (checked on a thread of
// their own) and lbError says so; columns sort by a click on their header; search (the next match
// on each further search, "not found" said), pre-listen (what plays is shown until it ends), drag
// of a row (its tag, as a MIME type), the property sheet of a music row ("Editar" or a double
// click), and removal (by Id, in the database at once, then in memory), which needs the library
// permission (the link is not there without it).

#include "library/AudioListModel.h"
#include "library/GenreCatalog.h"
#include "station/Texts.h"
#include "users/Permissions.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QTabBar;
class QTimer;
class QTreeView;

namespace kelvaro {
class Station;
namespace audio {
class AudioSystem;
class MediaGraph;
} // namespace audio
} // namespace kelvaro

namespace kelvaro::ui {

class ClickLabel;

class BrowserWindow : public QWidget
{
    Q_OBJECT
public:
    // audio: where pre-listening plays (nullptr: no pre-listen).
    BrowserWindow(Station& station, audio::AudioSystem* audio, const Actor& actor, QWidget* parent = nullptr);
    ~BrowserWindow() override;
    // The output pre-listening plays on: never the air's (nothing: no pre-listen, and Play says so).
    void setPreListenOutput(std::optional<int> device) { m_cueOutput = device; }

    AudioListModel& model() { return m_model; }
    QTreeView* list() const { return m_lstMp3s; }
    QTabBar* tabs() const { return m_xTabs; }
    QLabel* errorLabel() const { return m_lbError; }
    QLabel* searchLabel() const { return m_lbSearch; }
    QLabel* playingLabel() const { return m_lbPlaying; }
    ClickLabel* removeLink() const { return m_btX; }
    ClickLabel* editLink() const { return m_btEdit; }
    // The model row of the row selected in the list (which may be sorted), -1 when none.
    int currentRow() const;
    // Selects the row of the model in the list.
    void selectRow(int row);
    // Sorts the list by a column, as a click on its header does.
    void sortBy(int column, Qt::SortOrder order = Qt::AscendingOrder);
    void chooseServer(int index);
    void showTab(int index);
    // The next row after the selected one (in the list's order, from the top again) whose text
    // begins with text; false (and "not found" shown) when none does.
    bool search(const QString& text);
    // Asks question 134 for the selected row, then removes it.
    void askRemove();
    // Removes the audio of a row: the database first; a failure removes nothing.
    bool removeRow(int row);
    // Opens the property sheet of the selected row (music tabs only).
    QWidget* openSheet();
    // The sheet has closed: the list is usable again, with what the sheet saved.
    void sheetClosed();

private:
    void play();
    void stop();
    void showPlaying();
    void followLibrary();
    std::optional<GenreType> shownType() const;

    Station& m_station;
    audio::AudioSystem* m_audio;
    std::optional<int> m_cueOutput;
    AudioListModel m_model;
    clGeneros m_catalogue;
    QString m_serverCode, m_serverPath;
    const clsBiblio* m_libraryShown = nullptr;
    quint64 m_revisionShown = 0;
    std::unique_ptr<audio::MediaGraph> m_graph;
    Texts m_text;
    Actor m_actor;
    QSortFilterProxyModel* m_sorted;
    QString m_playingText;
    QTimer* m_playingTimer;
    QComboBox* m_cboServers;
    QTabBar* m_xTabs;
    QTreeView* m_lstMp3s;
    QLineEdit* m_txtBuscar;
    ClickLabel* m_btX;
    ClickLabel* m_btEdit;
    QLabel* m_lbError;
    QLabel* m_lbSearch;
    QLabel* m_lbPlaying;
    QPointer<QWidget> m_sheet;
};

} // namespace kelvaro::ui
