#pragma once
// frmWeather: the weather of the station's city. City, condition icon, temperature, sky,
// humidity and wind from the WeatherMonitor, which tmUpdate ticks every 65,535 ms from opening
// on; the no-connection warning stands over the last good values. Nothing here waits for the
// network; closing the window aborts what is running.

#include "station/Texts.h"
#include "weather/WeatherMonitor.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace kelvaro {
class Station;
}

namespace kelvaro::ui {

class WeatherWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kUpdateMs = 65535;

    explicit WeatherWindow(const Station& station, QWidget* parent = nullptr);

    WeatherMonitor& monitor() { return m_monitor; }
    QTimer* updateTimer() const { return m_update; }
    QLabel* label(const QString& name) const;

private:
    void showValues(); // the monitor's values and state

    Texts m_text;
    WeatherMonitor m_monitor;
    QTimer* m_update;
    QLabel* m_city;
    QLabel* m_icon;
    QLabel* m_temperature;
    QLabel* m_sky;
    QLabel* m_humidity;
    QLabel* m_wind;
    QLabel* m_warning;
};

} // namespace kelvaro::ui
