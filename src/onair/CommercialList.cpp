/*
 * Updates the commercial rows, a row's icon and the selection, signalling only on a real change;
 * positions count from 1.
 */
#include "CommercialList.h"

namespace kelvaro {

void CommercialList::setRows(const QList<CommercialRow>& rows)
{
    m_rows = rows;
    // New rows clear the selection before reset is signalled.
    m_selected = 0;
    Q_EMIT reset();
}

void CommercialList::setIcon(int i, const QString& icon)
{
    if (i < 1 || i > count() || m_rows[i - 1].icon == icon)
        return;
    m_rows[i - 1].icon = icon;
    Q_EMIT rowChanged(i);
}

void CommercialList::setSelected(int i)
{
    // Any position outside 1..count() becomes 0, meaning no row selected.
    i = (i >= 1 && i <= count()) ? i : 0;
    if (i == m_selected)
        return;
    m_selected = i;
    Q_EMIT selectionChanged(i);
}

} // namespace kelvaro
