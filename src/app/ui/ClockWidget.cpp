/*
 * Shows a text supplied by the caller in a label and refreshes it from a 300 ms timer. An event
 * filter on the left cap label turns a mouse release there into announceRequested(), and text()
 * returns whatever the label last showed.
 */
#include "ClockWidget.h"

#include "controls/ui/Style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace kelvaro::ui {

ClockWidget::ClockWidget(std::function<QString()> text, QWidget* parent)
    : QWidget(parent), m_text(std::move(text))
{
    setObjectName(QStringLiteral("clock"));
    m_cap = new QLabel(QStringLiteral("◀"), this);
    m_cap->setObjectName(QStringLiteral("clockCap"));
    m_cap->setCursor(Qt::PointingHandCursor);
    m_cap->installEventFilter(this);
    m_label = new QLabel(this);
    style::setRole(m_label, "clockTime");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_cap);
    layout->addWidget(m_label);
    m_timer = new QTimer(this);
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, &ClockWidget::PintarReloj);
    m_timer->start();
    // Called once directly so the label is not empty for the first 300 ms, before the timer's
    // first timeout.
    PintarReloj();
}

QString ClockWidget::text() const
{
    return m_label->text();
}

void ClockWidget::PintarReloj()
{
    m_label->setText(m_text());
}

bool ClockWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_cap && e->type() == QEvent::MouseButtonRelease) {
        Q_EMIT announceRequested();
        // Returning true consumes the release, so the cap does nothing else with it.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace kelvaro::ui
