#pragma once
// frmMp3Browser: the audios of the live library, one tab per genre of the chosen server, over a
// list model that copies nothing (AudioListModel). Missing files are red (checked on a thread of
// their own) and lbError says so; search, pre-listen, drag of a row (its tag, as a MIME type), the
// property sheet of a music row, and removal (by Id, in the database at once, then in memory).

#include "library/AudioListModel.h"
#include "library/GenreCatalog.h"
#include "station/Texts.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabBar;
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
    BrowserWindow(Station& station, audio::AudioSystem* audio, QWidget* parent = nullptr);
    ~BrowserWindow() override;
    // The output pre-listening plays on: never the air's (nothing: no pre-listen, and Play says so).
    void setPreListenOutput(std::optional<int> device) { m_cueOutput = device; }

    AudioListModel& model() { return m_model; }
    QTreeView* list() const { return m_lstMp3s; }
    QTabBar* tabs() const { return m_xTabs; }
    QLabel* errorLabel() const { return m_lbError; }
    void chooseServer(int index);
    void showTab(int index);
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
    QComboBox* m_cboServers;
    QTabBar* m_xTabs;
    QTreeView* m_lstMp3s;
    QLineEdit* m_txtBuscar;
    ClickLabel* m_btX;
    QLabel* m_lbError;
    QPointer<QWidget> m_sheet;
};

} // namespace kelvaro::ui
