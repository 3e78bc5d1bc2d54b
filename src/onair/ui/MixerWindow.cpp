/*
 * Builds two identical deck panels, one per MixerDeck, and forwards every slider, button and
 * checkbox change to its deck, while a 100 ms timer polls each deck for availability and levels.
 * The volume slider runs from 0 to 100, and the deck always gets the negated value: slider 80
 * reaches it as -80, and a deck start value of -80 shows as 80. Both panels exist before the timer
 * starts, and one tick runs at once so the bars and enabled states are right before the first
 * timeout.
 */
#include "MixerWindow.h"

#include "controls/ui/Style.h"
#include "station/Station.h"
#include "station/WindowNames.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

MixerWindow::MixerWindow(Station& station, OnAirRuntime& onAir, QWidget* parent)
    : QWidget(parent),
      m_station(station), m_a{MixerDeck(onAir, MixerDeck::Which::A)}, m_b{MixerDeck(onAir,
                                                                                    MixerDeck::Which::B)}
{
    setObjectName(windowname::frmMixer);
    setWindowTitle(QStringLiteral("Mixers"));
    auto* decks = new QHBoxLayout;
    decks->addWidget(buildDeck(m_a, QStringLiteral("Mixer A")));
    decks->addWidget(buildDeck(m_b, QStringLiteral("Mixer B")));
    auto* ok = new QPushButton(station.texts()(TextId::Ok), this);
    ok->setObjectName(QStringLiteral("cmdAceptar"));
    // OK closes the nearest enclosing QMdiSubWindow, so the whole subwindow goes rather than only
    // its contents; outside an MDI area it closes the widget itself.
    connect(ok, &QPushButton::clicked, this, [this] {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (w->inherits("QMdiSubWindow")) {
                w->close();
                return;
            }
        close();
    });
    auto* root = new QVBoxLayout(this);
    root->addLayout(decks);
    root->addWidget(ok, 0, Qt::AlignRight);
    m_tmMixer.setInterval(100);
    connect(&m_tmMixer, &QTimer::timeout, this, &MixerWindow::tick);
    m_tmMixer.start();
    tick();
    resize(380, 330);
}

QWidget* MixerWindow::buildDeck(Deck& d, const QString& title)
{
    const Texts& t = m_station.texts();
    // The A or B suffix keeps the object names of the two panels distinct, e.g. VolA and VolB.
    const QString suffix = d.deck.which() == MixerDeck::Which::A ? QStringLiteral("A") : QStringLiteral("B");
    auto* box = new QGroupBox(title, this);
    box->setObjectName(QStringLiteral("frame") + suffix);
    d.volume = new QSlider(Qt::Vertical, box);
    d.volume->setObjectName(QStringLiteral("Vol") + suffix);
    // The slider shows the volume itself, full at the top and filled from the bottom; the deck
    // keeps the station's negated slider value.
    d.volume->setRange(0, 100);
    // The start value is set before the slider's signals are connected, so building the panel does
    // not send a volumeChanged back to the deck.
    d.volume->setValue(-d.deck.sliderStart());
    d.volume->setMinimumHeight(150);
    d.pan = new QSlider(Qt::Horizontal, box);
    d.pan->setObjectName(QStringLiteral("Pan") + suffix);
    d.pan->setRange(-100, 100);
    d.centre = new QToolButton(box);
    d.centre->setObjectName(QStringLiteral("resetPan") + suffix);
    d.centre->setText(QStringLiteral("|"));
    d.mute = new QCheckBox(t(TextId::Mute), box);
    d.mute->setObjectName(QStringLiteral("chkMute") + suffix);
    // The level bars run from 0 to 128 and take levelLeft and levelRight unscaled.
    const auto bar = [box](const QString& name) {
        auto* b = new QProgressBar(box);
        b->setObjectName(name);
        b->setOrientation(Qt::Vertical);
        b->setRange(0, 128);
        b->setTextVisible(false);
        b->setFixedWidth(12);
        style::setRole(b, "levelBar");
        return b;
    };
    d.left = bar(QStringLiteral("barLeft") + suffix);
    d.right = bar(QStringLiteral("barRight") + suffix);

    // The lambdas keep a pointer to the Deck member. It stays valid because m_a and m_b live as
    // long as this window, which is the context of every connection.
    Deck* deck = &d;
    // sliderMoved fires only while dragging, and valueChanged fires on every change, including
    // keys and setValue. A drag therefore reaches the deck both as volumeScrolled and as
    // volumeChanged.
    connect(d.volume, &QSlider::sliderMoved, this, [deck](int v) { deck->deck.volumeScrolled(-v); });
    connect(d.volume, &QSlider::valueChanged, this, [deck](int v) { deck->deck.volumeChanged(-v); });
    connect(d.pan, &QSlider::sliderMoved, this, [deck](int v) { deck->deck.panScrolled(v); });
    connect(d.pan, &QSlider::valueChanged, this, [deck](int v) { deck->deck.panChanged(v); });
    // setValue(0) sends panChanged only if the pan was off centre; panScrolled(0) is then sent in
    // every case.
    connect(d.centre, &QToolButton::clicked, this, [deck] {
        deck->pan->setValue(0);
        deck->deck.panScrolled(0);
    });
    // The deck gets the current volume in its own negated units alongside the new mute state.
    connect(d.mute, &QCheckBox::clicked, this,
            [deck](bool checked) { deck->deck.muteClicked(checked, -deck->volume->value()); });

    auto* g = new QGridLayout(box);
    g->addWidget(new QLabel(t(TextId::Volume), box), 0, 0, 1, 3);
    g->addWidget(d.volume, 1, 0, Qt::AlignHCenter);
    g->addWidget(d.left, 1, 1);
    g->addWidget(d.right, 1, 2);
    g->addWidget(new QLabel(t(TextId::Pan), box), 2, 0, 1, 3);
    auto* pan = new QHBoxLayout;
    pan->addWidget(d.pan, 1);
    pan->addWidget(d.centre);
    g->addLayout(pan, 3, 0, 1, 3);
    g->addWidget(d.mute, 4, 0, 1, 3);
    return box;
}

void MixerWindow::tick()
{
    // Availability is re-read on every tick, so a deck's controls turn on or off within 100 ms of
    // the deck changing.
    for (Deck* d : {&m_a, &m_b}) {
        const bool available = d->deck.available();
        for (QWidget* w : {static_cast<QWidget*>(d->volume), static_cast<QWidget*>(d->pan),
                           static_cast<QWidget*>(d->centre), static_cast<QWidget*>(d->mute)})
            w->setEnabled(available);
        d->left->setValue(d->deck.levelLeft());
        d->right->setValue(d->deck.levelRight());
    }
}

} // namespace kelvaro::ui
