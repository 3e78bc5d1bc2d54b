#pragma once
// frmQuick, QuickPlay: ten slots in two columns; a left click plays the slot's audio (or offers the
// list to choose one), a right click opens play / attach / remove for that slot. One sound at a
// time, on the air's output; the slot that sounds is lit with the time it has left, and Stop ends
// it. The slots are the on-air desk's (QuickPlay): they stay when the window closes. Closing the
// window stops what sounds.

#include "onair/QuickPlay.h"

#include <QWidget>

class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

namespace kelvaro {
class Station;
}

namespace kelvaro::ui {

class QuickPlayWindow : public QWidget
{
    Q_OBJECT
public:
    QuickPlayWindow(Station& station, QuickPlay& quickPlay, QWidget* parent = nullptr);

    QuickPlay& quickPlay() { return m_quick; }
    QPushButton* stopButton() const { return m_stop; }
    // Lights the slot that sounds (the window's timer calls it).
    void showPlaying();
    QPushButton* slot(int i) const { return m_slots[i]; }
    QListWidget* choices() const { return m_choices; }
    // The right button on slot i: the menu for it.
    QMenu* slotMenu(int i, bool show = true);
    // lsAudios double-clicked at entry i (0: "...volver").
    void choose(int i);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void play();
    void showChoices();
    void showCaptions();

    Station& m_station;
    QuickPlay& m_quick;
    QPushButton* m_slots[QuickPlay::kSlots] = {};
    QPushButton* m_stop = nullptr;
    QListWidget* m_choices = nullptr;
    QTimer* m_tick = nullptr;
    int m_lit = -2;
};

} // namespace kelvaro::ui
