#pragma once
// frmPropMusik, the property sheet of one music audio, and frmBrow, the page of albums a cover
// search found. The sheet keeps the audio's server, genre and Id (AudioSheet), never the audio;
// after edit mode it saves on closing, and closing with typed edits still in edit mode asks
// whether to save them. A cover can be searched again or taken away at any time. Without the
// library permission the sheet only shows. Closing it aborts its cover requests.

#include "library/AudioRef.h"
#include "library/AudioSheet.h"
#include "library/CoverSearch.h"
#include "station/Texts.h"
#include "storage/LibraryDb.h"
#include "users/Permissions.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTextBrowser>

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kelvaro {
class Station;
}

namespace kelvaro::ui {

class ClickLabel;

// Opens the sheet of an audio over opener's window; nullptr (after a message) when the audio is
// no longer in the library.
QWidget* openPropertySheet(Station& station, const AudioRef& ref, const Actor& actor, QWidget* opener);

// The albums page: built in memory, titles escaped; a link "javascript:N" picks album N.
class AlbumBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    AlbumBrowser(CoverSearch& search, Texts texts, QWidget* parent = nullptr);
    static QString page(const QList<FoundAlbum>& albums, const Texts& texts);
    void setAlbums(const QList<FoundAlbum>& albums);

Q_SIGNALS:
    void picked(int n);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    CoverSearch& m_search;
    Texts m_text;
    QString m_html;
    int m_count = 0;
    QHash<QUrl, QImage> m_images;
    QSet<QUrl> m_asked;
};

class PropertySheetWindow : public QDialog
{
    Q_OBJECT
public:
    PropertySheetWindow(Station& station, AudioSheet sheet, std::unique_ptr<LibraryDb> db, const Actor& actor,
                        QWidget* parent = nullptr);
    ~PropertySheetWindow() override;

    const AudioSheet& sheet() const { return m_sheet; }
    CoverSearch& coverSearch() { return m_search; }
    void setEditing(bool editing);
    void toggleEdit();
    bool changed() const { return m_changed; }
    // Whether the fields hold edits not saved yet.
    bool typedEdits() const;
    void startCoverSearch();
    // Takes the cover away (asked first in the window).
    void removeCover();
    QPushButton* editButton() const { return m_btEditar; }
    ClickLabel* searchLink() const { return m_lbBuscaCover; }
    ClickLabel* removeCoverLink() const { return m_lbQuitaCover; }
    // Opens frmBrow with the albums found.
    QDialog* showAlbums();
    ClickLabel* waitLabel() const { return m_lbWait; }

protected:
    void done(int r) override;

private:
    void onSearchState(CoverSearch::State s);
    void finishClosing(int r);
    LibraryEditor editor() const;
    void onSearchEnded();
    void showCover(const QString& path);
    SheetEdits edits() const;

    Station& m_station;
    AudioSheet m_sheet;
    std::unique_ptr<LibraryDb> m_db;
    CoverSearch m_search;
    Texts m_text;
    Actor m_actor;
    bool m_editing = false;
    bool m_changed = false;
    bool m_closing = false;
    int m_playOverShown = -1;
    QGroupBox* m_upper;
    QGroupBox* m_lower;
    QLineEdit* m_txtArtista;
    QLineEdit* m_txtTema;
    QLineEdit* m_txtAlbum;
    QSpinBox* m_udIntro;
    QSpinBox* m_udOutro;
    QComboBox* m_cboPisadores;
    QLabel* m_imgAudio;
    ClickLabel* m_lbBuscaCover;
    ClickLabel* m_lbQuitaCover;
    ClickLabel* m_lbWait;
    QProgressBar* m_busy;
    QPushButton* m_btEditar;
};

} // namespace kelvaro::ui
