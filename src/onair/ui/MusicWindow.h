#pragma once
// frmAire2, the music window: a view over the music player (MusicPlayout) that the on-air desk
// keeps. The now-playing area (cover, artist and title, times, intro countdown, meters, position
// slider), the transport buttons and the automatic/manual switch, the coming rows and the
// history, the context menu, the format menu, the quick information, deleting and dragging rows
// in manual operation and drops from other windows' lists. Everything it does goes to the
// player or to MusicListEdits; closing while on air asks, stops the air and closes once it is
// silent.

#include "controls/ui/AirView.h"
#include "controls/ui/ClosesAsking.h"
#include "onair/MusicListEdits.h"

#include "users/Permissions.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QListWidget;
class QMenu;
class QToolButton;
class QTreeView;

namespace kelvaro {
class MusicPlayout;
class OnAirRuntime;
class Station;
} // namespace kelvaro

namespace kelvaro::ui {

class CTooltip;
class CueWindow;
class ModeSwitch;
class MusicListModel;
class SliderBar;
class VuMeter;

class MusicWindow : public QWidget, public ClosesAsking, public AirView
{
    Q_OBJECT
public:
    // maySwitchMode: the user may switch between automatic and manual operation.
    MusicWindow(Station& station, OnAirRuntime& onAir, const QString& userId, bool maySwitchMode,
                QWidget* parent = nullptr);
    ~MusicWindow() override;
    // Who uses the window: the property sheet it opens checks their permissions.
    void setActor(const Actor& actor) { m_actor = actor; }

    MusicPlayout& player() const { return *m_player; }
    QTreeView* list() const { return m_list; }
    QListWidget* history() const { return m_history; }
    QLabel* deadAirLabel() const { return m_deadAir; }
    QLabel* artistLabel() const { return m_artist; }
    QLabel* titleLabel() const { return m_title; }
    CTooltip* quickInfo() const { return m_tip; }
    CueWindow* cueWindow() const;

    // The context menu of a row as the right button opens it (nullptr for the time row); shown at
    // pos when asked.
    QMenu* openContextMenu(int row, const QPoint& globalPos, bool show = true);
    // The format menu (BtFmts): "Aleatorio" and every format, the one in force checked.
    QMenu* buildFormatMenu(QWidget* parent);
    // Quick information over a row (0: no row): the balloon, when the settings ask for it.
    void hoverRow(int row);
    // A drop onto the list: a row of the list itself (from, 1-based) or a row tag from another
    // window; onto the row under the cursor (0: below the last row).
    bool dropRow(int from, int onto);
    bool dropTag(const QString& tag, const QString& text, int onto);
    // Opens the cue window for a row.
    void cueRow(int row);
    void showHistory(bool history);

    void closeLeavingAir() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void prepareToClose(std::function<void(bool)> ready) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QWidget* buildNowPlaying();
    void showNowPlaying();
    void showIntro();
    void showControls();
    void showFormat(const QString& label);
    void refreshHistory();
    void showCover(const QString& path);
    void disableAllButMeters();

    Station& m_station;
    Actor m_actor;
    OnAirRuntime& m_onAir;
    MusicPlayout* m_player;
    MusicListEdits m_edits;
    bool m_maySwitch;

    MusicListModel* m_model = nullptr;
    QTreeView* m_list = nullptr;
    QListWidget* m_history = nullptr;
    QLabel* m_cover = nullptr;
    QLabel* m_artist = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_mp3Inf = nullptr;
    QLabel* m_stereo = nullptr;
    QLabel* m_tmItem = nullptr;
    QLabel* m_tmLeft = nullptr;
    QLabel* m_totTmIt = nullptr;
    QLabel* m_intro = nullptr;
    QLabel* m_fmtInfo = nullptr;
    QLabel* m_totAudio = nullptr;
    QLabel* m_dbNotice = nullptr; // while the library database does not answer
    QLabel* m_deadAir = nullptr;  // the dead-air alarm
    VuMeter* m_vuLeft = nullptr;
    VuMeter* m_vuRight = nullptr;
    SliderBar* m_cueBar = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_fade = nullptr;
    QToolButton* m_talk = nullptr;
    QToolButton* m_fmts = nullptr;
    QToolButton* m_tabOnAir = nullptr;
    QToolButton* m_tabHistory = nullptr;
    ModeSwitch* m_mode = nullptr;
    CTooltip* m_tip = nullptr;
    QPointer<CueWindow> m_cue;
    QString m_coverPath = QStringLiteral("-");
    qint64 m_cueMax = -1;
    int m_hoverRow = 0;
    bool m_disabled = false;
    bool m_leavingAir = false; // closed as a view: the player stays as it is
};

} // namespace kelvaro::ui
