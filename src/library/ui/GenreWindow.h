#pragma once
// frmGeneros: the genres of one server, listed, created, edited and (when empty) removed. The
// window shows what GenreAdmin decides; a refused entry stays as typed, with the reason shown.

#include "library/GenreAdmin.h"
#include "station/Texts.h"
#include "storage/LibraryDb.h"
#include "users/Permissions.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kelvaro {
class Clock;
}

namespace kelvaro::ui {

class GenreWindow : public QWidget
{
    Q_OBJECT
public:
    // db: the window's own connection (it may be closed: type changes are then refused).
    GenreWindow(std::unique_ptr<LibraryDb> db, const StationFolder& station, const ServerTable& servers,
                const QString& mainServerCode, GenreAdmin::FormatsNaming formatsNaming, const Actor& actor,
                const Clock& clock, Texts texts, QWidget* parent = nullptr);
    ~GenreWindow() override;

    GenreAdmin& admin() { return m_admin; }
    QPushButton* removeButton() const { return m_btQuitar; }
    // Asks, then removes the picked genre.
    void askRemove();

private:
    void showServer(int index);
    void showPicked(int row);
    void pressNew();
    void pressEdit();
    void store();
    void endEntry();
    void refuse(const GenreStoreResult& r);
    GenreFields typed() const;

    std::unique_ptr<LibraryDb> m_db;
    GenreAdmin m_admin;
    StationFolder m_station;
    Actor m_actor;
    const Clock& m_clock;
    Texts m_text;
    QComboBox* m_cboServer;
    QListWidget* m_lstGen;
    QGroupBox* m_frmInfo;
    QLineEdit* m_txtNombre;
    QLineEdit* m_txtDescr;
    QComboBox* m_cboTipo;
    QPushButton* m_btNuevo;
    QPushButton* m_btEditar;
    QPushButton* m_btQuitar;
};

} // namespace kelvaro::ui
