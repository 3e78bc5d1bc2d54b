/*
 * Creates a tool button for the transport rows with its object name, text and tip, no keyboard
 * focus, a hand cursor and a 44 by 30 minimum size.
 */
#include "TransportButton.h"

#include <QToolButton>

namespace kelvaro::ui {

QToolButton* transportButton(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(44, 30);
    return b;
}

} // namespace kelvaro::ui
