/*
 * Exposes CommercialList's 1-based rows as a 0-based Qt list model, shown with block rows on tan
 * and commercials indented. The row count is cached in m_count and changes only inside
 * beginResetModel/endResetModel, so views never see a count change without a reset. A rowChanged
 * for list row i becomes dataChanged for model row i−1, and rows outside 1..m_count are ignored.
 */
#include "CommercialListModel.h"

#include "controls/ui/ImageList.h"
#include "onair/CommercialList.h"

#include <QBrush>
#include <QColor>

namespace kelvaro::ui {

CommercialListModel::CommercialListModel(CommercialList& list, QObject* parent)
    : QAbstractListModel(parent), m_list(list), m_count(list.count())
{
    connect(&list, &CommercialList::reset, this, [this] {
        beginResetModel();
        m_count = m_list.count();
        endResetModel();
    });
    connect(&list, &CommercialList::rowChanged, this, [this](int i) {
        if (i >= 1 && i <= m_count)
            Q_EMIT dataChanged(index(i - 1), index(i - 1));
    });
}

int CommercialListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant CommercialListModel::data(const QModelIndex& index, int role) const
{
    // Checking the list's own count as well keeps data from reading past a list that shrank before
    // its reset arrived.
    if (!index.isValid() || index.row() >= m_count || index.row() >= m_list.count())
        return {};
    const CommercialRow& r = m_list.row(index.row() + 1);
    switch (role) {
    case Qt::DisplayRole:
        // Commercial rows get four leading spaces so they sit under their block.
        return r.isBlock() ? r.text : QStringLiteral("    ") + r.text;
    case Qt::DecorationRole:
        return r.icon.isEmpty() ? QVariant() : QVariant(ImageList::icon(r.icon));
    case Qt::BackgroundRole:
        return QBrush(r.isBlock() ? QColor(218, 203, 159) : QColor(Qt::white));
    case Qt::ForegroundRole:
        return QBrush(r.isBlock() ? QColor(20, 40, 120) : QColor(Qt::black));
    default:
        return {};
    }
}

} // namespace kelvaro::ui
