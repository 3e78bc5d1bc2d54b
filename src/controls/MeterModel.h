#pragma once
// What the level meter shows: eight segments lit from the bottom for a level of 0..128 (at least
// one), and a peak marker that holds for a second, then falls one segment per repaint.

#include <QDateTime>

namespace kelvaro {

class MeterModel
{
public:
    static constexpr int kSegments = 8;

    // Takes a new level at time now (a repaint); returns the segments lit.
    int setValue(int value, const QTime& now);
    int value() const { return m_value; }
    int lit() const { return m_lit; }
    int peak() const { return m_peak; }
    // Colour band of segment i (0 = bottom): 0 green (0..3), 1 yellow (4..6), 2 red (7..8).
    static int band(int segment) { return segment < 4 ? 0 : segment < 7 ? 1 : 2; }

private:
    int m_value = 0;
    int m_lit = 1;
    int m_peak = 0;
    QTime m_peakRaised;
};

// The position slider's arithmetic: setters with their range rules, the thumb placement and the
// drag, which reports its position once, on release.
class SliderModel
{
public:
    explicit SliderModel(int trackWidth = 333, int thumbWidth = 15) : m_track(trackWidth), m_thumb(thumbWidth)
    {
    }

    int Maximo() const { return m_max; }
    int Minimo() const { return m_min; }
    int Posicion() const { return m_pos; }
    bool setMaximo(int v);
    bool setMinimo(int v);
    bool setPosicion(int v);
    void restorePosicion(int v); // as saved with the window: no range test

    int thumbLeft() const { return m_left; }
    void setTrackWidth(int w);
    int trackWidth() const { return m_track; }
    int thumbWidth() const { return m_thumb; }

    // Left button down on the thumb; a move by dx pixels within the thumb; the release, which
    // returns the position to report.
    void press() { m_dragging = true; }
    void drag(int dx);
    int release();
    bool dragging() const { return m_dragging; }

private:
    void place();

    int m_track, m_thumb;
    int m_max = 100, m_min = 1, m_pos = 50;
    int m_left = 0;
    bool m_dragging = false;
};

// The cell an in-place editor stands on, and how Commit steps it: to the next column, wrapping to
// the next row, and from the last cell to the first.
struct CellCursor
{
    int row = -1;
    int column = 0;
    void step(int rows, int columns);
};

} // namespace kelvaro
