/*
 * Makes a label behave as a push button. A left press sets the "down" style state. Any release
 * clears it, and emits released only when the pointer is still over an enabled label.
 */
#include "ClickLabel.h"

#include "Style.h"

#include <QMouseEvent>

namespace kelvaro::ui {

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setDown(false);
}

void ClickLabel::setDown(bool down)
{
    style::setState(this, "down", down);
}

void ClickLabel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        setDown(true);
    QLabel::mousePressEvent(e);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    setDown(false);
    // A release outside the label's rect cancels the click but still clears the down state.
    if (isEnabled() && rect().contains(e->position().toPoint()))
        Q_EMIT released();
    QLabel::mouseReleaseEvent(e);
}

} // namespace kelvaro::ui
