#pragma once
// A working window that may have to ask or save before it closes. Every way of closing it (its
// close box or exit button, logging out, the program's exit) goes through closeThen: the window
// asks what it must, without a nested event loop, and closes in the answer's continuation, or
// stays open when it cannot save (after saying why).

#include <functional>

class QCloseEvent;
class QWidget;

namespace kelvaro::ui {

class ClosesAsking
{
public:
    virtual ~ClosesAsking() = default;
    // Closes the window as its close box does: done(true) once it has closed, done(false) when it
    // stays open.
    void closeThen(std::function<void(bool closed)> done);
    bool asking() const { return m_asking; }

protected:
    // Asks and saves what is pending; ready(true) when the window may close.
    virtual void prepareToClose(std::function<void(bool ready)> ready) = 0;
    // For closeEvent: true when the event may go on; otherwise the event is ignored and the
    // window's questions start.
    bool mayClose(QCloseEvent* e);

private:
    QWidget* self();
    bool m_ready = false;
    bool m_asking = false;
    bool m_inCloseEvent = false;
};

} // namespace kelvaro::ui
