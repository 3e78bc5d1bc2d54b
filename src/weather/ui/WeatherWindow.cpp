/*
 * Builds the weather window's labels and layout, then lets WeatherMonitor drive it. A repeating
 * timer and one zero-delay shot call the monitor's tick, and the monitor's updated signal calls
 * showValues. showValues copies whichever values are present and sets the warning from the
 * monitor's state. A label whose value is absent keeps its earlier text, so the last readings stay
 * on screen beneath any warning.
 */
#include "WeatherWindow.h"

#include "controls/ui/X3DLine.h"
#include "station/Station.h"
#include "station/WindowNames.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvaro::ui {

WeatherWindow::WeatherWindow(const Station& station, QWidget* parent)
    : QWidget(parent), m_text(station.texts()), m_monitor(station.folder(), station.config(), station.weather,
                                                          station.clock(), station.LanguageBase, this)
{
    setObjectName(windowname::frmWeather);
    setWindowTitle(m_text(TextId::WeatherMonitor));
    // Each label gets an object name so that label() can find it later by that name.
    const auto make = [this](const char* name, const QString& caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText); // what the service sends is never markup here
        return l;
    };
    m_city = make("lbCity", m_text(TextId::City));
    m_icon = make("ImgWeather", QString());
    m_icon->setFixedSize(64, 64);
    m_icon->setScaledContents(true);
    m_temperature = make("lbTemp", m_text(OwnText::NotAvailable));
    m_sky = make("lbNubo", m_text(OwnText::NotAvailable));
    // The humidity and wind captions are a fixed text plus the value; showValues rebuilds the same
    // prefix, so the two must stay alike.
    m_humidity = make("lbHumedad", m_text(TextId::Humidity) + m_text(OwnText::NotAvailable));
    m_wind = make("lbWinds", m_text(TextId::Winds) + m_text(OwnText::NotAvailable));
    m_warning = make("lbNotInternet", m_text(OwnText::NoInternet));
    m_warning->setWordWrap(true);
    // The warning stays hidden until showValues sees a failing state.
    m_warning->hide();
    for (QLabel* l : {m_sky, m_humidity, m_wind, m_city})
        l->setWordWrap(true);

    auto* grid = new QGridLayout;
    // The icon spans rows 0 and 1, so temperature and sky stack beside it; column 1 takes the
    // spare width.
    grid->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(m_temperature, 0, 1);
    grid->addWidget(m_sky, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_city);
    auto* line = new X3DLine(this);
    line->setFixedHeight(2);
    l->addWidget(line);
    l->addLayout(grid);
    l->addWidget(m_humidity);
    l->addWidget(m_wind);
    l->addWidget(m_warning);
    l->addStretch();

    connect(&m_monitor, &WeatherMonitor::updated, this, &WeatherWindow::showValues);
    m_update = new QTimer(this);
    m_update->setObjectName(QStringLiteral("tmUpdate"));
    m_update->setInterval(kUpdateMs);
    connect(m_update, &QTimer::timeout, &m_monitor, &WeatherMonitor::tick);
    m_update->start();
    // Without this, the first values would wait a full kUpdateMs interval (65,535 ms) for the
    // timer's first timeout.
    QTimer::singleShot(0, &m_monitor, &WeatherMonitor::tick); // the opening's fetch
    resize(300, 200);
}

QLabel* WeatherWindow::label(const QString& name) const
{
    // Gives null when no child QLabel has that object name.
    return findChild<QLabel*>(name);
}

void WeatherWindow::showValues()
{
    const weather::Values& v = m_monitor.values();
    // An absent value leaves the label as it was, whether that is the placeholder or an older
    // reading.
    if (v.city)
        m_city->setText(*v.city);
    if (v.temperature)
        m_temperature->setText(*v.temperature);
    if (v.sky)
        m_sky->setText(*v.sky);
    if (v.humidity)
        m_humidity->setText(m_text(TextId::Humidity) + *v.humidity);
    if (v.wind)
        m_wind->setText(m_text(TextId::Winds) + *v.wind);
    // The pixmap is null if the file is missing or unreadable; the earlier icon then stays.
    const QPixmap icon(m_monitor.iconFile());
    if (!icon.isNull())
        m_icon->setPixmap(icon);
    switch (m_monitor.state()) {
    case WeatherMonitor::State::Unreachable:
        m_warning->setText(m_text(OwnText::NoInternet));
        m_warning->show();
        break;
    case WeatherMonitor::State::ServiceDown:
        m_warning->setText(m_text(OwnText::WeatherServiceDown));
        m_warning->show();
        break;
    case WeatherMonitor::State::NoKey:
        m_warning->setText(m_text(OwnText::NoWeatherKey));
        m_warning->show();
        break;
    case WeatherMonitor::State::NoPlace:
        m_warning->setText(m_text(OwnText::NoWeatherPlace));
        m_warning->show();
        break;
    // Every other state hides the warning.
    default:
        m_warning->hide();
    }
}

} // namespace kelvaro::ui
