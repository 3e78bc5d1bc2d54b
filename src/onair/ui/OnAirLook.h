#pragma once
// The dark face the music and commercial windows share.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace kelvaro::ui {

inline void applyOnAirPalette(QWidget* w)
{
    w->setAttribute(Qt::WA_StyledBackground);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(49, 48, 49));
    pal.setColor(QPalette::WindowText, QColor(230, 230, 230));
    w->setPalette(pal);
}

} // namespace kelvaro::ui
