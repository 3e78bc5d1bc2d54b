/*
 * Draws a fixed 22 by 58 segment meter from MeterModel; each setValue stamps the value with the
 * current time and repaints at once.
 */
#include "VuMeter.h"

#include <QPainter>
#include <QTime>

namespace kelvaro::ui {

VuMeter::VuMeter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ctlVuMeter"));
    setFixedSize(22, 58);
}

void VuMeter::setValue(int value)
{
    m_model.setValue(value, QTime::currentTime());
    repaint();
}

void VuMeter::paintEvent(QPaintEvent*)
{
    static const QColor bands[3] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)};
    QPainter p(this);
    p.fillRect(rect(), QColor(12, 14, 16));
    const int h = qMax(1, height() / MeterModel::kSegments);
    for (int i = 0; i < MeterModel::kSegments; ++i) {
        const QRect band(1, height() - (i + 1) * h, width() - 2, h - 1);
        const QColor c = bands[MeterModel::band(i)];
        // Segments below the lit count show their band colour; the rest show it much darker.
        p.fillRect(band, i < m_model.lit() ? c : c.darker(500));
    }
    // Clamped so the peak line is drawn even when the peak is zero.
    const int peak = qBound(1, m_model.peak(), MeterModel::kSegments);
    const int y = qMax(0, height() - peak * h - 1);
    p.setPen(QColor(0, 255, 255));
    p.drawLine(0, y, width() - 1, y);
}

} // namespace kelvaro::ui
