/*
 * Builds a watch-only on-air window for one part, music or commercials, and refreshes it every
 * second from the AirStatus read out of the station folder. The constructor lays out the holder
 * label, a now-playing area, disabled transport buttons and a list of earlier items. It then
 * starts a 1000 ms timer that calls refresh, and calls refresh once itself. refresh shows who
 * holds the air and the latest on-air item of this part. It lists up to kEarlierItems earlier
 * items of the part, newest first, and rebuilds the list widget only when its text has changed.
 */
#include "AirWatchWindow.h"

#include "OnAirLook.h"

#include "base/Helpers.h"
#include "controls/ui/Style.h"
#include "onair/AirStatus.h"
#include "station/Station.h"
#include "station/WindowNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

namespace {
// How many of today's aired items the window lists.
constexpr int kEarlierItems = 12;
} // namespace

AirWatchWindow::AirWatchWindow(Station& station, Part part, QWidget* parent)
    : QWidget(parent), m_station(station), m_part(part)
{
    const Texts& t = station.texts();
    const bool music = part == Part::Music;
    // Object names depend on the part: frmAire2 and the music label names for music, frmAire1 and
    // the commercial names otherwise.
    setObjectName(music ? windowname::frmAire2 : windowname::frmAire1);
    setWindowTitle(t(music ? TextId::MusicWindowCaption : TextId::CommercialWindowCaption).trimmed());
    applyOnAirPalette(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);
    // Who holds the air: the first thing the operator reads.
    m_held = new QLabel(this);
    m_held->setObjectName(QStringLiteral("lbAirHeld"));
    m_held->setWordWrap(true);
    root->addWidget(m_held);

    auto* now = new QWidget(this);
    now->setObjectName(music ? QStringLiteral("PicZonaInf") : QStringLiteral("PicZona"));
    auto* nowLayout = new QVBoxLayout(now);
    m_artist = new QLabel(now);
    m_artist->setObjectName(music ? QStringLiteral("lbArtista") : QStringLiteral("lbPauta"));
    m_title = new QLabel(now);
    m_title->setObjectName(music ? QStringLiteral("lbTema") : QStringLiteral("lbNombre"));
    m_time = new QLabel(now);
    m_time->setObjectName(QStringLiteral("lbTmItem"));
    for (QLabel* l : {m_artist, m_title, m_time}) {
        l->setTextFormat(Qt::PlainText);
        nowLayout->addWidget(l);
    }
    root->addWidget(now);

    // The buttons of the window that plays, disabled: this one only watches.
    auto* buttons = new QHBoxLayout;
    // Music gets three buttons, including FADE; commercials get only play and stop.
    const QList<std::pair<const char*, QString>> names =
        music ? QList<std::pair<const char*, QString>>{{"BtPlay", QStringLiteral("▶")},
                                                       {"BtStop", QStringLiteral("■")},
                                                       {"BtFade", QStringLiteral("FADE")}}
              : QList<std::pair<const char*, QString>>{{"BtPlay", QStringLiteral("▶")},
                                                       {"BtStop", QStringLiteral("■")}};
    for (const auto& [name, text] : names) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(QSize(44, 32));
        // Every button is disabled and takes no focus, so nothing in this window can start
        // playback.
        b->setEnabled(false);
        buttons->addWidget(b);
        m_transport.append(b);
    }
    buttons->addStretch();
    root->addLayout(buttons);

    m_earlier = new QListWidget(this);
    m_earlier->setObjectName(QStringLiteral("lstAired"));
    m_earlier->setSelectionMode(QAbstractItemView::NoSelection);
    m_earlier->setFocusPolicy(Qt::NoFocus);
    // A stretch factor of 1 gives the earlier-items list all the spare height.
    root->addWidget(m_earlier, 1);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &AirWatchWindow::refresh);
    m_timer->start();
    // Refreshing right away fills the window before the first timer tick.
    refresh();
    resize(music ? 460 : 420, 380);
}

bool AirWatchWindow::ofThisPart(const AsRunItem& item) const
{
    // An item belongs to this window when "is a commercial" matches "this is the commercials
    // window", so every non-commercial kind counts as music.
    return (item.kind == AsRunItem::Kind::Commercial) == (m_part == Part::Commercials);
}

void AirWatchWindow::refresh()
{
    const Texts& t = m_station.texts();
    const QDateTime now = m_station.clock().now();
    // Four times the shown count (48) is requested, because items of the other part are filtered
    // out below.
    const AirStatus status = AirStatus::read(m_station.folder(), now.date(), kEarlierItems * 4);
    if (status.holder)
        m_held->setText(
            t(OwnText::AirHeldElsewhere)
                .arg(status.holder->program.isEmpty() ? QStringLiteral("?") : status.holder->program)
                .arg(status.holder->pid)
                .arg(t.clockText(status.holder->since)));
    else
        m_held->setText(t(OwnText::AirNowFree));
    // The "free" style state is on exactly when no other process holds the air.
    style::setState(m_held, "free", !status.holder.has_value());

    std::optional<AsRunItem> shown;
    for (const AsRunItem& item : status.onAir)
        if (ofThisPart(item))
            shown = item; // the latest to start
    if (shown) {
        // For commercials with a block, the block name comes before the artist.
        m_artist->setText(shown->kind == AsRunItem::Kind::Commercial && !shown->block.isEmpty()
                              ? shown->block + QStringLiteral("  ") + shown->artist.trimmed()
                              : shown->artist.trimmed());
        m_title->setText(shown->title.trimmed().isEmpty() ? AsRunItem::kindName(shown->kind)
                                                          : shown->title.trimmed());
        // Shows elapsed time since the item started. If the start lies after the clock's now, it
        // shows 0.
        m_time->setText(MinSec(int(qMax<qint64>(0, shown->start.secsTo(now)))));
    } else {
        m_artist->setText(t(OwnText::NothingOnAirNow));
        m_title->clear();
        m_time->clear();
    }

    QStringList lines;
    for (const AsRunItem& item : status.earlier)
        if (ofThisPart(item))
            lines.prepend(item.start.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") +
                          AirStatus::itemText(item));
    lines = lines.mid(0, kEarlierItems);
    // The widget is rebuilt only when count or text differs, so the timer does not clear and
    // refill the list every second.
    bool same = m_earlier->count() == lines.size();
    for (int i = 0; same && i < lines.size(); ++i)
        same = m_earlier->item(i)->text() == lines[i];
    if (!same) {
        m_earlier->clear();
        m_earlier->addItems(lines);
    }
}

} // namespace kelvaro::ui
