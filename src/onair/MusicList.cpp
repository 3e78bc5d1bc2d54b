/*
 * Keeps the rows in a QList that callers index from 1. Each inserted row gets a uid from a counter
 * that starts at 1. The list also tracks the selected position and the uids marked on air and
 * next. Each mutator shifts m_selected so that it stays on the same row. It then emits a
 * fine-grained signal, or, inside a batch, only notes the change, so that the outermost endBatch
 * emits a single reset.
 */
#include "MusicList.h"

namespace kelvaro {

int RowTag::seconds(bool* ok) const
{
    bool good = false;
    // "S1^ROCK^42^215" gives 215; "S1^ROCK^42" or a non-numeric field 3 gives 0 with *ok false.
    const int s = fields.size() > 3 ? fields[3].trimmed().toInt(&good) : 0;
    if (ok)
        *ok = good;
    return good ? s : 0;
}

int MusicList::indexOf(quint64 uid) const
{
    // The counter starts at 1, so uid 0 means "no row" and a mark of 0 never finds one.
    if (uid == 0)
        return 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].uid == uid)
            return i + 1;
    return 0;
}

quint64 MusicList::append(const MusicRow& row)
{
    return insert(count() + 1, row);
}

quint64 MusicList::insert(int i, const MusicRow& row)
{
    // Out-of-range positions clamp: 0 inserts at the front, anything past count() + 1 appends.
    i = qBound(1, i, count() + 1);
    m_rows.insert(i - 1, row);
    const quint64 uid = m_nextUid++;
    MusicRow& r = m_rows[i - 1];
    r.uid = uid;
    // A new row is neither on air nor next: it shows the icon of its kind.
    if (r.kindIcon.isEmpty() && r.icon != QLatin1String("awl") && r.icon != QLatin1String("awd"))
        r.kindIcon = r.icon;
    // A row inserted while carrying "awl" or "awd" and no kindIcon ends up with an empty icon.
    r.icon = r.kindIcon;
    // A selection at or after the insertion point follows its row: selected 3, insert at 2,
    // selected becomes 4.
    if (m_selected >= i)
        ++m_selected;
    if (inBatch())
        m_changedInBatch = true;
    else
        Q_EMIT rowsInserted(i, i);
    return uid;
}

void MusicList::remove(int i)
{
    if (i < 1 || i > count())
        return;
    m_rows.removeAt(i - 1);
    // The row that slides into the removed place becomes selected; removing the last row selects
    // the new last one, or 0 when the list is empty.
    if (m_selected == i)
        m_selected = qMin(i, count());
    else if (m_selected > i)
        --m_selected;
    if (inBatch())
        m_changedInBatch = true;
    else
        Q_EMIT rowsRemoved(i, i);
}

void MusicList::move(int from, int to)
{
    if (from < 1 || from > count())
        return;
    to = qBound(1, to, count());
    if (from == to)
        return;
    const bool wasSelected = m_selected == from;
    m_rows.move(from - 1, to - 1);
    // From 2 to 5 with 4 selected gives 3; from 5 to 2 with 3 selected gives 4. The > 0 test keeps
    // "none" at 0.
    if (wasSelected)
        m_selected = to;
    else if (from < m_selected && to >= m_selected)
        --m_selected;
    else if (from > m_selected && to <= m_selected && m_selected > 0)
        ++m_selected;
    if (inBatch())
        m_changedInBatch = true;
    else
        Q_EMIT rowsMoved(from, to);
}

void MusicList::clear()
{
    m_rows.clear();
    // The uid counter and the marks are not reset, so uids are never reused after a clear.
    m_selected = 0;
    if (inBatch())
        m_changedInBatch = true;
    else
        Q_EMIT reset();
}

void MusicList::setSalida(int i, const QString& salida)
{
    // Setting the same value emits nothing.
    if (i < 1 || i > count() || m_rows[i - 1].Salida == salida)
        return;
    m_rows[i - 1].Salida = salida;
    if (inBatch())
        m_changedInBatch = true;
    else
        Q_EMIT rowChanged(i);
}

void MusicList::setIcon(int i, const QString& icon)
{
    if (i < 1 || i > count() || m_rows[i - 1].icon == icon)
        return;
    m_rows[i - 1].icon = icon;
    if (inBatch())
        m_changedInBatch = true;
    else
        Q_EMIT rowChanged(i);
}

void MusicList::setMarks(quint64 onAir, quint64 next)
{
    if (onAir == next)
        next = 0;
    // The old marks are kept so the rows losing a mark get their kind icon back.
    const quint64 before[2] = {m_markOnAir, m_markNext};
    m_markOnAir = onAir;
    m_markNext = next;
    // Uids of 0 or absent rows are skipped; an unchanged mark is just refreshed again.
    for (quint64 uid : {before[0], before[1], onAir, next}) {
        const int i = indexOf(uid);
        if (i == 0)
            continue;
        const MusicRow& r = m_rows[i - 1];
        const QString icon = r.uid == onAir  ? QStringLiteral("awl")
                             : r.uid == next ? QStringLiteral("awd")
                                             : r.kindIcon;
        // setIcon emits or flags the batch itself; the else branch covers rows whose icon is right
        // but whose colours changed.
        if (r.icon != icon)
            setIcon(i, icon);
        else if (!inBatch())
            Q_EMIT rowChanged(i); // its colours
    }
}

void MusicList::setSelected(int i)
{
    // Out-of-range means none; selectionChanged is emitted even inside a batch.
    i = (i < 1 || i > count()) ? 0 : i;
    if (i == m_selected)
        return;
    m_selected = i;
    Q_EMIT selectionChanged(i);
}

void MusicList::endBatch()
{
    // An endBatch without a matching begin is ignored, and a batch that changed nothing emits no
    // reset.
    if (m_batch == 0 || --m_batch > 0)
        return;
    if (m_changedInBatch) {
        m_changedInBatch = false;
        Q_EMIT reset();
    }
}

} // namespace kelvaro
