/*
 * Paints a two-pixel etched line: the line colour on the top row and the highlight colour on the
 * row below, both taken from the palette by default.
 */
#include "X3DLine.h"

#include <QPainter>

namespace kelvaro::ui {

X3DLine::X3DLine(QWidget* parent)
    : QWidget(parent), m_line(palette().color(QPalette::Dark)), m_highlight(palette().color(QPalette::Light))
{
    setFixedHeight(2);
}

void X3DLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(m_line);
    p.drawLine(0, 0, width(), 0);
    p.setPen(m_highlight);
    p.drawLine(0, 1, width(), 1);
}

} // namespace kelvaro::ui
