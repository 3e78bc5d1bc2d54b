/*
 * Builds the clip list for a time of day, resolves each clip under the language's folder and plays
 * the clips one after another: startNext() opens the next playable clip on a fresh media graph,
 * and the 50 ms timer's onTick() moves on once that graph has finished, emitting finished when the
 * queue is empty.
 */
#include "TimeAnnouncer.h"

#include "audio/MediaGraph.h"
#include "base/PathResolver.h"

#include <QFileInfo>

#include <limits>

namespace kelvaro {

namespace timeclips {

QStringList spanish(const QTime& t)
{
    // Hour and minute go in unpadded, e.g. 14:07 gives HORAE14.wav and MIN7.wav.
    return {QStringLiteral("HORAE%1.wav").arg(t.hour()), QStringLiteral("MIN%1.wav").arg(t.minute())};
}

QStringList english(const QTime& t)
{
    const int h = t.hour(), m = t.minute();
    QStringList clips{QStringLiteral("start.mp3")};
    // On the hour only the hour clip follows: m12 at noon, m24 at midnight.
    if (m == 0) {
        clips.append(h == 12  ? QStringLiteral("m12.mp3")
                     : h == 0 ? QStringLiteral("m24.mp3")
                              : QStringLiteral("h%1.mp3").arg(h));
        return clips;
    }
    int hour = h;
    if (m == 15)
        clips.append(QStringLiteral("q1.mp3"));
    else if (m == 30)
        clips.append(QStringLiteral("q2.mp3"));
    else if (m == 45) {
        clips.append(QStringLiteral("q3.mp3"));
        // Quarter to and the minutes-to forms name the coming hour: 10:40 gives w20.mp3 then
        // h11.mp3.
        hour = h + 1;
    } else if (m < 30)
        clips.append(QStringLiteral("n%1.mp3").arg(m));
    else {
        clips.append(QStringLiteral("w%1.mp3").arg(60 - m));
        hour = h + 1;
    }
    clips.append(QStringLiteral("h%1.mp3").arg(hour));
    return clips;
}

QString folder(const QString& mainServerPath, int languageBase)
{
    // Only 1000 (Time_es) and 2000 (Time_eng) map to a folder; an empty path or any other base
    // gives an empty string.
    if (mainServerPath.isEmpty() || (languageBase != 1000 && languageBase != 2000))
        return {};
    const QString path =
        resolveCaseInsensitive(mainServerPath + (languageBase == 1000 ? QStringLiteral("/radio/Time_es")
                                                                      : QStringLiteral("/radio/Time_eng")));
    return QFileInfo(path).isDir() ? path : QString();
}

} // namespace timeclips

TimeAnnouncer::TimeAnnouncer(audio::AudioSystem& audio, QObject* parent) : QObject(parent), m_audio(audio)
{
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &TimeAnnouncer::onTick);
}

TimeAnnouncer::~TimeAnnouncer() = default;

bool TimeAnnouncer::DeterLengHora(const QString& mainServerPath, int languageBase, const QTime& t, int device)
{
    const QString dir = timeclips::folder(mainServerPath, languageBase);
    // With no folder, or with an announcement already running, the new one is refused.
    if (dir.isEmpty() || isRunning())
        return false;
    const QStringList clips = languageBase == 1000 ? timeclips::spanish(t) : timeclips::english(t);
    for (const QString& c : clips)
        m_queue.append(resolveCaseInsensitive(dir + QLatin1Char('/') + c));
    m_device = device;
    m_engine = m_audio.engine(device);
    startNext();
    m_timer.start();
    return true;
}

void TimeAnnouncer::startNext()
{
    m_graph.reset();
    m_current.clear();
    while (!m_queue.isEmpty()) {
        const QString next = m_queue.takeFirst();
        auto graph = std::make_unique<audio::MediaGraph>(m_audio, m_device);
        if (!graph->RenderFile(next))
            continue; // a missing or unplayable clip is skipped
        graph->setVolume(0);
        graph->Run();
        m_graph = std::move(graph);
        m_current = next;
        Q_EMIT clipStarted(next);
        return;
    }
    // The queue ran out: the timer stops, the engine is released and finished is emitted; stop()
    // relies on this path.
    m_timer.stop();
    m_engine.reset();
    Q_EMIT finished();
}

void TimeAnnouncer::stop()
{
    if (!isRunning())
        return;
    m_queue.clear();
    startNext(); // nothing left: the graph goes and finished is said
}

double TimeAnnouncer::secondsLeft() const
{
    const double duration = m_graph ? m_graph->Duration() : 0.0;
    return duration > 0 ? duration - m_graph->CurrentPosition() : std::numeric_limits<double>::infinity();
}

void TimeAnnouncer::onTick()
{
    // Polling drives the chain: a graph that reports finished is replaced by the next clip.
    if (m_graph && m_graph->finished())
        startNext();
}

} // namespace kelvaro
