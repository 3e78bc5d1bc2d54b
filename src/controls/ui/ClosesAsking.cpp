#include "ClosesAsking.h"

#include "Messages.h"

#include <QCloseEvent>
#include <QPointer>
#include <QWidget>

namespace kelvaro::ui {

QWidget* ClosesAsking::self()
{
    return dynamic_cast<QWidget*>(this);
}

void ClosesAsking::closeThen(std::function<void(bool)> done)
{
    if (m_asking) { // already asking: the answer to that question decides
        if (done)
            done(false);
        return;
    }
    m_asking = true;
    QPointer<QWidget> window = self();
    prepareToClose([this, window, done](bool ready) {
        if (!window) {
            if (done)
                done(true);
            return;
        }
        m_asking = false;
        if (ready) {
            m_ready = true;
            if (!m_inCloseEvent) // answered later: close now; else the close event goes on
                closeWorkingWindow(window);
        }
        if (done)
            done(ready);
    });
}

bool ClosesAsking::mayClose(QCloseEvent* e)
{
    if (!m_ready && !m_asking) {
        m_inCloseEvent = true;
        closeThen({});
        m_inCloseEvent = false;
    }
    if (m_ready)
        return true; // nothing to ask, or saved at once
    e->ignore();
    return false;
}

} // namespace kelvaro::ui
