/*
 * Reads the main server's other audios from the library into a choice list. Ten slots each copy
 * one entry from that list, and a slot's file plays through one MediaGraph on the chosen device.
 * Each play or stop drops the previous graph first, so at most one clip sounds. The playing slot
 * reads -1 once the graph reports it has finished.
 */
#include "QuickPlay.h"

#include "audio/MediaGraph.h"
#include "base/Logging.h"
#include "base/PathResolver.h"
#include "library/LibraryStore.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"

#include <QFileInfo>

namespace kelvaro {

QuickPlay::QuickPlay(Station& station, audio::AudioSystem& audio, int device)
    : m_station(station), m_audio(audio), m_device(device)
{
}

QuickPlay::~QuickPlay() = default;

bool QuickPlay::load(QString* error)
{
    // Cleared first: a failed read leaves the list empty, so choices() offers only "...volver";
    // m_loaded keeps its earlier value.
    m_audios.clear();
    LibraryDb db(m_station.folder(), m_station.config());
    if (!db.open(error))
        return false;
    const auto rows =
        LibraryStore(db).selectOthersOfServer(m_station.servers.MainServer.Code.trimmed(), error);
    if (!rows)
        return false;
    for (const StoredClip& c : *rows)
        m_audios.append({c.Nombre.value_or(QString()), c.NomFisico.value_or(QString())});
    m_loaded = true;
    return true;
}

QStringList QuickPlay::choices() const
{
    QStringList list{QStringLiteral("...volver")};
    for (const Audio& a : m_audios)
        list.append(a.name);
    return list;
}

QString QuickPlay::caption(int slot) const
{
    if (slot < 0 || slot >= kSlots)
        return QString();
    // Slot 2 with no file reads "Slot 3".
    return m_slots[slot].file.isEmpty() ? QStringLiteral("Slot %1").arg(slot + 1) : m_slots[slot].name;
}

bool QuickPlay::isEmpty(int slot) const
{
    return slot < 0 || slot >= kSlots || m_slots[slot].file.isEmpty();
}

void QuickPlay::setCurrent(int slot)
{
    if (slot >= 0 && slot < kSlots)
        m_current = slot;
}

QString QuickPlay::pathOf(const QString& file) const
{
    // The name comes from the library: a name that would leave the clip folder is not played.
    if (file.isEmpty() || file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) ||
        file == QLatin1String("..") || file == QLatin1String("."))
        return QString();
    // For "bell.wav" this is the main server's folder plus "/radio/Xsound/bell.wav", matched
    // without regard to letter case.
    return resolveCaseInsensitive(m_station.folder().serverFolder(m_station.servers.MainServer.Path) +
                                  QStringLiteral("/radio/Xsound/") + file);
}

bool QuickPlay::play()
{
    if (isEmpty(m_current))
        return false;
    // Dropped before the new clip is rendered, so a clip that fails leaves silence rather than the
    // old one.
    m_graph.reset(); // what sounded before ends
    m_playingFile.clear();
    m_playingSlot = -1;
    const QString path = pathOf(m_slots[m_current].file);
    auto graph = std::make_unique<audio::MediaGraph>(m_audio, m_device);
    // This text is logged only when pathOf rejected the name, since RenderFile is then not called;
    // otherwise why holds whatever RenderFile leaves in it.
    QString why = QStringLiteral("a file name outside the clip folder");
    if (path.isEmpty() || !graph->RenderFile(path, &why)) {
        qCWarning(lcOnAir).noquote() << "QuickPlay cannot play" << m_slots[m_current].file << ":" << why;
        return false;
    }
    graph->Run();
    m_graph = std::move(graph);
    m_playingFile = path;
    m_playingSlot = m_current;
    return true;
}

int QuickPlay::playingSlot() const
{
    return m_graph && !m_graph->finished() ? m_playingSlot : -1;
}

double QuickPlay::secondsLeft() const
{
    if (playingSlot() < 0)
        return 0.0;
    return qMax(0.0, m_graph->Duration() - m_graph->CurrentPosition());
}

void QuickPlay::attach(int choice)
{
    // Choice i maps to m_audios[i-1], matching choices(), which puts "...volver" at 0.
    if (choice < 1 || choice > m_audios.size())
        return;
    m_slots[m_current] = m_audios[choice - 1];
}

void QuickPlay::remove()
{
    m_slots[m_current] = Audio();
}

void QuickPlay::stop()
{
    m_graph.reset();
    m_playingFile.clear();
    m_playingSlot = -1;
}

} // namespace kelvaro
