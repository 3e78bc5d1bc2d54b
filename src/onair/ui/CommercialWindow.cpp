/*
 * Commercial on-air window: it opens the commercial player through the desk, builds the
 * now-playing area, cue bar, transport and mode controls and the schedule list, and follows the
 * player's signals. If the player cannot be opened, the controls are disabled, the empty page is
 * shown and the error is reported, and nothing is connected. Rows are 1-based on the player side,
 * so each model index is shifted by one. prepareToClose settles whether closing may go ahead: it
 * asks before stopping commercials that are on air, unless closeLeavingAir has set m_leavingAir.
 */
#include "CommercialWindow.h"

#include "CommercialListModel.h"
#include "ModeSwitch.h"
#include "OnAirLook.h"

#include "base/Helpers.h"
#include "controls/ui/Messages.h"
#include "controls/ui/SliderBar.h"
#include "controls/ui/TransportButton.h"
#include "controls/ui/VuMeter.h"
#include "onair/CommercialPlayout.h"
#include "onair/OnAirDesk.h"
#include "onair/OnAirRuntime.h"
#include "station/Station.h"
#include "station/WindowNames.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

CommercialWindow::CommercialWindow(Station& station, OnAirRuntime& onAir, const QString& userId,
                                   bool maySwitchMode, QWidget* parent)
    : QWidget(parent), m_station(station), m_onAir(onAir), m_maySwitch(maySwitchMode)
{
    const Texts& t = station.texts();
    setObjectName(windowname::frmAire1);
    setWindowTitle(t(TextId::CommercialWindowCaption).trimmed());
    applyOnAirPalette(this);

    QString error;
    // A null player leaves the reason in error, which is shown below.
    m_player = onAir.desk().openCommercials(userId, &error);

    // Now playing: the countdown, the block and the commercial, the meters.
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("PicZona"));
    area->setAttribute(Qt::WA_StyledBackground);
    m_pauta = new QLabel(area);
    m_pauta->setObjectName(QStringLiteral("lbPauta"));
    m_pauta->setAlignment(Qt::AlignCenter);
    m_pauta->setMinimumWidth(90);
    m_bloque = new QLabel(area);
    m_bloque->setObjectName(QStringLiteral("lbBloque"));
    m_nombre = new QLabel(area);
    m_nombre->setObjectName(QStringLiteral("lbNombre"));
    // An ignored horizontal policy keeps long names from widening the window. showNowPlaying
    // elides the text to the label's width instead.
    m_nombre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_mp3Inf = new QLabel(area);
    m_mp3Inf->setObjectName(QStringLiteral("Mp3Inf"));
    m_pos = new QLabel(area);
    m_left = new QLabel(area);
    m_len = new QLabel(area);
    m_pos->setObjectName(QStringLiteral("lbTmItem"));
    m_left->setObjectName(QStringLiteral("lbTmLeft"));
    m_len->setObjectName(QStringLiteral("lbTotTmIt"));
    m_vuLeft = new VuMeter(area);
    m_vuRight = new VuMeter(area);
    m_vuLeft->setObjectName(QStringLiteral("VuLeft"));
    m_vuRight->setObjectName(QStringLiteral("VuRight"));
    auto* labels = new QVBoxLayout;
    labels->setSpacing(1);
    labels->addWidget(m_bloque);
    labels->addWidget(m_nombre);
    labels->addWidget(m_mp3Inf);
    auto* times = new QHBoxLayout;
    times->addWidget(m_pos);
    times->addStretch();
    times->addWidget(m_left);
    times->addSpacing(6);
    times->addWidget(m_len);
    labels->addLayout(times);
    auto* top = new QHBoxLayout(area);
    top->setContentsMargins(6, 6, 6, 6);
    top->addWidget(m_pauta);
    top->addLayout(labels, 1);
    top->addWidget(m_vuLeft, 0, Qt::AlignTop);
    top->addWidget(m_vuRight, 0, Qt::AlignTop);

    m_cueBar = new SliderBar(this);
    m_cueBar->setObjectName(QStringLiteral("CueBar"));

    auto* buttons = new QHBoxLayout;
    m_play = transportButton(QStringLiteral("BtPlay"), QStringLiteral("▶"), t(TextId::PlaySong), this);
    m_stop = transportButton(QStringLiteral("BtStop"), QStringLiteral("■"), t(TextId::StopSong), this);
    m_mode = new ModeSwitch(t(TextId::ToManualMode), t(TextId::ToAutomaticMode), this);
    m_mode->setEnabled(m_maySwitch);
    m_fmts = transportButton(QStringLiteral("BtFmts"), QStringLiteral("▤"), t(TextId::ChangeFormat), this);
    buttons->addWidget(m_play);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    buttons->addWidget(m_mode);
    buttons->addWidget(m_fmts);

    m_listStack = new QStackedWidget(this);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(QStringLiteral("lstComercial"));
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* empty = new QLabel(t(TextId::NoItemsToShow), m_listStack);
    empty->setObjectName(QStringLiteral("lbNoItems"));
    empty->setWordWrap(true);
    empty->setAlignment(Qt::AlignCenter);
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(empty);

    m_fmt = new QLabel(this);
    m_fmt->setObjectName(QStringLiteral("lbFmt"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);
    root->addWidget(area);
    root->addWidget(m_cueBar);
    root->addLayout(buttons);
    root->addWidget(m_listStack, 1);
    root->addWidget(m_fmt);
    resize(360, 520);

    // Returning here, before any model or connection, matters because those slots and showList
    // dereference m_player.
    if (!m_player) {
        for (QWidget* w :
             {static_cast<QWidget*>(m_play), static_cast<QWidget*>(m_stop), static_cast<QWidget*>(m_mode),
              static_cast<QWidget*>(m_fmts), static_cast<QWidget*>(m_cueBar)})
            w->setEnabled(false);
        m_listStack->setCurrentIndex(1);
        showMessage(this, t, windowTitle(), error, QMessageBox::Critical);
        return;
    }
    const QString missingOutput = onAir.desk().takeMissingAirOutput();
    // A non-empty name from the desk means the air output was missing, and a warning naming it is
    // shown.
    if (!missingOutput.isEmpty())
        showMessage(this, t, windowTitle(), t(OwnText::AirDeviceMissing).arg(missingOutput),
                    QMessageBox::Warning);

    m_list->setModel(new CommercialListModel(m_player->list(), this));
    switch (m_player->scheduleKind()) {
    case CommercialPlayout::ScheduleKind::Daily:
        m_fmt->setText(QStringLiteral("[") + t(TextId::Daily) + QStringLiteral("]"));
        break;
    case CommercialPlayout::ScheduleKind::MondayToFriday:
        m_fmt->setText(QStringLiteral(" [") + t(TextId::MondayToFriday) + QStringLiteral("]"));
        break;
    case CommercialPlayout::ScheduleKind::Weekend:
        m_fmt->setText(QStringLiteral(" [") + t(TextId::Weekend) + QStringLiteral("]"));
        break;
    }
    m_pauta->setToolTip(t(TextId::NextBreak));

    // A single click only remembers the 1-based row; Play then plays it, and a double click plays
    // a row at once.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { m_clicked = i.row() + 1; });
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex& i) { playRow(i.row() + 1); });
    connect(m_play, &QToolButton::clicked, this, [this] { playRow(m_clicked); });
    connect(m_stop, &QToolButton::clicked, this, [this] {
        m_player->Stop();
        showControls();
    });
    connect(m_mode, &ModeSwitch::manualRequested, this, [this](bool manual) {
        // Checked again here even though the switch is disabled when switching is not allowed.
        if (!m_maySwitch)
            return;
        m_player->setManual(manual);
        showControls();
        showCountdown();
    });
    connect(m_fmts, &QToolButton::clicked, this, [this] { scheduleMenu(); });

    connect(m_player, &CommercialPlayout::nowPlayingChanged, this, &CommercialWindow::showNowPlaying);
    connect(m_player, &CommercialPlayout::countdownChanged, this, &CommercialWindow::showCountdown);
    connect(&m_player->tmRem(), &PartTimer::activeChanged, this, &CommercialWindow::showCountdown);
    connect(m_player, &CommercialPlayout::stateChanged, this, [this] {
        showNowPlaying();
        showControls();
    });
    connect(m_player, &CommercialPlayout::breakStarted, this, &CommercialWindow::showNowPlaying);
    connect(m_player, &CommercialPlayout::currentRowChanged, this, [this](int row) {
        // A row below 1 means no current row, so nothing is scrolled.
        if (row >= 1)
            m_list->scrollTo(m_list->model()->index(row - 1, 0), QAbstractItemView::PositionAtTop);
    });
    connect(&m_player->list(), &CommercialList::reset, this, &CommercialWindow::showList);
    connect(&m_player->list(), &CommercialList::selectionChanged, this, [this](int row) {
        if (row >= 1)
            m_list->setCurrentIndex(m_list->model()->index(row - 1, 0));
    });
    connect(m_player, &CommercialPlayout::repeatedBlock, this, &CommercialWindow::showRepeated);

    showList();
    showNowPlaying();
    showCountdown();
    showControls();
    // The current row is range-checked against the list before it is turned into a model index.
    if (m_player->currentRow() >= 1 && m_player->currentRow() <= m_player->list().count())
        m_list->scrollTo(m_list->model()->index(m_player->currentRow() - 1, 0),
                         QAbstractItemView::PositionAtTop);
    // Blocks given twice in the schedule loaded as the window opened.
    for (const ScheduleProblem& p : m_player->problems())
        if (p.kind == ScheduleProblem::Kind::RepeatedBlock)
            showRepeated(p.block);
}

CommercialWindow::~CommercialWindow() = default;

void CommercialWindow::showRepeated(const QString& time)
{
    const Texts& t = m_station.texts();
    showMessage(this, t, windowTitle(), t(TextId::ItemAlreadyListed) + QStringLiteral("\n") + time,
                QMessageBox::Information);
}

void CommercialWindow::showList()
{
    m_listStack->setCurrentIndex(m_player->showsNoItems() ? 1 : 0);
}

void CommercialWindow::showNowPlaying()
{
    const Texts& t = m_station.texts();
    const CommercialNowPlaying& n = m_player->nowPlaying();
    // An empty block or name in nowPlaying falls back to the player's running block or commercial
    // name.
    const QString block = n.block.isEmpty() ? m_player->runningBlock() : n.block;
    m_bloque->setText(t(TextId::Blocks) + QStringLiteral(": ") + block);
    const QString name = n.name.isEmpty() ? m_player->commercialName() : n.name;
    // The text is elided to the label's width, never less than 20 pixels; the full name goes in
    // the tooltip.
    m_nombre->setText(m_nombre->fontMetrics().elidedText(t(TextId::Name) + QStringLiteral(": ") + name,
                                                         Qt::ElideRight, qMax(20, m_nombre->width())));
    m_nombre->setToolTip(name);
    m_mp3Inf->setText(n.mp3Inf);
    const bool playing = m_player->state() == CommercialPlayout::State::Playing;
    m_pos->setText(playing ? n.positionText : QStringLiteral("00:00"));
    m_left->setText(playing ? n.leftText : QStringLiteral("00:00"));
    m_len->setText(playing ? n.lengthText : QStringLiteral("00:00"));
    // Idle, the thumb stands at the start.
    const int max = playing && n.sliderMax > 1 ? n.sliderMax : 1000;
    // The maximum is set only when it changes; the thumb position is updated on every call.
    if (max != m_cueMax) {
        m_cueMax = max;
        m_cueBar->setMaximo(max);
    }
    m_cueBar->setPosicion(playing ? n.sliderPos : m_cueBar->Minimo());
    m_vuLeft->setValue(playing ? n.levelLeft : 0);
    m_vuRight->setValue(playing ? n.levelRight : 0);
}

void CommercialWindow::showCountdown()
{
    const bool shown = m_player->countdownShown();
    m_pauta->setVisible(shown);
    if (shown)
        m_pauta->setText(m_station.texts()(TextId::NextBreak) + QLatin1Char('\n') +
                         MinSec(m_player->countdownSeconds()));
}

void CommercialWindow::showControls()
{
    const bool manual = m_player->mode() == CommercialPlayout::Mode::Manual;
    m_mode->showManual(manual);
    // Play, stop and the cue bar work only in manual mode.
    m_play->setEnabled(manual);
    m_stop->setEnabled(manual);
    m_cueBar->setEnabled(manual);
}

bool CommercialWindow::playRow(int row)
{
    // Rows that are not commercials, such as block headers, are refused and m_clicked stays as it
    // was.
    if (!m_player || !m_player->list().isCommercialRow(row))
        return false;
    m_clicked = row;
    const bool played = m_player->playRow(row);
    showNowPlaying();
    return played;
}

QMenu* CommercialWindow::scheduleMenu(bool show)
{
    if (!m_player)
        return nullptr;
    const QStringList names = m_player->scheduleNames();
    if (names.isEmpty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuPautas"));
    // Each menu deletes itself when closed, so a returned pointer stays valid only until then.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString checked = m_player->checkedSchedule();
    for (const QString& name : names) {
        QAction* a = menu->addAction(name);
        a->setCheckable(true);
        a->setChecked(name == checked);
        // The schedule name is captured by value, so each action keeps its own name after the
        // loop.
        connect(a, &QAction::triggered, this, [this, name] {
            m_player->chooseSchedule(name);
            showList();
        });
    }
    if (show)
        menu->popup(m_fmts->mapToGlobal(QPoint(0, m_fmts->height())));
    return menu;
}

void CommercialWindow::closeEvent(QCloseEvent* e)
{
    // The event goes on to QWidget only when mayClose lets it.
    if (!mayClose(e))
        return;
    QWidget::closeEvent(e);
}

void CommercialWindow::closeLeavingAir()
{
    m_leavingAir = true;
    closeThen({}); // as the close box would, with nothing to ask
}

void CommercialWindow::prepareToClose(std::function<void(bool)> ready)
{
    // Leaving the air answers yes at once, without asking and without closing the desk's
    // commercials.
    if (m_leavingAir)
        return ready(true);
    // With no player, or with nothing on air, the desk closes the commercials without asking, and
    // its result goes to ready.
    if (!m_player || !m_onAir.Aire1OnAir) {
        ready(m_onAir.desk().closeCommercials());
        return;
    }
    const Texts& t = m_station.texts();
    // The answer arrives in a callback, and ready is called from there. On yes, playback is
    // stopped before the desk closes the commercials.
    askYesNo(this, t, windowTitle(), t(OwnText::StopAirAndClose).arg(windowTitle()), [this, ready](bool yes) {
        if (!yes)
            return ready(false);
        m_player->Stop();
        ready(m_onAir.desk().closeCommercials());
    });
}

} // namespace kelvaro::ui
