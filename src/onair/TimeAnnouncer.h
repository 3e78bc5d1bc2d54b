#pragma once
// The spoken time: which recorded clips say a time of day in Spanish (hour, minutes) or English
// (opening, minute phrase, hour; noon and midnight alone), and a player that plays them one after
// another on clip players, asynchronously. A clip that is missing or cannot be played is skipped.
// UI thread; onTick() is driven by a 50 ms timer in the program and called directly by tests.

#include <QObject>
#include <QStringList>
#include <QTime>
#include <QTimer>

#include <memory>

namespace kelvaro {

namespace audio {
class AudioEngine;
class AudioSystem;
class MediaGraph;
} // namespace audio

namespace timeclips {
QStringList spanish(const QTime& t); // "HORAE9.wav", "MIN5.wav"
QStringList english(const QTime& t); // "start.mp3", "w20.mp3", "h10.mp3"
// The clip folder of a language under the main server's folder, or empty when it is missing.
QString folder(const QString& mainServerPath, int languageBase);
} // namespace timeclips

class TimeAnnouncer : public QObject
{
    Q_OBJECT
public:
    explicit TimeAnnouncer(audio::AudioSystem& audio, QObject* parent = nullptr);
    ~TimeAnnouncer() override;

    // Announces t in the language when its clip folder exists, on the output device (-1: the
    // default one); false when there is nothing to say.
    bool DeterLengHora(const QString& mainServerPath, int languageBase, const QTime& t, int device = -1);
    bool isRunning() const { return bool(m_graph) || !m_queue.isEmpty(); }
    // The clips of the running announcement still to play, and the one playing.
    QStringList queued() const { return m_queue; }
    QString playing() const { return m_current; }
    // Seconds until the clip playing ends; infinity when none plays or its length is not known.
    double secondsLeft() const;

    void onTick();
    // Ends the running announcement at once; finished follows.
    void stop();

Q_SIGNALS:
    void clipStarted(const QString& path);
    void finished();

private:
    void startNext();

    audio::AudioSystem& m_audio;
    std::shared_ptr<audio::AudioEngine> m_engine; // kept while announcing: one output for all clips
    std::unique_ptr<audio::MediaGraph> m_graph;
    QStringList m_queue;
    QString m_current;
    int m_device = -1;
    QTimer m_timer;
};

} // namespace kelvaro
