/*
 * Frames a QDialog with the program's own title strip and outline, and keeps it placed over its
 * window. frame attaches a DialogFrame to the dialog as a child QObject. Through an event filter,
 * it watches the dialog's resize and show events to lay out the strip and outline and to centre
 * the dialog. It also watches the strip's mouse events to drag the dialog. Once the operator drags
 * it, m_movedByOperator stops any later centring for the rest of the dialog's life.
 */
#include "DialogFrame.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

namespace kelvaro::ui {

namespace {
// The thin line around the dialog, under everything else in it.
class Outline : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Draws one pixel inside each edge; adjusted(0, 0, -1, -1) keeps the right and bottom lines
    // within the widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QColor(0x4a, 0x52, 0x60));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};
} // namespace

DialogFrame* DialogFrame::frame(QDialog* dialog, QWidget* over)
{
    // A second call for the same dialog returns its first frame, so a dialog never gets two
    // strips.
    if (DialogFrame* existing = of(dialog))
        return existing;
    return new DialogFrame(dialog, over);
}

DialogFrame* DialogFrame::of(const QDialog* dialog)
{
    // Only direct children are searched, so the frame of a dialog nested inside this one is not
    // found here.
    return dialog ? dialog->findChild<DialogFrame*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

DialogFrame::DialogFrame(QDialog* dialog, QWidget* over) : QObject(dialog), m_dialog(dialog), m_over(over)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    m_outline = new Outline(dialog);
    m_outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Lowered under the dialog's other children so the line never covers them.
    m_outline->lower();

    m_strip = new QWidget(dialog);
    m_strip->setObjectName(QStringLiteral("dialogTitleStrip"));
    m_strip->setAttribute(Qt::WA_StyledBackground);
    m_strip->installEventFilter(this);
    m_caption = new QLabel(dialog->windowTitle(), m_strip);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* close = new QToolButton(m_strip);
    close->setText(QStringLiteral("✕"));
    close->setFocusPolicy(Qt::NoFocus);
    close->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(m_strip);
    row->setContentsMargins(8, 0, 2, 0);
    row->addWidget(m_caption, 1);
    row->addWidget(close);
    connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    connect(dialog, &QWidget::windowTitleChanged, m_caption, &QLabel::setText);

    // The dialog's own layout keeps clear of the strip and the outline.
    const QMargins m = dialog->contentsMargins();
    // Example: margins of 9 on each side become 10, 34, 10 and 10, leaving room for the 24-pixel
    // strip and the one-pixel outline.
    dialog->setContentsMargins(m.left() + 1, m.top() + kStripHeight + 1, m.right() + 1, m.bottom() + 1);
    dialog->installEventFilter(this);
    layOut();
}

void DialogFrame::layOut()
{
    m_outline->setGeometry(m_dialog->rect());
    // Placed at (1,1), inside the outline; qMax keeps the width from going negative on a dialog
    // narrower than two pixels.
    m_strip->setGeometry(1, 1, qMax(0, m_dialog->width() - 2), kStripHeight);
}

void DialogFrame::placeOverItsWindow()
{
    // Over the visible part of its window; the whole dialog on that window's screen.
    QWidget* over = m_over && m_over->isVisible() ? m_over.data() : nullptr;
    QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect target = over ? QRect(over->mapToGlobal(QPoint(0, 0)), over->size()) : area;
    if (!target.isValid())
        return;
    QRect r(QPoint(0, 0), m_dialog->size());
    r.moveCenter(target.center());
    if (area.isValid()) {
        // Keeps the dialog inside the available area. With an area 1920 wide from x 0 and a
        // 400-wide dialog centred at left 1700, the upper bound is 1920 - 400 = 1520, so the
        // dialog moves to 1520. The qMax pins a dialog wider than the area to the area's left
        // edge.
        r.moveLeft(qBound(area.left(), r.left(), qMax(area.left(), area.right() + 1 - r.width())));
        r.moveTop(qBound(area.top(), r.top(), qMax(area.top(), area.bottom() + 1 - r.height())));
    }
    m_dialog->move(r.topLeft());
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_dialog) {
        switch (e->type()) {
        case QEvent::Resize:
            layOut();
            if (!m_movedByOperator)
                placeOverItsWindow(); // message boxes settle their size while they are shown
            break;
        case QEvent::Show:
            layOut();
            if (!m_movedByOperator)
                placeOverItsWindow();
            m_strip->raise();
            break;
        default:
            break;
        }
        // Dialog events always go on to the dialog.
        return false;
    }
    if (watched != m_strip)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton) {
            m_dragging = true;
            m_grab = m->globalPosition().toPoint() - m_dialog->pos();
        }
        // Every press on the strip is consumed, but only the left button starts a drag; m_grab is
        // the cursor's offset from the dialog's top-left corner.
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            m_movedByOperator = true;
            m_dialog->move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - m_grab);
        }
        return true;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

} // namespace kelvaro::ui
