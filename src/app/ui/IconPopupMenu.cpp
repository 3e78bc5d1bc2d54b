/*
 * A QMenu whose left 22-pixel margin holds a painted gradient strip with a rotated title. Each
 * Entry item becomes an action that carries its command number in its data and re-emits it through
 * command(), and Title items add nothing. action() finds entries by that data, and sizeHint grows
 * the height to fit the title.
 */
#include "IconPopupMenu.h"

#include <QLinearGradient>
#include <QPainter>

namespace kelvaro::ui {

namespace {
constexpr int kStrip = 22;
constexpr int kStripEnds = 6; // room left at each end of the strip's title
} // namespace

IconPopupMenu::IconPopupMenu(const QList<IconMenuItem>& items, QWidget* parent) : QMenu(parent)
{
    // The left margin keeps the entries clear of the strip's width.
    setContentsMargins(kStrip, 0, 0, 0);
    for (const IconMenuItem& item : items) {
        switch (item.kind) {
        case IconMenuItem::Kind::Title:
            break; // drawn as the strip
        case IconMenuItem::Kind::Separator:
            addSeparator();
            break;
        case IconMenuItem::Kind::Entry: {
            QAction* a = addAction(item.text.trimmed());
            a->setData(item.command);
            connect(a, &QAction::triggered, this, [this, c = item.command] { Q_EMIT command(c); });
            break;
        }
        }
    }
}

void IconPopupMenu::setStripTitle(const QString& title)
{
    m_title = title;
    updateGeometry();
    update();
}

QFont IconPopupMenu::stripFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

QSize IconPopupMenu::sizeHint() const
{
    QSize s = QMenu::sizeHint();
    // The height needed to read the title upwards is its text width plus 6 pixels at each end.
    const int title = QFontMetrics(stripFont()).horizontalAdvance(m_title) + 2 * kStripEnds;
    s.setHeight(qMax(s.height(), title));
    return s;
}

QAction* IconPopupMenu::action(int command) const
{
    for (QAction* a : actions())
        if (a->data().toInt() == command)
            return a;
    return nullptr;
}

void IconPopupMenu::paintEvent(QPaintEvent* e)
{
    QMenu::paintEvent(e);
    QPainter p(this);
    const QRect strip(0, 0, kStrip, height());
    QLinearGradient g(strip.topLeft(), strip.topRight());
    g.setColorAt(0, QColor(20, 60, 120));
    g.setColorAt(1, QColor(60, 130, 210));
    p.fillRect(strip, g);
    p.setPen(Qt::white);
    p.setFont(stripFont());
    // The origin moves to the strip's lower left, 4 px in and 6 px above the bottom. The -90° turn
    // then runs the text upwards over the height minus 12 pixels.
    p.translate(strip.left() + 4, strip.bottom() - kStripEnds);
    p.rotate(-90); // reads upwards
    p.drawText(QRect(0, 0, height() - 2 * kStripEnds, kStrip - 6), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

} // namespace kelvaro::ui
