/*
 * Wraps a working window in a one-pixel border with a title strip of caption and close box above
 * it. An event filter on the strip drags the enclosing QMdiSubWindow. Closing the frame is handed
 * to the wrapped window, and the caption follows that window's title through windowTitleChanged.
 */
#include "DesktopFrame.h"

#include "controls/ui/Messages.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

DesktopFrame::DesktopFrame(QWidget* content, const QString& closeTip, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("desktopFrame"));
    setAttribute(Qt::WA_StyledBackground);
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("titleStrip"));
    m_strip->setAttribute(Qt::WA_StyledBackground);
    m_strip->setFixedHeight(kStripHeight);
    m_strip->installEventFilter(this);
    m_caption = new QLabel(content->windowTitle(), m_strip);
    // Transparent to the mouse so that presses on the caption reach the strip's filter and start a
    // drag.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_close = new QToolButton(m_strip);
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(closeTip);
    // NoFocus keeps a click on the close box from taking focus away from the window's own widgets.
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setCursor(Qt::PointingHandCursor);
    auto* strip = new QHBoxLayout(m_strip);
    strip->setContentsMargins(8, 0, 2, 0);
    strip->addWidget(m_caption, 1);
    strip->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_strip);
    layout->addWidget(content, 1);
    // The close box acts on the content window through closeWorkingWindow, not on the frame
    // itself.
    connect(m_close, &QToolButton::clicked, this, [this] { closeWorkingWindow(m_content); });
    connect(content, &QWidget::windowTitleChanged, m_caption, &QLabel::setText);
}

void DesktopFrame::closeEvent(QCloseEvent* e)
{
    // The window decides: it may ask a question first and close later, or stay open.
    e->setAccepted(m_content->close());
}

bool DesktopFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != m_strip)
        return QWidget::eventFilter(watched, e);
    // When the parent is not a subwindow, sub is null: presses and moves on the strip are still
    // consumed, but nothing moves.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton && sub) {
            m_dragging = true;
            // m_grab is the cursor's offset from the subwindow's position, and each move places
            // the subwindow at the cursor minus that offset. For example, a press at global
            // (300,200) on a subwindow at (250,180) keeps (50,20), so a move to (400,260) puts it
            // at (350,240).
            m_grab = m->globalPosition().toPoint() - sub->pos();
            if (sub->mdiArea())
                sub->mdiArea()->setActiveSubWindow(sub);
            sub->raise();
        }
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging && sub) {
            QPoint to = static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - m_grab;
            // The strip stays reachable: never above the desktop's top edge.
            to.setY(qMax(0, to.y()));
            sub->move(to);
        }
        return true;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return true;
    default:
        return QWidget::eventFilter(watched, e);
    }
}

} // namespace kelvaro::ui
