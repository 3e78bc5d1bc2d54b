#pragma once
// lstMusik as a list view's model: the rows of the music player's list (columns "Artista", "Tema",
// "Salida") with their small icons, the row on air and the next in the on-air colours. Follows the list's
// signals, so a list of thousands of rows costs only what is on screen.

#include <QAbstractTableModel>

namespace kelvaro {
class MusicList;
}

namespace kelvaro::ui {

class MusicListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    MusicListModel(MusicList& list, const QStringList& headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void topRowsChanged();

    MusicList& m_list;
    QStringList m_headers;
    int m_count = 0;
};

} // namespace kelvaro::ui
