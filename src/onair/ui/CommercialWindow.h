#pragma once
// frmAire1, the commercial window: a view over the commercial player (CommercialPlayout) that the
// on-air desk keeps. The schedule's blocks and commercials, the countdown to the next block, the
// running block and commercial with their times, slider and meters, automatic/manual, Play (button
// or double click on a commercial) and Stop in manual operation, and the schedule menu. Closing
// while on air asks, stops and closes.

#include "controls/ui/AirView.h"
#include "controls/ui/ClosesAsking.h"

#include <QWidget>

class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace kelvaro {
class CommercialPlayout;
class OnAirRuntime;
class Station;
} // namespace kelvaro

namespace kelvaro::ui {

class ModeSwitch;
class SliderBar;
class VuMeter;

class CommercialWindow : public QWidget, public ClosesAsking, public AirView
{
    Q_OBJECT
public:
    CommercialWindow(Station& station, OnAirRuntime& onAir, const QString& userId, bool maySwitchMode,
                     QWidget* parent = nullptr);
    ~CommercialWindow() override;

    // nullptr when the player could not start (no output).
    CommercialPlayout* player() const { return m_player; }
    QListView* list() const { return m_list; }
    // The schedule menu (BtFmts); nullptr when there is no schedule.
    QMenu* scheduleMenu(bool show = true);
    // Play of the row last clicked (button) or double-clicked.
    bool playRow(int row);

    void closeLeavingAir() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void prepareToClose(std::function<void(bool)> ready) override;

private:
    void showNowPlaying();
    void showCountdown();
    void showControls();
    void showList();
    void showRepeated(const QString& time);

    Station& m_station;
    OnAirRuntime& m_onAir;
    CommercialPlayout* m_player = nullptr;
    bool m_maySwitch;
    QListView* m_list = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QLabel* m_pauta = nullptr;
    QLabel* m_bloque = nullptr;
    QLabel* m_nombre = nullptr;
    QLabel* m_mp3Inf = nullptr;
    QLabel* m_pos = nullptr;
    QLabel* m_left = nullptr;
    QLabel* m_len = nullptr;
    QLabel* m_fmt = nullptr;
    SliderBar* m_cueBar = nullptr;
    VuMeter* m_vuLeft = nullptr;
    VuMeter* m_vuRight = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_fmts = nullptr;
    ModeSwitch* m_mode = nullptr;
    int m_clicked = 0;
    int m_cueMax = -1;
    bool m_leavingAir = false; // closed as a view: the player stays as it is
};

} // namespace kelvaro::ui
