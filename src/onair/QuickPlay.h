#pragma once
// QuickPlay (frmQuick) without its widgets: ten slots that each may hold one of the main server's
// other audios (sound effects), the list to choose them from, and one clip player on the air's
// output: starting a slot (the same one again too) ends what sounded before. The on-air desk keeps
// it, so the slots outlive the window (a logout, the next login). UI thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kelvaro {

class Station;
namespace audio {
class AudioSystem;
class MediaGraph;
} // namespace audio

class QuickPlay
{
public:
    static constexpr int kSlots = 10;

    // device: the output the clips play on (-1: the default output).
    QuickPlay(Station& station, audio::AudioSystem& audio, int device = -1);
    ~QuickPlay();

    // Reads the main server's other audios; false (error set) when the library cannot be read,
    // the list then holds only "...volver".
    bool load(QString* error = nullptr);
    // lsAudios: "...volver", then the audios' names in the order read.
    QStringList choices() const;

    // Slots count from 0; the caption is the audio's name, or "Slot n" (n from 1) when empty.
    QString caption(int slot) const;
    bool isEmpty(int slot) const;
    int current() const { return m_current; }
    void setCurrent(int slot);

    // Plays the current slot from its start; false when it is empty (the window then offers the
    // list) or its file cannot be played (nothing sounds).
    bool play();
    // The current slot takes choice i of choices() (0, "...volver", changes nothing).
    void attach(int choice);
    void remove();
    // What sounds now; nullptr when nothing was started.
    audio::MediaGraph* playing() const { return m_graph.get(); }
    QString playingFile() const { return m_playingFile; }
    // The slot whose audio sounds now (-1: none), and how much of it is left, in seconds.
    int playingSlot() const;
    double secondsLeft() const;
    // Stops what sounds (the stop button, the window closes).
    void stop();
    // Whether the list of audios was read (load()).
    bool loaded() const { return m_loaded; }

private:
    struct Audio
    {
        QString name;
        QString file; // file name in radio/Xsound
    };
    QString pathOf(const QString& file) const;

    Station& m_station;
    audio::AudioSystem& m_audio;
    int m_device = -1;
    bool m_loaded = false;
    int m_playingSlot = -1;
    QList<Audio> m_audios;
    Audio m_slots[kSlots];
    int m_current = 0;
    std::unique_ptr<audio::MediaGraph> m_graph;
    QString m_playingFile;
};

} // namespace kelvaro
