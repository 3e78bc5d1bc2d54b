#pragma once
// frmQuick, QuickPlay: ten slots in two columns; a left click plays the slot's audio (or offers the
// list to choose one), a right click opens play / attach / remove for that slot. One sound at a
// time, on the default output (QuickPlay); closing the window stops it.

#include "onair/QuickPlay.h"

#include <QWidget>

class QListWidget;
class QMenu;
class QPushButton;

namespace kelvaro {
class Station;
}

namespace kelvaro::ui {

class QuickPlayWindow : public QWidget
{
    Q_OBJECT
public:
    QuickPlayWindow(Station& station, audio::AudioSystem& audio, QWidget* parent = nullptr);

    QuickPlay& quickPlay() { return m_quick; }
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
    QuickPlay m_quick;
    QPushButton* m_slots[QuickPlay::kSlots] = {};
    QListWidget* m_choices = nullptr;
};

} // namespace kelvaro::ui
