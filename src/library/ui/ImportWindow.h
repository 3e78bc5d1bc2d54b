#pragma once
// mp3Import, the music importer: a server and one of its genres, the audios gathered for it (the
// batch, ImportSession), and "Salvar y Terminar", which writes the whole batch in one transaction
// off the UI thread and puts the rebuilt library in place. Mp3Add picks the files, EsperaProceso
// shows the reading. Closing with a batch asks first.

#include "controls/MeterModel.h"
#include "controls/ui/ClosesAsking.h"
#include "library/ImportJobs.h"
#include "library/ImportSession.h"
#include "station/Texts.h"
#include "users/Permissions.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace kelvaro {
class Station;
}

namespace kelvaro::ui {

class Mp3AddWindow;

class ImportWindow : public QWidget, public ClosesAsking
{
    Q_OBJECT
public:
    ImportWindow(Station& station, AudioIdSource ids = {}, QWidget* parent = nullptr);
    ~ImportWindow() override;
    // Who imports: the saved audios go into the audit trail under them.
    void setActor(const Actor& actor) { m_actor = actor; }

    ImportSession& session() { return m_session; }
    QTreeWidget* shownList() const;
    // Opens the file picker for the genre shown (nullptr with none).
    Mp3AddWindow* openPicker();
    // Adds files of the genre's folder (what the picker's "Agregar" does); those the library holds
    // are passed over unless again.
    void addFiles(const QStringList& names, bool withTag, bool again = false);
    bool reading() const { return m_reader.running(); }
    void saveAll();
    bool saving() const { return m_saver.running() || m_reloader.running(); }

Q_SIGNALS:
    void filesAdded();
    void saved();

protected:
    void closeEvent(QCloseEvent* e) override;
    void prepareToClose(std::function<void(bool)> ready) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showServer(int index);
    void pickGenre(int row);
    void fillList();
    void appendRow(const clsAudio& a, int position);
    void removeSelected();
    void clearGenre();
    void clearAll();
    void onRead(const QList<ImportedFile>& files);
    void onReadFinished();
    void onSaved();
    void onReloaded();
    void endSave();
    void showCellMenu(QTreeWidget* list, const QPoint& pos);
    void editCell();
    void commitCell();
    void setBusy(bool busy);

    Station& m_station;
    Actor m_actor;
    ImportSession m_session;
    ImportReader m_reader;
    ImportSaver m_saver;
    LibraryReloader m_reloader;
    Texts m_text;
    QComboBox* m_cboServer;
    QListWidget* m_lstGeneros;
    QLabel* m_lbGenActual;
    QTreeWidget* m_lsvMp3Musik;
    QTreeWidget* m_lsvMp3Otros;
    QLineEdit* m_txtEditar;
    QMenu* m_cellMenu;
    QPushButton* m_btAgrAudio;
    QPushButton* m_btXAudio;
    QPushButton* m_btXGen;
    QPushButton* m_btXTodas;
    QPushButton* m_btSalTodas;
    CellCursor m_cell;
    QTreeWidget* m_cellList = nullptr;
    QPointer<Mp3AddWindow> m_picker;
    QPointer<QWidget> m_wait;
    // The genre a reading run adds to, and what it skipped.
    QString m_readServer, m_readGenre;
    QStringList m_skipped;
    QStringList m_notes;  // what could not be taken from files that were added
    int m_passedOver = 0; // files in the library, not read
};

} // namespace kelvaro::ui
