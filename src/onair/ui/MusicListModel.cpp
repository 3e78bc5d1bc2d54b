/*
 * Adapts MusicList, whose rows are numbered from 1, to a three-column Qt table model whose rows
 * start at 0, so each index is shifted by one between the two. The model keeps its own row count
 * and changes it only inside the begin/end pairs of insert, remove and reset, so views never see a
 * count the notifications have not announced. Inserts, removals and moves also repaint up to the
 * first three rows.
 */
#include "MusicListModel.h"

#include "controls/ui/ImageList.h"
#include "onair/MusicList.h"

#include <QBrush>
#include <QColor>

namespace kelvaro::ui {

MusicListModel::MusicListModel(MusicList& list, const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_headers(headers), m_count(list.count())
{
    // The list has changed when it says so; the model tells its views in the same breath.
    connect(&list, &MusicList::rowsInserted, this, [this](int first, int last) {
        // List rows are 1-based, so list rows 4..5 become model rows 3..4.
        beginInsertRows({}, first - 1, last - 1);
        m_count = m_list.count();
        endInsertRows();
        topRowsChanged();
    });
    connect(&list, &MusicList::rowsRemoved, this, [this](int first, int last) {
        beginRemoveRows({}, first - 1, last - 1);
        m_count = m_list.count();
        endRemoveRows();
        topRowsChanged();
    });
    connect(&list, &MusicList::rowsMoved, this, [this](int from, int to) {
        const int f = from - 1, t = to - 1;
        // Qt counts the destination before the move.
        if (beginMoveRows({}, f, f, {}, t > f ? t + 1 : t)) {
            endMoveRows();
        } else {
            beginResetModel();
            endResetModel();
        }
        topRowsChanged();
    });
    connect(&list, &MusicList::rowChanged, this, [this](int i) {
        // Changes to rows outside the announced count are dropped, and all three columns of the
        // row are repainted.
        if (i >= 1 && i <= m_count)
            Q_EMIT dataChanged(index(i - 1, 0), index(i - 1, 2));
    });
    connect(&list, &MusicList::reset, this, [this] {
        beginResetModel();
        m_count = m_list.count();
        endResetModel();
    });
}

void MusicListModel::topRowsChanged()
{
    // With fewer than three rows only those are repainted, and with none nothing is emitted.
    const int n = qMin(m_count, 3);
    if (n > 0)
        Q_EMIT dataChanged(index(0, 0), index(n - 1, 2));
}

int MusicListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int MusicListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant MusicListModel::data(const QModelIndex& index, int role) const
{
    // Both counts are checked, so a row the list has already lost but the model not yet heard
    // about reads as empty rather than out of range.
    if (!index.isValid() || index.row() >= m_count || index.row() >= m_list.count())
        return {};
    const MusicRow& r = m_list.row(index.row() + 1);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            // The artist is indented by two spaces per indent level, so indent 2 gives four
            // leading spaces.
            return QString(QString(r.indent * 2, QLatin1Char(' ')) + r.Artista);
        case 1:
            return r.Tema;
        default:
            return r.Salida;
        }
    case Qt::DecorationRole:
        return index.column() == 0 && !r.icon.isEmpty() ? QVariant(ImageList::icon(r.icon)) : QVariant();
    // The row on air and the one that follows it, wherever they stand.
    case Qt::ForegroundRole:
        // The on-air test comes first, so a row that is both on air and next gets the on-air
        // colours.
        if (r.uid == m_list.onAirUid())
            return QBrush(QColor(247, 155, 32));
        if (r.uid == m_list.nextUid())
            return QBrush(QColor(36, 181, 238));
        return {};
    case Qt::BackgroundRole:
        if (r.uid == m_list.onAirUid())
            return QBrush(QColor(46, 41, 12));
        if (r.uid == m_list.nextUid())
            return QBrush(QColor(7, 30, 44));
        return {};
    case Qt::ToolTipRole:
        return {};
    case Qt::UserRole:
        // UserRole carries the row's tag for code that needs the row's identity rather than its
        // text.
        return r.RowTag;
    default:
        return {};
    }
}

QVariant MusicListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size())
        return m_headers[section];
    return {};
}

Qt::ItemFlags MusicListModel::flags(const QModelIndex& index) const
{
    // The invalid index, the empty space below the rows, accepts drops so a row can be dropped
    // past the last one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

} // namespace kelvaro::ui
