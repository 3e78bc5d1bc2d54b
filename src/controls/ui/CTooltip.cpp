/*
 * Shows a rich-text label in a tool-tip window below one owner widget. An event filter on the
 * owner starts m_delay on enter; its timeout shows the label and starts m_visible, which hides the
 * label again. Create must come before anything shows, and it drops any earlier tip and filter.
 * Every setter rebuilds the text and stylesheet through refresh, which does nothing until the
 * label exists.
 */
#include "CTooltip.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QWidget>

namespace kelvaro::ui {

CTooltip::CTooltip(QObject* parent) : QObject(parent)
{
    m_delay.setSingleShot(true);
    m_visible.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &CTooltip::show);
    connect(&m_visible, &QTimer::timeout, this, [this] {
        if (m_tip)
            m_tip->hide();
    });
}

CTooltip::~CTooltip()
{
    Destroy();
}

void CTooltip::setTitle(const QString& t)
{
    m_title = t;
    refresh();
}

void CTooltip::setTipText(const QString& t)
{
    m_text = t;
    refresh();
}

void CTooltip::setForeColor(const QColor& c)
{
    m_fore = c;
    refresh();
}

void CTooltip::setBackColor(const QColor& c)
{
    m_back = c;
    refresh();
}

void CTooltip::Create(QWidget* owner)
{
    Destroy();
    m_owner = owner;
    // The label has no parent, so Destroy deletes it itself. m_owner is a QPointer, so a deleted
    // owner reads as null.
    m_tip = new QLabel(nullptr, Qt::ToolTip);
    m_tip->setObjectName(QStringLiteral("CTooltip"));
    m_tip->setTextFormat(Qt::RichText);
    m_tip->setMargin(6);
    owner->installEventFilter(this);
    refresh();
}

void CTooltip::Destroy()
{
    if (m_owner)
        m_owner->removeEventFilter(this);
    delete m_tip;
    m_tip = nullptr;
    m_delay.stop();
    m_visible.stop();
}

void CTooltip::refresh()
{
    if (!m_tip)
        return;
    // Title and text are HTML-escaped before they go into the rich text, so any markup in them
    // shows as typed. Line breaks in the text become <br>.
    const QString body = m_text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    m_tip->setText(m_title.isEmpty() ? body
                                     : QStringLiteral("<b>%1</b><br>%2").arg(m_title.toHtmlEscaped(), body));
    QString css;
    if (m_fore.isValid())
        css += QStringLiteral("color: %1;").arg(m_fore.name());
    if (m_back.isValid())
        css += QStringLiteral("background: %1;").arg(m_back.name());
    // Style 1 adds rounded corners; any other value keeps a plain border.
    css += Style == 1 ? QStringLiteral("border: 1px solid #444; border-radius: 10px;")
                      : QStringLiteral("border: 1px solid #444;");
    m_tip->setStyleSheet(css);
    m_tip->adjustSize();
}

void CTooltip::show()
{
    if (!m_tip || !m_owner || (m_title.isEmpty() && m_text.isEmpty()))
        return; // an empty balloon says nothing
    refresh();
    // The tip's top left goes to the owner's bottom left on screen. Centered shifts it by half the
    // width difference: an owner 200 wide and a tip 120 wide give 40.
    QPoint at = m_owner->mapToGlobal(QPoint(0, m_owner->height()));
    if (Centered)
        at.rx() += (m_owner->width() - m_tip->width()) / 2;
    m_tip->move(at);
    m_tip->show();
    m_visible.start(VisibleTime);
}

bool CTooltip::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_owner) {
        if (e->type() == QEvent::Enter)
            m_delay.start(DelayTime);
        else if (e->type() == QEvent::Leave) {
            // Leaving cancels a pending delay and hides a shown tip. m_visible keeps running, but
            // when it fires the tip is already hidden.
            m_delay.stop();
            if (m_tip)
                m_tip->hide();
        }
    }
    // The event always passes on to the owner.
    return QObject::eventFilter(watched, e);
}

} // namespace kelvaro::ui
