/*
 * Opens the music player from the on-air desk for the user and builds the on-air view over it,
 * redrawing whenever the player signals a change in what plays, the intro countdown, the controls,
 * the on-air state, dead air or a new row. Transport and mode buttons call the player directly,
 * while list edits (drag, drop, Delete, menu removal) go through m_edits, which decides from the
 * row and the mode whether an edit is allowed. MusicListView turns the view's 0-based rows into
 * the list's 1-based numbers and hands drops, hovering and context menus back to the window.
 * prepareToClose asks first and ramps down when on air.
 */
#include "MusicWindow.h"

#include "CueWindow.h"
#include "ModeSwitch.h"
#include "MusicListModel.h"
#include "OnAirLook.h"

#include "base/Helpers.h"
#include "controls/ui/CTooltip.h"
#include "controls/ui/ImageList.h"
#include "controls/ui/Messages.h"
#include "controls/ui/Pictures.h"
#include "controls/ui/RowTagMime.h"
#include "controls/ui/SliderBar.h"
#include "controls/ui/Style.h"
#include "controls/ui/TransportButton.h"
#include "controls/ui/VuMeter.h"
#include "controls/ui/WindowOpener.h"
#include "library/AudioRef.h"
#include "library/ui/PropertySheetWindow.h"
#include "onair/MusicPlayout.h"
#include "onair/OnAirDesk.h"
#include "onair/OnAirRuntime.h"
#include "programming/EditorSources.h"
#include "station/Station.h"
#include "station/WindowNames.h"

#include <QCloseEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace kelvaro::ui {

namespace {

// The MIME type is used only for rows dragged within this list; rows from other windows come as
// kRowTagMime.
constexpr char kOwnRowMime[] = "application/x-kelvaro-musicrow";

// lstMusik: drags its own rows (manual operation) and takes rows of other windows.
class MusicListView : public QTreeView
{
public:
    MusicListView(MusicWindow& window, MusicListEdits& edits, QWidget* parent)
        : QTreeView(parent), m_window(window), m_edits(edits)
    {
        setRootIsDecorated(false);
        setUniformRowHeights(true); // thousands of rows stay smooth
        setAllColumnsShowFocus(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setMouseTracking(true);
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }

    int rowAt(const QPoint& pos) const
    {
        const QModelIndex i = indexAt(pos);
        // The row under a point is 1-based, and 0 means no row, the convention m_window and
        // m_edits expect.
        return i.isValid() ? i.row() + 1 : 0;
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        // With no current row, row 0 goes to mayEdit, which then decides whether a drag may start.
        const int row = currentIndex().isValid() ? currentIndex().row() + 1 : 0;
        if (!m_edits.mayEdit(row))
            return; // in automatic operation a drag does not start
        auto* mime = new QMimeData;
        // The payload is the 1-based row number as text, e.g. "7" for the seventh row.
        mime->setData(QString::fromLatin1(kOwnRowMime), QByteArray::number(row));
        // A small framed box with the row's text follows the cursor.
        const QString text = model()->index(row - 1, 0).data().toString().trimmed();
        QPixmap box(fontMetrics().horizontalAdvance(text) + 12, fontMetrics().height() + 8);
        box.fill(QColor(255, 255, 225));
        {
            QPainter p(&box);
            p.setPen(Qt::black);
            p.drawRect(box.rect().adjusted(0, 0, -1, -1));
            p.drawText(box.rect(), Qt::AlignCenter, text);
        }
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->setPixmap(box);
        // The pixmap is placed at the cursor minus the hot spot, so the box sits 9 px to the right
        // of the pointer with its bottom edge 4 px above it.
        drag->setHotSpot(QPoint(-9, box.height() + 4));
        drag->exec(Qt::MoveAction);
    }

    bool takes(const QMimeData* m) const
    {
        return m->hasFormat(QString::fromLatin1(kOwnRowMime)) || m->hasFormat(kRowTagMime);
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (takes(e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (!takes(e->mimeData())) {
            e->ignore();
            return;
        }
        // The row under the cursor is highlighted as the drop target.
        const QModelIndex i = indexAt(e->position().toPoint());
        // Changing the current index also fires currentRowChanged, so dragging over rows moves the
        // list's selection too.
        if (i.isValid())
            selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        const QMimeData* m = e->mimeData();
        const int onto = rowAt(e->position().toPoint());
        // Own-row data is taken only when it comes from this same view; a drop below the last row
        // passes onto as 0.
        if (m->hasFormat(QString::fromLatin1(kOwnRowMime)) && e->source() == this) {
            m_window.dropRow(m->data(QString::fromLatin1(kOwnRowMime)).toInt(), onto);
        } else if (m->hasFormat(kRowTagMime)) {
            m_window.dropTag(QString::fromUtf8(m->data(kRowTagMime)), m->text(), onto);
        }
        e->setDropAction(Qt::CopyAction); // the view itself removes nothing
        e->accept();
    }
    // Delete removes the current row (0 when none) through m_edits, which decides; the key never
    // reaches the base view.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Delete) {
            const int row = currentIndex().isValid() ? currentIndex().row() + 1 : 0;
            m_edits.removeRow(row);
            return;
        }
        QTreeView::keyPressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // A right-click off the rows opens no menu.
        const int row = rowAt(e->pos());
        if (row > 0)
            m_window.openContextMenu(row, e->globalPos());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // Every move reports the row under the pointer; hoverRow ignores repeats of the same row.
        m_window.hoverRow(rowAt(e->position().toPoint()));
        QTreeView::mouseMoveEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        m_window.hoverRow(0);
        QTreeView::leaveEvent(e);
    }

private:
    MusicWindow& m_window;
    MusicListEdits& m_edits;
};

QPixmap noCoverPicture()
{
    // The placeholder is 64x64, the fixed size of the cover label.
    QPixmap pm(64, 64);
    pm.fill(QColor(30, 30, 32));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 96), 2));
    p.drawRect(QRectF(1, 1, 62, 62));
    QFont f = p.font();
    f.setPixelSize(34);
    p.setFont(f);
    p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("♪"));
    return pm;
}

QString elided(const QLabel* label, const QString& text)
{
    // The width is at least 20 px, so a label not yet laid out, with width 0, still gets a short
    // elided text instead of nothing.
    return label->fontMetrics().elidedText(text, Qt::ElideRight, qMax(20, label->width()));
}

} // namespace

MusicWindow::MusicWindow(Station& station, OnAirRuntime& onAir, const QString& userId, bool maySwitchMode,
                         QWidget* parent)
    : QWidget(parent), m_station(station), m_onAir(onAir), m_player(&onAir.desk().openMusic(userId)),
      m_edits(station, *m_player), m_maySwitch(maySwitchMode)
{
    const Texts& t = station.texts();
    setObjectName(windowname::frmAire2);
    setWindowTitle(t(TextId::MusicWindowCaption).trimmed());
    applyOnAirPalette(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);
    root->addWidget(buildNowPlaying());
    // The dead-air alarm: at once, in the window the operator looks at.
    m_deadAir = new QLabel(t(OwnText::DeadAirAlarm), this);
    m_deadAir->setObjectName(QStringLiteral("lbDeadAir"));
    m_deadAir->setAlignment(Qt::AlignCenter);
    // The alarm starts in the player's current state; later changes arrive through deadAirChanged
    // and showNowPlaying.
    m_deadAir->setVisible(m_player->deadAirAlarm());
    root->addWidget(m_deadAir);

    m_cueBar = new SliderBar(this);
    m_cueBar->setObjectName(QStringLiteral("CueBar"));
    m_cueBar->setPosicion(m_cueBar->Minimo()); // nothing played yet: at the start
    root->addWidget(m_cueBar);
    connect(m_cueBar, &SliderBar::CambioPosicion, this, [this](int v) { m_player->seek(v); });

    // Transport buttons and the mode switch.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    m_play = transportButton(QStringLiteral("BtPlay"), QStringLiteral("▶"), t(TextId::PlaySong), this);
    m_stop = transportButton(QStringLiteral("BtStop"), QStringLiteral("■"), t(TextId::StopSong), this);
    m_fade = transportButton(QStringLiteral("BtFade"), QStringLiteral("FADE"), QString(), this);
    m_talk = new QToolButton(this);
    m_talk->setObjectName(QStringLiteral("BtTalk"));
    m_talk->setFocusPolicy(Qt::NoFocus);
    m_talk->setIconSize(QSize(36, 32));
    m_talk->setIcon(QIcon(GetPicture(station.LanguageBase, 10)));
    m_mode = new ModeSwitch(t(TextId::ToManualMode), t(TextId::ToAutomaticMode), this);
    // The switch is enabled only for users with the permission, and the request is checked again
    // before it reaches the player.
    m_mode->setEnabled(m_maySwitch);
    buttons->addWidget(m_play);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_fade);
    buttons->addWidget(m_talk);
    buttons->addStretch();
    buttons->addWidget(m_mode);
    root->addLayout(buttons);
    connect(m_play, &QToolButton::clicked, this, [this] { m_player->play(); });
    connect(m_stop, &QToolButton::clicked, this, [this] { m_player->stop(); });
    connect(m_fade, &QToolButton::clicked, this, [this] { m_player->fade(); });
    connect(m_talk, &QToolButton::clicked, this, [this] { m_player->talk(); });
    connect(m_mode, &ModeSwitch::manualRequested, this, [this](bool manual) {
        if (m_maySwitch)
            m_player->setManualMode(manual);
    });

    // Format button and label, tabs and the count.
    auto* fmtRow = new QHBoxLayout;
    m_fmts = transportButton(QStringLiteral("BtFmts"), QStringLiteral("FMT"), t(TextId::ChangeFormat), this);
    m_fmtInfo = new QLabel(this);
    m_fmtInfo->setObjectName(QStringLiteral("lbFmtInfo"));
    m_fmtInfo->setToolTip(t(TextId::CurrentFormat));
    fmtRow->addWidget(m_fmts);
    fmtRow->addWidget(m_fmtInfo, 1);
    root->addLayout(fmtRow);
    // A line, not a message box: the operator is told once and the air goes on meanwhile.
    m_dbNotice = new QLabel(this);
    m_dbNotice->setObjectName(QStringLiteral("lbDbNotice"));
    m_dbNotice->setWordWrap(true);
    m_dbNotice->hide();
    root->addWidget(m_dbNotice);
    // The menu is rebuilt at each click and deleted when closed, so its check marks always reflect
    // the current format index.
    connect(m_fmts, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildFormatMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_fmts->mapToGlobal(QPoint(0, m_fmts->height())));
    });

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(2);
    m_tabOnAir = transportButton(QStringLiteral("BtOnAire"), t(OwnText::OnAirTab), QString(), this);
    m_tabHistory = transportButton(QStringLiteral("BtHist"), t(OwnText::HistoryTab), QString(), this);
    m_tabOnAir->setCheckable(true);
    m_tabHistory->setCheckable(true);
    m_tabOnAir->setChecked(true);
    m_totAudio = new QLabel(this);
    m_totAudio->setObjectName(QStringLiteral("lbTotAudio"));
    tabs->addWidget(m_tabOnAir);
    tabs->addWidget(m_tabHistory);
    tabs->addStretch();
    tabs->addWidget(m_totAudio);
    root->addLayout(tabs);
    connect(m_tabOnAir, &QToolButton::clicked, this, [this] { showHistory(false); });
    connect(m_tabHistory, &QToolButton::clicked, this, [this] { showHistory(true); });

    // The list and, in the same place, the history.
    auto* stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("listStack"));
    m_model = new MusicListModel(
        m_player->list(),
        {t(TextId::Artist).trimmed(), t(TextId::Title).trimmed(), t(TextId::StartTime).trimmed()}, this);
    auto* view = new MusicListView(*this, m_edits, stack);
    view->setObjectName(QStringLiteral("lstMusik"));
    view->setModel(m_model);
    view->setIconSize(QSize(16, 16));
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    view->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_list = view;
    m_history = new QListWidget(stack);
    m_history->setObjectName(QStringLiteral("lstHistorial"));
    m_history->setUniformItemSizes(true);
    stack->addWidget(m_list);
    stack->addWidget(m_history);
    root->addWidget(stack, 1);
    // The view's current row drives the list's selection, 1-based, and 0 when no row is current.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { m_player->list().setSelected(i.isValid() ? i.row() + 1 : 0); });

    // The quick-info tip sits on the list's viewport; hoverRow sets its title and text.
    m_tip = new CTooltip(this);
    m_tip->Style = 1;
    m_tip->Create(m_list->viewport());

    // The player speaks; the window shows.
    connect(m_player, &MusicPlayout::nowPlayingChanged, this, &MusicWindow::showNowPlaying);
    connect(m_player, &MusicPlayout::introChanged, this, &MusicWindow::showIntro);
    connect(m_player, &MusicPlayout::controlsChanged, this, &MusicWindow::showControls);
    connect(m_player, &MusicPlayout::onAirChanged, this, &MusicWindow::showControls);
    connect(m_player, &MusicPlayout::deadAirChanged, m_deadAir, &QLabel::setVisible);
    // The history is refreshed on each new row only while it is shown; showHistory refreshes it
    // whenever it is opened.
    connect(m_player, &MusicPlayout::rowStarted, this, [this] {
        if (m_history->isVisible())
            refreshHistory();
    });
    connect(&m_player->builder(), &BreakBuilder::formatLabelChanged, this, &MusicWindow::showFormat);
    // An empty problem clears and hides the notice. The call after connecting shows a problem that
    // already existed before the window subscribed.
    const auto showDatabaseProblem = [this](const QString& problem) {
        m_dbNotice->setText(problem.isEmpty() ? QString()
                                              : m_station.texts()(OwnText::LibraryAway).arg(problem));
        m_dbNotice->setVisible(!problem.isEmpty());
    };
    connect(&m_player->builder(), &BreakBuilder::databaseProblemChanged, this, showDatabaseProblem);
    showDatabaseProblem(m_player->builder().databaseProblem());
    // A notice without a title takes the window's title.
    connect(m_player, &MusicPlayout::notice, this, [this](const QString& title, const QString& text) {
        showMessage(this, m_station.texts(), title.isEmpty() ? windowTitle() : title, text,
                    QMessageBox::Warning);
    });

    // The player's signals report only changes, so the current state is drawn once here after the
    // window has its size.
    resize(380, 540);
    showFormat(m_player->formatLabel());
    showNowPlaying();
    showIntro();
    showControls();

    // What opening said, before the window was there to show it.
    switch (m_player->openState()) {
    case MusicPlayout::OpenState::ServerFolderMissing: {
        const ServerRecord& main = station.servers.MainServer;
        // m_disabled is set before the message, so no later showControls re-enables anything.
        disableAllButMeters();
        showMessage(this, t, windowTitle(),
                    t(TextId::ServerNotFound) + QLatin1Char('\n') + main.Code.trimmed() + QLatin1Char('\n') +
                        main.Path,
                    QMessageBox::Critical);
        break;
    }
    case MusicPlayout::OpenState::NothingToPlay:
        showMessage(this, t, windowTitle(), t(TextId::BreakCannotBeBuilt), QMessageBox::Warning);
        break;
    default:
        break;
    }
}

MusicWindow::~MusicWindow() = default;

CueWindow* MusicWindow::cueWindow() const
{
    return m_cue.data();
}

QWidget* MusicWindow::buildNowPlaying()
{
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("PicZonaInf"));
    area->setAttribute(Qt::WA_StyledBackground);
    m_cover = new QLabel(area);
    m_cover->setObjectName(QStringLiteral("imgAudio"));
    m_cover->setFixedSize(64, 64);
    m_cover->setScaledContents(true);
    m_artist = new QLabel(area);
    m_artist->setObjectName(QStringLiteral("lbArtista"));
    m_title = new QLabel(area);
    m_title->setObjectName(QStringLiteral("lbTema"));
    QFont big = m_artist->font();
    big.setFamilies(
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    big.setPointSize(11);
    big.setBold(true);
    m_artist->setFont(big);
    m_title->setFont(big);
    for (QLabel* l : {m_artist, m_title}) {
        l->setMinimumWidth(40);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    m_mp3Inf = new QLabel(area);
    m_mp3Inf->setObjectName(QStringLiteral("Mp3Inf"));
    m_stereo = new QLabel(area);
    m_stereo->setObjectName(QStringLiteral("ImgStereo"));
    m_vuLeft = new VuMeter(area);
    m_vuLeft->setObjectName(QStringLiteral("VuLeft"));
    m_vuRight = new VuMeter(area);
    m_vuRight->setObjectName(QStringLiteral("VuRight"));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(m_artist);
    texts->addWidget(m_title);
    auto* info = new QHBoxLayout;
    info->addWidget(m_mp3Inf);
    info->addWidget(m_stereo);
    info->addStretch();
    texts->addLayout(info);
    texts->addStretch();

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(m_cover, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    top->addWidget(m_vuLeft, 0, Qt::AlignTop);
    top->addWidget(m_vuRight, 0, Qt::AlignTop);

    // lbTmItem, lbIntro, lbTmLeft, lbTotTmIt.
    const auto time = [area](const QString& name) {
        auto* l = new QLabel(area);
        l->setObjectName(name);
        return l;
    };
    m_tmItem = time(QStringLiteral("lbTmItem"));
    m_tmLeft = time(QStringLiteral("lbTmLeft"));
    m_totTmIt = time(QStringLiteral("lbTotTmIt"));
    m_intro = time(QStringLiteral("lbIntro"));
    m_tmItem->setToolTip(QStringLiteral("Position"));
    m_tmLeft->setToolTip(QStringLiteral("Left"));
    auto* times = new QHBoxLayout;
    times->addWidget(m_tmItem);
    times->addStretch();
    times->addWidget(m_intro);
    times->addStretch();
    times->addWidget(m_tmLeft);
    times->addSpacing(8);
    times->addWidget(m_totTmIt);

    auto* l = new QVBoxLayout(area);
    l->setContentsMargins(6, 6, 6, 4);
    l->setSpacing(3);
    l->addLayout(top);
    l->addLayout(times);
    return area;
}

void MusicWindow::showCover(const QString& path)
{
    // showNowPlaying runs on every update, so an unchanged path returns at once instead of
    // reloading the file.
    if (path == m_coverPath)
        return;
    m_coverPath = path;
    QPixmap pm;
    if (!path.isEmpty())
        pm.load(path); // a file that is no picture leaves it null
    m_cover->setPixmap(pm.isNull() ? noCoverPicture() : pm);
    m_cover->setToolTip(pm.isNull() ? QString() : path);
}

void MusicWindow::showNowPlaying()
{
    const NowPlaying& n = m_player->nowPlaying();
    // What the mixer plays: during a break the spot on air and what is left of the break.
    const QString title =
        n.state == NowPlaying::State::Break
            ? m_station.texts()(OwnText::BreakLeft).arg(n.breakLeftText) + QStringLiteral(" · ") + n.title
            : n.title;
    m_artist->setText(elided(m_artist, n.artist));
    m_artist->setToolTip(n.artist);
    // The colour state is a style property for the stylesheet: silence, break or normal.
    style::setState(m_artist, "colour",
                    n.state == NowPlaying::State::Silence ? QStringLiteral("silence")
                    : n.state == NowPlaying::State::Break ? QStringLiteral("break")
                                                          : QStringLiteral("normal"));
    m_title->setText(elided(m_title, title));
    m_title->setToolTip(title);
    // The alarm follows the Silence state here and is also set directly by deadAirChanged.
    m_deadAir->setVisible(n.state == NowPlaying::State::Silence);
    m_mp3Inf->setText(n.mp3Inf);
    // The stereo or mono mark is shown only while a song plays; in any other state the label and
    // its style state are cleared.
    if (n.state != NowPlaying::State::Song) {
        m_stereo->clear();
        style::setState(m_stereo, "channels", QString());
    } else {
        m_stereo->setText(n.stereo ? QStringLiteral("STEREO") : QStringLiteral("MONO"));
        style::setState(m_stereo, "channels", n.stereo ? QStringLiteral("stereo") : QStringLiteral("mono"));
    }
    showCover(n.cover);
    // Empty times show zero placeholders, so the labels never collapse.
    m_tmItem->setText(n.positionText.isEmpty() ? QStringLiteral("0:00.0") : n.positionText);
    m_tmLeft->setText(n.leftText.isEmpty() ? QStringLiteral("0:00.0") : n.leftText);
    m_totTmIt->setText(n.lengthText.isEmpty() ? QStringLiteral("00:00") : n.lengthText);
    // The maximum is set only when it changes and is above 1, so the bar is not reset on each
    // update. Values beyond INT_MAX are clamped.
    if (n.cueMax != m_cueMax && n.cueMax > 1) {
        m_cueMax = n.cueMax;
        m_cueBar->setMaximo(int(qMin<qint64>(n.cueMax, INT_MAX)));
    }
    m_cueBar->setPosicion(int(qMin<qint64>(n.cuePos, INT_MAX)));
    m_vuLeft->setValue(n.levelLeft);
    m_vuRight->setValue(n.levelRight);
    m_totAudio->setText(n.totalAudio);
    // While its ramp runs the Fade button blinks.
    const bool blink = m_player->TmFade.isActive() && !m_fade->property("lit").toBool();
    style::setState(m_fade, "lit", blink);
    // The talk button shows picture 11 while talk is on and picture 10 otherwise.
    m_talk->setIcon(QIcon(GetPicture(m_station.LanguageBase, m_player->TalkOn() ? 11 : 10)));
}

void MusicWindow::showIntro()
{
    const IntroCountdown& i = m_player->intro();
    m_intro->setVisible(i.visible);
    m_intro->setText(QStringLiteral("Intro ") + i.text);
    const QString colour = i.colour == IntroCountdown::Colour::Blue  ? QStringLiteral("blue")
                           : i.colour == IntroCountdown::Colour::Red ? QStringLiteral("red")
                                                                     : QString();
    style::setState(m_intro, "colour", colour);
}

void MusicWindow::showControls()
{
    // After disableAllButMeters this returns early, so the player's signals never re-enable the
    // controls.
    if (m_disabled)
        return;
    const bool manual = m_player->ManualMode();
    m_mode->showManual(manual);
    // Play, Stop and Talk work only in manual operation, while Fade and the cue bar follow the
    // player's own flags.
    m_play->setEnabled(manual);
    m_stop->setEnabled(manual);
    m_fade->setEnabled(m_player->fadeEnabled());
    m_talk->setEnabled(manual);
    m_cueBar->setEnabled(m_player->cueEnabled());
    m_talk->setIcon(QIcon(GetPicture(m_station.LanguageBase, m_player->TalkOn() ? 11 : 10)));
}

void MusicWindow::disableAllButMeters()
{
    m_disabled = true;
    for (QWidget* w :
         {static_cast<QWidget*>(m_play), static_cast<QWidget*>(m_stop), static_cast<QWidget*>(m_fade),
          static_cast<QWidget*>(m_talk), static_cast<QWidget*>(m_mode), static_cast<QWidget*>(m_fmts),
          static_cast<QWidget*>(m_cueBar), static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_tabOnAir),
          static_cast<QWidget*>(m_tabHistory)})
        w->setEnabled(false);
}

void MusicWindow::showFormat(const QString& label)
{
    m_fmtInfo->setText(label);
}

void MusicWindow::showHistory(bool history)
{
    // The stack is found as the list's parent, since the list view was created inside it and added
    // to it.
    auto* stack = static_cast<QStackedWidget*>(m_list->parentWidget());
    // The history is filled before it is shown, so it never appears stale.
    if (history)
        refreshHistory();
    stack->setCurrentWidget(history ? static_cast<QWidget*>(m_history) : m_list);
    m_tabOnAir->setChecked(!history);
    m_tabHistory->setChecked(history);
}

void MusicWindow::refreshHistory()
{
    m_history->clear();
    m_history->addItems(m_player->historyLines());
    m_history->scrollToBottom();
}

void MusicWindow::hoverRow(int row)
{
    // Quick info works only when the QuickInfo setting is 1, and a repeat of the same row does
    // nothing.
    if (toWhole(m_station.settings.QuickInfo) != 1 || row == m_hoverRow)
        return;
    m_hoverRow = row;
    const auto info = m_edits.quickInfo(row);
    if (!info) {
        // Off a row: nothing to say, also when the pointer comes back into the list.
        m_tip->setTitle(QString());
        m_tip->setTipText(QString());
        if (m_tip->tipWindow())
            m_tip->tipWindow()->hide();
        return;
    }
    m_tip->setTitle(info->title);
    m_tip->setTipText(info->text);
    m_tip->show();
}

QMenu* MusicWindow::buildFormatMenu(QWidget* parent)
{
    const Texts& t = m_station.texts();
    auto* menu = new QMenu(t(TextId::MusicFormats), parent);
    menu->setObjectName(QStringLiteral("mnuFormats"));
    // Format index 0 means random, and index i+1 means the i-th name, so index 2 checks the second
    // name.
    const int in = m_player->builder().state().FormatIndex;
    QAction* random = menu->addAction(t(OwnText::RandomFormat));
    random->setCheckable(true);
    random->setChecked(in == 0);
    connect(random, &QAction::triggered, this, [this] { m_player->chooseRandom(); });
    menu->addSeparator();
    const QStringList names = formatNames(m_station);
    for (int i = 0; i < names.size(); ++i) {
        QAction* a = menu->addAction(names[i]);
        a->setCheckable(true);
        a->setChecked(in == i + 1);
        const QString name = names[i];
        connect(a, &QAction::triggered, this, [this, name] {
            // Choosing a named format has an effect only while the music window is on air; Random
            // is passed to the player without that check.
            if (m_onAir.Aire2OnAir)
                m_player->chooseFormat(name);
        });
    }
    return menu;
}

QMenu* MusicWindow::openContextMenu(int row, const QPoint& globalPos, bool show)
{
    MusicList& list = m_player->list();
    // A right-click first makes the row the selected and current one, so the menu's actions act on
    // what the operator sees highlighted.
    if (row >= 1 && row <= list.count()) {
        list.setSelected(row);
        m_list->setCurrentIndex(m_model->index(row - 1, 0));
    }
    if (!m_edits.hasMenu(row))
        return nullptr; // the time row has none
    const Texts& t = m_station.texts();
    const bool manual = m_player->ManualMode();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MenuAire2"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* play = menu->addAction(ImageList::icon(QStringLiteral("sound")), t(TextId::PlaySong));
    // Play and Stop are enabled only in manual operation. Play selects the menu's row again before
    // playing, in case the selection moved while the menu was open.
    play->setEnabled(manual);
    connect(play, &QAction::triggered, this, [this, row] {
        m_player->list().setSelected(row);
        m_player->play();
    });
    QAction* stop = menu->addAction(t(TextId::StopSong));
    stop->setEnabled(manual);
    connect(stop, &QAction::triggered, this, [this] { m_player->stop(); });
    QAction* cue = menu->addAction(ImageList::icon(QStringLiteral("earing")), t(OwnText::CueListen));
    // The actions keep the row's uid rather than its number and look the row up again when
    // clicked, so rows inserted or removed in the meantime do not shift them. cueRow ignores any
    // number outside 1..count.
    const quint64 uid = list.row(row).uid;
    connect(cue, &QAction::triggered, this, [this, uid] { cueRow(m_player->list().indexOf(uid)); });
    QAction* remove = menu->addAction(ImageList::icon(QStringLiteral("del")), t(OwnText::RemoveFromList));
    remove->setEnabled(m_edits.mayEdit(row)); // any coming row, in automatic operation too
    connect(remove, &QAction::triggered, this,
            [this, uid] { m_edits.removeRow(m_player->list().indexOf(uid)); });
    menu->addSeparator();
    QMenu* playOvers = menu->addMenu(t(TextId::PlayOver).trimmed());
    playOvers->setObjectName(QStringLiteral("mnuPisadores"));
    // Only the name of the row's play-over is listed, or a disabled line when it has none.
    const QString playOver = m_edits.playOverName(row);
    if (playOver.isEmpty())
        playOvers->addAction(t(OwnText::NoPlayOverAttached))->setEnabled(false);
    else
        playOvers->addAction(playOver);
    menu->addSeparator();
    // Parented to the context menu, the format submenu is deleted with it.
    menu->addMenu(buildFormatMenu(menu));
    menu->addSeparator();
    // The sheet of a song row: the first three fields of its tag name the audio.
    QAction* sheet = menu->addAction(ImageList::icon(QStringLiteral("info")), t(TextId::PropertySheet));
    const QString tag = list.row(row).RowTag;
    const std::optional<AudioRef> audio =
        tag.startsWith(QStringLiteral("Hora")) ? std::nullopt : AudioRef::fromTag(tag);
    sheet->setEnabled(audio.has_value());
    if (audio)
        connect(sheet, &QAction::triggered, this,
                [this, ref = *audio] { openPropertySheet(m_station, ref, m_actor, this); });
    // With show false the menu is built and returned without popping up.
    if (show)
        menu->popup(globalPos);
    return menu;
}

void MusicWindow::cueRow(int row)
{
    MusicList& list = m_player->list();
    if (row < 1 || row > list.count())
        return;
    // One pre-listen window is created on first use and then reused; each cueRow just loads a new
    // row into it.
    if (!m_cue) {
        m_cue = new CueWindow(m_station, m_onAir.audio(), m_onAir.airDevice);
        openFrom(this, m_cue);
    }
    // SetData stops whatever the cue window was playing before loading this row.
    m_cue->SetData(list.row(row).RowTag);
}

bool MusicWindow::dropRow(int from, int onto)
{
    return m_edits.moveRow(from, onto);
}

bool MusicWindow::dropTag(const QString& tag, const QString& text, int onto)
{
    MusicList& list = m_player->list();
    // dropAudio takes no row, so the target is passed by selecting it first. A drop below the rows
    // leaves the selection as it was. Any outcome but Refused counts as taken.
    if (onto >= 1 && onto <= list.count())
        list.setSelected(onto);
    return m_edits.dropAudio(tag, text) != MusicListEdits::Dropped::Refused;
}

void MusicWindow::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    // The window's border: a bevel along the left, right and bottom edges.
    QPainter p(this);
    // A lighter outer line and a darker inner line form the bevel; the top edge is left undrawn.
    p.setPen(QColor(90, 89, 90));
    p.drawLine(0, 0, 0, height() - 1);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    p.setPen(QColor(24, 24, 24));
    p.drawLine(1, 0, 1, height() - 2);
    p.drawLine(width() - 2, 0, width() - 2, height() - 2);
    p.drawLine(1, height() - 2, width() - 2, height() - 2);
}

void MusicWindow::closeEvent(QCloseEvent* e)
{
    // mayClose decides. When it refuses, nothing below runs, so the cue window stays open as well.
    if (!mayClose(e))
        return;
    // Closing the cue window also stops its player, through its own closeEvent.
    if (m_cue)
        m_cue->close();
    QWidget::closeEvent(e);
}

void MusicWindow::closeLeavingAir()
{
    // The flag makes prepareToClose answer yes at once, without asking and without closing the
    // music on the desk.
    m_leavingAir = true;
    closeThen({}); // as the close box would, with nothing to ask
}

void MusicWindow::prepareToClose(std::function<void(bool)> ready)
{
    if (m_leavingAir)
        return ready(true);
    // Off air, the window closes only if the desk agrees to close the music.
    if (!m_onAir.Aire2OnAir) {
        ready(m_onAir.desk().closeMusic());
        return;
    }
    // On air: the operator is asked; on Yes the music ramps down and the window closes once it is
    // silent.
    const Texts& t = m_station.texts();
    askYesNo(this, t, windowTitle(), t(OwnText::StopAirAndClose).arg(windowTitle()), [this, ready](bool yes) {
        if (!yes)
            return ready(false);
        // The on-air state is read again, because the air may have ended while the question was
        // open.
        if (!m_onAir.Aire2OnAir)
            return ready(m_onAir.desk().closeMusic());
        // The connection is kept in a shared pointer so the lambda can disconnect itself on the
        // first report that the air has ended, and run only once.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(m_player, &MusicPlayout::onAirChanged, this, [this, ready, once](bool on) {
            if (on)
                return;
            disconnect(*once);
            // Said from inside the player's own tick: it is let go once that has returned.
            QMetaObject::invokeMethod(
                this, [this, ready] { ready(m_onAir.desk().closeMusic()); }, Qt::QueuedConnection);
        });
        m_player->setManualMode(true); // nothing new starts while it ramps down
        m_player->stop();
    });
}

} // namespace kelvaro::ui
