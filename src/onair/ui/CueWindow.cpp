/*
 * Builds the pre-listen window around its own CuePlayer. SetData loads a row tag into the player
 * and enables Play, its label and the slider only when the player reports it is ready. play starts
 * the player and a 100 ms timer whose tick copies the player's position and level into the slider
 * and the meter; stop and closing halt both. Dragging the slider seeks the player directly.
 * Without a device, SetData disables the controls and shows an error instead of loading anything.
 */
#include "CueWindow.h"

#include "controls/ui/ClickLabel.h"
#include "controls/ui/Messages.h"
#include "controls/ui/SliderBar.h"
#include "controls/ui/VuMeter.h"
#include "station/Station.h"
#include "station/WindowNames.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

namespace kelvaro::ui {

CueWindow::CueWindow(Station& station, audio::AudioSystem& audio, int airDevice, QWidget* parent)
    : QWidget(parent), m_station(station), m_player(station, audio, airDevice)
{
    setObjectName(windowname::frmCue);
    setWindowTitle(station.texts()(OwnText::CueCaption));
    // Until SetData fills it with the player's name text, the label shows the name caption with
    // both arguments empty, trimmed, plus one trailing space.
    m_name = new QLabel(
        station.texts()(OwnText::CueName).arg(QString(), QString()).trimmed() + QLatin1Char(' '), this);
    m_name->setObjectName(QStringLiteral("lbName"));
    // The Ignored horizontal policy keeps a long name from widening the window; the tool tip set
    // in SetData carries the full text.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_length = new QLabel(station.texts()(OwnText::CueLength).arg(QString()), this);
    m_length->setObjectName(QStringLiteral("lbDura"));
    m_play = new QToolButton(this);
    m_play->setObjectName(QStringLiteral("cmdPlay"));
    m_play->setText(QStringLiteral("▶"));
    m_stop = new QToolButton(this);
    m_stop->setObjectName(QStringLiteral("cmdStop"));
    m_stop->setText(QStringLiteral("■"));
    m_playLabel = new ClickLabel(QStringLiteral("Play"), this);
    m_playLabel->setObjectName(QStringLiteral("Label1"));
    m_stopLabel = new ClickLabel(QStringLiteral("Stop"), this);
    m_stopLabel->setObjectName(QStringLiteral("Label2"));
    m_bar = new SliderBar(this);
    m_bar->setObjectName(QStringLiteral("barCue"));
    m_bar->setPosicion(1);
    m_vu = new VuMeter(this);
    m_vu->setObjectName(QStringLiteral("VuCue"));

    auto* g = new QGridLayout(this);
    g->setContentsMargins(8, 8, 8, 8);
    g->addWidget(m_name, 0, 0, 1, 4);
    g->addWidget(m_length, 1, 0, 1, 4);
    g->addWidget(m_bar, 2, 0, 1, 4);
    g->addWidget(m_play, 3, 0);
    g->addWidget(m_playLabel, 3, 1);
    g->addWidget(m_stop, 3, 2);
    g->addWidget(m_stopLabel, 3, 3);
    // The meter spans all four rows in column 4. Stretching only column 3 gives the spare width to
    // the Stop label's column, so the buttons stay packed to the left.
    g->addWidget(m_vu, 0, 4, 4, 1, Qt::AlignRight);
    g->setColumnStretch(3, 1);

    connect(m_play, &QToolButton::clicked, this, &CueWindow::play);
    connect(m_playLabel, &ClickLabel::released, this, &CueWindow::play);
    connect(m_stop, &QToolButton::clicked, this, &CueWindow::stop);
    connect(m_stopLabel, &ClickLabel::released, this, &CueWindow::stop);
    connect(m_bar, &SliderBar::CambioPosicion, this, [this](int v) { m_player.seek(v); });
    // The timer runs only between play and stop or close, refreshing slider and meter ten times a
    // second.
    m_update.setInterval(100);
    connect(&m_update, &QTimer::timeout, this, &CueWindow::tick);
    resize(380, 130);
}

CueWindow::~CueWindow() = default;

void CueWindow::SetData(const QString& rowTag)
{
    // Any running pre-listen and its timer are stopped before the new row is loaded, so the old
    // audio never plays under the new name.
    m_player.stop();
    m_update.stop();
    // With no device, the controls are disabled and the name and length labels keep whatever they
    // showed before.
    if (!m_player.hasDevice()) {
        for (QWidget* w : {static_cast<QWidget*>(m_play), static_cast<QWidget*>(m_stop),
                           static_cast<QWidget*>(m_playLabel), static_cast<QWidget*>(m_stopLabel),
                           static_cast<QWidget*>(m_bar)})
            w->setEnabled(false);
        showMessage(this, m_station.texts(), QStringLiteral("Error"), m_station.texts()(OwnText::NoCueDevice),
                    QMessageBox::Critical);
        return;
    }
    const bool ready = m_player.SetData(rowTag);
    m_name->setText(m_player.nameText());
    m_name->setToolTip(m_player.nameText());
    m_length->setText(m_player.durationText());
    // The maximum changes only for a ready row whose range is above 1, so a sliderMax of 0 or 1
    // keeps the previous maximum. Larger values are clamped to INT_MAX because SliderBar takes an
    // int.
    if (ready && m_player.sliderMax() > 1)
        m_bar->setMaximo(int(qMin<qint64>(m_player.sliderMax(), INT_MAX)));
    // Only Play, its label and the slider follow readiness; the Stop button and its label are left
    // as they are.
    m_play->setEnabled(ready);
    m_playLabel->setEnabled(ready);
    m_bar->setEnabled(ready);
}

void CueWindow::play()
{
    // Gating on the Play button also covers callers of the public play(), so a row that failed to
    // load is never started.
    if (!m_play->isEnabled())
        return;
    m_player.play();
    m_update.start();
}

void CueWindow::stop()
{
    m_player.stop();
    m_update.stop();
}

void CueWindow::tick()
{
    m_bar->setPosicion(int(qMin<qint64>(m_player.sliderPos(), INT_MAX)));
    m_vu->setValue(m_player.level());
}

void CueWindow::closeEvent(QCloseEvent* e)
{
    // Stopping first ends the audio and the timer together with the window.
    stop();
    QWidget::closeEvent(e);
}

} // namespace kelvaro::ui
