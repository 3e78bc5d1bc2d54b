/*
 * Draws the mode picture at run time and keeps it, the object name and the tool tip in step with
 * m_manual. A click never changes the shown mode by itself; it emits manualRequested with the
 * opposite mode, and the owner confirms by calling showManual.
 */
#include "ModeSwitch.h"

#include <QPainter>

namespace kelvaro::ui {

namespace {
QPixmap modePicture(bool manual)
{
    // The 74x22 picture matches the icon size set in the constructor, so the icon is drawn
    // unscaled.
    QPixmap pm(74, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor face = manual ? QColor(214, 140, 28) : QColor(46, 160, 67);
    p.setPen(face.darker(160));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(0.5, 0.5, 73, 21), 5, 5);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 74, 22), Qt::AlignCenter,
               manual ? QStringLiteral("MANUAL") : QStringLiteral("AUTO"));
    return pm;
}
} // namespace

ModeSwitch::ModeSwitch(const QString& toManualTip, const QString& toAutomaticTip, QWidget* parent)
    : QToolButton(parent), m_toManual(toManualTip), m_toAutomatic(toAutomaticTip)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(74, 22));
    setFocusPolicy(Qt::NoFocus);
    showManual(false);
    connect(this, &QToolButton::clicked, this, [this] { Q_EMIT manualRequested(!m_manual); });
}

void ModeSwitch::showManual(bool manual)
{
    m_manual = manual;
    setObjectName(manual ? QStringLiteral("ImgManual") : QStringLiteral("ImgAuto"));
    setIcon(QIcon(modePicture(manual)));
    // The tool tip names the mode a click would switch to, not the one shown.
    setToolTip(manual ? m_toAutomatic : m_toManual);
}

} // namespace kelvaro::ui
