#include "QuickPlayWindow.h"

#include "controls/ui/Style.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "base/Logging.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedLayout>

namespace kelvaro::ui {

QuickPlayWindow::QuickPlayWindow(Station& station, audio::AudioSystem& audio, QWidget* parent)
    : QWidget(parent), m_station(station), m_quick(station, audio)
{
    setObjectName(windowname::frmQuickPlay);
    setWindowTitle(QStringLiteral("QuickPlay"));
    QString error;
    if (!m_quick.load(&error))
        qCWarning(lcOnAir).noquote() << "QuickPlay: the other audios cannot be read:" << error;

    auto* slotPanel = new QWidget(this);
    auto* grid = new QGridLayout(slotPanel);
    grid->setSpacing(6);
    for (int i = 0; i < QuickPlay::kSlots; ++i) {
        auto* b = new QPushButton(slotPanel);
        b->setObjectName(QStringLiteral("Slot%1").arg(i));
        b->setMinimumSize(130, 38);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        style::setRole(b, "quickSlot");
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, [this, i] {
            m_quick.setCurrent(i);
            play();
        });
        grid->addWidget(b, i / 2, i % 2);
        m_slots[i] = b;
    }
    m_choices = new QListWidget(this);
    m_choices->setObjectName(QStringLiteral("lsAudios"));
    m_choices->setToolTip(QStringLiteral("DOUBLE CLICK !"));
    m_choices->addItems(m_quick.choices());
    connect(m_choices, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { choose(m_choices->row(item)); });

    auto* stack = new QStackedLayout(this);
    stack->addWidget(slotPanel);
    stack->addWidget(m_choices);
    showCaptions();
    resize(300, 250);
}

void QuickPlayWindow::showCaptions()
{
    for (int i = 0; i < QuickPlay::kSlots; ++i) {
        const QString caption = m_quick.caption(i);
        m_slots[i]->setText(m_slots[i]->fontMetrics().elidedText(caption, Qt::ElideRight, 120));
        m_slots[i]->setToolTip(caption);
    }
}

void QuickPlayWindow::play()
{
    if (m_quick.isEmpty(m_quick.current())) {
        showChoices();
        return;
    }
    m_quick.play(); // a file that cannot be played plays nothing
}

void QuickPlayWindow::showChoices()
{
    static_cast<QStackedLayout*>(layout())->setCurrentWidget(m_choices);
}

void QuickPlayWindow::choose(int i)
{
    m_quick.attach(i);
    showCaptions();
    static_cast<QStackedLayout*>(layout())->setCurrentIndex(0);
}

QMenu* QuickPlayWindow::slotMenu(int i, bool show)
{
    m_quick.setCurrent(i);
    const Texts& t = m_station.texts();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(t(TextId::PlaySong)), &QAction::triggered, this, [this, i] {
        m_quick.setCurrent(i);
        play();
    });
    connect(menu->addAction(t(TextId::Add)), &QAction::triggered, this, [this, i] {
        m_quick.setCurrent(i);
        showChoices();
    });
    connect(menu->addAction(t(TextId::RemoveAudio)), &QAction::triggered, this, [this, i] {
        m_quick.setCurrent(i);
        m_quick.remove();
        showCaptions();
    });
    if (show)
        menu->popup(QCursor::pos());
    return menu;
}

bool QuickPlayWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
        for (int i = 0; i < QuickPlay::kSlots; ++i)
            if (watched == m_slots[i]) {
                slotMenu(i);
                return true;
            }
    return QWidget::eventFilter(watched, e);
}

void QuickPlayWindow::closeEvent(QCloseEvent* e)
{
    m_quick.stop();
    QWidget::closeEvent(e);
}

} // namespace kelvaro::ui
