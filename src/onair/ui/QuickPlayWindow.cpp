/*
 * Builds the QuickPlay window over the shared QuickPlay desk: a grid of slot buttons with a Stop
 * button below it, and a list of audios to attach, swapped in one stacked layout. A left click
 * makes a slot current and plays it, or shows the list when the slot is empty. A double click in
 * the list attaches that entry to the current slot and returns to the grid. A right click, caught
 * by the event filter on each slot, opens that slot's menu. A 200 ms timer calls showPlaying, and
 * m_lit remembers the lit slot so it gets its plain caption back when another slot, or none,
 * sounds.
 */
#include "QuickPlayWindow.h"

#include "base/Helpers.h"
#include "base/Logging.h"
#include "controls/ui/Style.h"
#include "station/Station.h"
#include "station/WindowNames.h"

#include <QTimer>

#include <cmath>

#include <QCloseEvent>
#include <QGridLayout>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedLayout>

namespace kelvaro::ui {

namespace {
} // namespace

QuickPlayWindow::QuickPlayWindow(Station& station, QuickPlay& quickPlay, QWidget* parent)
    : QWidget(parent), m_station(station), m_quick(quickPlay)
{
    setObjectName(windowname::frmQuickPlay);
    setWindowTitle(QStringLiteral("QuickPlay"));
    QString error;
    // The desk is loaded once; a failure is only logged and the window opens anyway.
    if (!m_quick.loaded() && !m_quick.load(&error))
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
        // The window watches each slot button so that a right-button release opens the slot's
        // menu.
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, [this, i] {
            // The slot is made current first because play() works on the desk's current slot.
            m_quick.setCurrent(i);
            play();
        });
        // Slot i goes to row i / 2, column i % 2, so slot 7 sits at row 3, column 1; the Stop
        // button then spans both columns of row kSlots / 2, under the last pair.
        grid->addWidget(b, i / 2, i % 2);
        m_slots[i] = b;
    }
    m_stop = new QPushButton(QStringLiteral("■ ") + station.texts()(OwnText::QuickPlayStop), slotPanel);
    m_stop->setObjectName(QStringLiteral("cmdStop"));
    // Stays disabled until showPlaying finds a slot that sounds.
    m_stop->setEnabled(false);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_quick.stop();
        showPlaying();
    });
    grid->addWidget(m_stop, QuickPlay::kSlots / 2, 0, 1, 2);
    m_tick = new QTimer(this);
    m_tick->setInterval(200);
    connect(m_tick, &QTimer::timeout, this, &QuickPlayWindow::showPlaying);
    // Polling keeps the countdown and the lit slot current also when nothing in the window was
    // clicked.
    m_tick->start();
    m_choices = new QListWidget(this);
    m_choices->setObjectName(QStringLiteral("lsAudios"));
    m_choices->setToolTip(QStringLiteral("DOUBLE CLICK !"));
    m_choices->addItems(m_quick.choices());
    connect(m_choices, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { choose(m_choices->row(item)); });

    // Index 0 is the slot grid and index 1 the list; showChoices and choose switch between them.
    auto* stack = new QStackedLayout(this);
    stack->addWidget(slotPanel);
    stack->addWidget(m_choices);
    showCaptions();
    showPlaying();
    resize(300, 280);
}

void QuickPlayWindow::showPlaying()
{
    const int playing = m_quick.playingSlot();
    m_stop->setEnabled(playing >= 0);
    if (playing >= 0) // the time it has left, on the slot
        m_slots[playing]->setText(
            m_slots[playing]->fontMetrics().elidedText(m_quick.caption(playing), Qt::ElideRight, 80) +
            QStringLiteral("  ") + MinSec(int(std::ceil(m_quick.secondsLeft()))));
    // The text with the time left is rewritten on every tick, but the lit state and the plain
    // caption change only when the sounding slot changes.
    if (playing == m_lit)
        return;
    // m_lit is -2 after play() or at start, and -1 when nothing sounded, so there is no slot to
    // restore then.
    if (m_lit >= 0 && m_lit < QuickPlay::kSlots) {
        style::setState(m_slots[m_lit], "playing", false);
        m_slots[m_lit]->setText(
            m_slots[m_lit]->fontMetrics().elidedText(m_quick.caption(m_lit), Qt::ElideRight, 120));
    }
    if (playing >= 0)
        style::setState(m_slots[playing], "playing", true);
    m_lit = playing;
}

void QuickPlayWindow::showCaptions()
{
    for (int i = 0; i < QuickPlay::kSlots; ++i) {
        const QString caption = m_quick.caption(i);
        // Captions are cut to 120 pixels with an ellipsis; the tooltip keeps the whole caption.
        m_slots[i]->setText(m_slots[i]->fontMetrics().elidedText(caption, Qt::ElideRight, 120));
        m_slots[i]->setToolTip(caption);
    }
}

void QuickPlayWindow::play()
{
    // An empty slot has nothing to play: the list is offered instead.
    if (m_quick.isEmpty(m_quick.current())) {
        showChoices();
        return;
    }
    m_quick.play(); // a file that cannot be played plays nothing
    m_lit = -2;     // lit again, also the same slot from its start
    showPlaying();
}

void QuickPlayWindow::showChoices()
{
    static_cast<QStackedLayout*>(layout())->setCurrentWidget(m_choices);
}

void QuickPlayWindow::choose(int i)
{
    // Entry i is attached to the desk's current slot, the one set by the click or menu action that
    // opened the list.
    m_quick.attach(i);
    showCaptions();
    static_cast<QStackedLayout*>(layout())->setCurrentIndex(0);
}

// The slot is made current at once and again in each action, since another slot may become current
// before an action is chosen.
QMenu* QuickPlayWindow::slotMenu(int i, bool show)
{
    m_quick.setCurrent(i);
    const Texts& t = m_station.texts();
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed, so the returned pointer is only good until then.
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
    // With show false the menu is built and returned without popping up.
    if (show)
        menu->popup(QCursor::pos());
    return menu;
}

bool QuickPlayWindow::eventFilter(QObject* watched, QEvent* e)
{
    // Only a right-button release on one of the slot buttons is taken; every other event goes on
    // to QWidget.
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
