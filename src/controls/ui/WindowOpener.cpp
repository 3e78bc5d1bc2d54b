/*
 * Walks up the parent chain from the given widget, starting with the widget itself, to the nearest
 * WindowOpener; without one, the window shows itself and is deleted when closed.
 */
#include "WindowOpener.h"

#include <QWidget>

namespace kelvaro::ui {

void openFrom(QWidget* from, QWidget* w)
{
    for (QWidget* p = from; p; p = p->parentWidget())
        if (auto* opener = dynamic_cast<WindowOpener*>(p)) {
            opener->placeInCurrentDesktop(w);
            return;
        }
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

} // namespace kelvaro::ui
