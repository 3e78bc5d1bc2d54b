/*
 * Holds the widget-free arithmetic behind a level meter, a position slider and an in-place
 * editor's cursor. MeterModel turns a level into lit segments and a falling peak. SliderModel
 * keeps Minimo, Maximo and Posicion in range and maps the position to the thumb's left edge, and
 * back again during a drag. CellCursor walks the cells row by row.
 */
#include "MeterModel.h"

#include "base/Helpers.h"

#include <cmath>

namespace kelvaro {

int MeterModel::setValue(int value, const QTime& now)
{
    m_value = value;
    // A level of 64 gives 64*8/128 = 4 segments. A level of 0 still lights one segment, and
    // anything above 128 stays at eight.
    m_lit = qBound(1, toWhole(double(value) * kSegments / 128.0), kSegments);
    if (m_peak < m_lit) {
        m_peak = m_lit;
        m_peakRaised = now;
    } else if (m_peakRaised.isValid() && m_peakRaised.msecsTo(now) >= 1000 && m_peak > m_lit) {
        --m_peak;
    }
    return m_lit;
}

bool SliderModel::setMaximo(int v)
{
    if (v <= m_min || v <= 1)
        return false;
    m_max = v;
    place();
    return true;
}

bool SliderModel::setMinimo(int v)
{
    if (v <= 1 || v >= m_max)
        return false;
    m_min = v;
    return true;
}

bool SliderModel::setPosicion(int v)
{
    if (m_dragging || v < m_min || v > m_max)
        return false;
    m_pos = v;
    place();
    return true;
}

void SliderModel::restorePosicion(int v)
{
    m_pos = v;
    place();
}

void SliderModel::setTrackWidth(int w)
{
    m_track = qMax(m_thumb, w);
    place();
}

void SliderModel::place()
{
    // With the default track of 333 and thumb of 15, position 50 of 100 gives (318*50)/100 = 159
    // as the left edge.
    m_left = m_max > 0 ? int(std::lround(double(m_track - m_thumb) * m_pos) / m_max) : 0;
}

void SliderModel::drag(int dx)
{
    if (!m_dragging)
        return;
    int left;
    if (m_left + dx <= 1)
        left = 0;
    else if (dx >= 0 && m_left >= m_track - m_thumb)
        left = m_track - m_thumb;
    else
        left = qMin(m_left + dx, m_track - m_thumb); // never past the end (nor past Maximo)
    m_left = left;
    // The position is read back over the whole track width, not track minus thumb. A thumb at the
    // end (left 318 on the default track) therefore gives 318*100/333 = 95.
    m_pos = m_track > 0 ? int(qint64(left) * m_max / m_track) : 0;
}

int SliderModel::release()
{
    m_dragging = false;
    return m_pos;
}

void CellCursor::step(int rows, int columns)
{
    if (row < 0 || rows <= 0 || columns <= 0)
        return;
    // The column wraps to 0 before the row advances, and the row wraps from the last one back to
    // 0. A cursor with row -1 stays where it is.
    column = (column + 1) % columns;
    if (column == 0)
        row = (row + 1) % rows;
}

} // namespace kelvaro
