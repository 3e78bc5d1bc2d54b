#pragma once
// An on-air window (frmAire2 for the music, frmAire1 for the commercials) while another process
// holds the station's air: it shows that air as the station folder tells it (AirStatus, read once
// a second): who holds it, what of its kind is on air and for how long, and what aired before it
// today. The transport buttons are there but disabled: it plays nothing and closes without asking.
// Once the other process lets the air go, it says so; opened again, the window takes the air.

#include <QWidget>

class QLabel;
class QListWidget;
class QTimer;
class QToolButton;

namespace kelvaro {
class Station;
struct AsRunItem;
} // namespace kelvaro

namespace kelvaro::ui {

class AirWatchWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Part
    {
        Music,
        Commercials,
    };
    AirWatchWindow(Station& station, Part part, QWidget* parent = nullptr);

    // Reads the station's air again (the timer does, once a second).
    void refresh();

    QLabel* heldLabel() const { return m_held; }
    QLabel* artistLabel() const { return m_artist; }
    QLabel* titleLabel() const { return m_title; }
    QListWidget* earlier() const { return m_earlier; }
    QList<QToolButton*> transport() const { return m_transport; }

private:
    bool ofThisPart(const AsRunItem& item) const;

    Station& m_station;
    Part m_part;
    QLabel* m_held = nullptr;
    QLabel* m_artist = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_time = nullptr;
    QListWidget* m_earlier = nullptr;
    QList<QToolButton*> m_transport;
    QTimer* m_timer = nullptr;
};

} // namespace kelvaro::ui
