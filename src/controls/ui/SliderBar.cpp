/*
 * Paints a slider and handles its mouse input; its values and thumb geometry come from
 * SliderModel. The setters repaint only when the model reports a change. A drag starts on a left
 * press on the thumb, moves the thumb on each move and emits CambioPosicion once, on release.
 */
#include "SliderBar.h"

#include <QMouseEvent>
#include <QPainter>

namespace kelvaro::ui {

SliderBar::SliderBar(QWidget* parent) : QWidget(parent), m_model(333, 15)
{
    setObjectName(QStringLiteral("SliderBar"));
    resize(333, 16);
    setMinimumHeight(16);
}

void SliderBar::setMaximo(int v)
{
    if (m_model.setMaximo(v))
        update();
}

void SliderBar::setPosicion(int v)
{
    if (m_model.setPosicion(v))
        update();
}

void SliderBar::resizeEvent(QResizeEvent*)
{
    // Keeps the model's track width equal to the widget's width after each resize.
    m_model.setTrackWidth(width());
}

void SliderBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int mid = height() / 2;
    p.fillRect(QRect(0, mid - 2, width(), 4), isEnabled() ? QColor(70, 74, 84) : QColor(50, 52, 58));
    p.fillRect(QRect(0, mid - 2, m_model.thumbLeft(), 4), QColor(40, 110, 190));
    const QRect thumb(m_model.thumbLeft(), 0, m_model.thumbWidth(), height());
    p.setPen(QColor(20, 20, 24));
    p.setBrush(isEnabled() ? QColor(200, 205, 212) : QColor(110, 112, 118));
    p.drawRoundedRect(thumb.adjusted(1, 1, -1, -1), 3, 3);
}

void SliderBar::mousePressEvent(QMouseEvent* e)
{
    const int x = int(e->position().x());
    if (e->button() == Qt::LeftButton && x >= m_model.thumbLeft() &&
        x < m_model.thumbLeft() + m_model.thumbWidth())
        m_model.press();
}

void SliderBar::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || !m_model.dragging())
        return;
    // The model gets the cursor's distance from the thumb's current left edge.
    m_model.drag(int(e->position().x()) - m_model.thumbLeft());
    update();
}

void SliderBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_model.dragging())
        Q_EMIT CambioPosicion(m_model.release());
}

} // namespace kelvaro::ui
