/*
 * Turns saved import rows into clsAudio objects grouped by server and genre, and later puts each
 * group into the live library. addTo works in two passes. First it asks targets for the lists
 * every group goes into, and it stops before changing anything if any group has none. Then it puts
 * the audios in. Music goes into one genre list. A clip group goes into that genre on every server
 * that holds it: earlier lists get copies and the last one takes the originals.
 */
#include "NewAudios.h"

#include <QHash>

namespace kelvaro {

NewAudios::NewAudios(const QList<ImportRow>& rows, const QString& coverFolder)
{
    // Groups keep the order in which their key first appears, because a group's index is where it
    // was pushed. For example, rows on A^Rock, B^Pop, A^Rock make two groups, and the third row
    // joins group 0.
    QHash<QString, size_t> groupOf; // server^genre -> index in m_groups
    for (const ImportRow& r : rows) {
        const QString key = r.server + QLatin1Char('^') + r.genre;
        auto it = groupOf.constFind(key);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(key, m_groups.size());
            m_groups.push_back({r.type, r.server, r.genre, {}});
        }
        auto a = std::make_unique<clsAudio>();
        a->Id = r.id;
        a->Artist = r.artist.trimmed();
        a->Seconds = r.seconds;
        a->Path = r.path;
        // Only music rows carry a title, channels, frequency, bit rate and cover; other types keep
        // clsAudio's defaults for these.
        if (r.type == GenreType::Music) {
            a->Title = r.title.trimmed();
            a->Channels = r.channels;
            a->Freq = r.freq;
            a->BitRate = r.bitRate;
            // A cover path is built only when there is both a file name and a folder.
            if (!r.extras.coverFile.isEmpty() && !coverFolder.isEmpty())
                a->Cover = coverFolder + QLatin1Char('/') + r.extras.coverFile;
        }
        m_groups[*it].audios.push_back(std::move(a));
    }
}

std::vector<clsAudios*> NewAudios::targets(const clsBiblio& live, const Group& g)
{
    std::vector<clsAudios*> out;
    // The group's own server must hold the genre, even for clips; otherwise nothing is returned
    // and addTo refuses.
    const clsSrv* own = live.Item(g.server);
    clsGenre* ownGenre = own ? own->GensInSrv.Item(g.genre) : nullptr;
    if (!ownGenre)
        return out;
    if (g.type == GenreType::Music) {
        out.push_back(&ownGenre->AudiosInGen);
    } else {
        for (const clsSrv& s : live)
            if (clsGenre* genre = s.GensInSrv.Item(g.genre))
                out.push_back(&genre->AudiosInGen);
    }
    // Any id already present in any target refuses the whole group, so live gets no duplicates.
    for (const clsAudios* audios : out)
        for (const auto& a : g.audios)
            if (audios->Item(a->Id))
                return {};
    return out;
}

bool NewAudios::addTo(clsBiblio& live)
{
    std::vector<std::vector<clsAudios*>> where;
    where.reserve(m_groups.size());
    // Every group's targets are found before the first insertion, so a refusal returns false with
    // live untouched.
    for (const Group& g : m_groups) {
        where.push_back(targets(live, g));
        if (where.back().empty())
            return false;
    }
    for (size_t i = 0; i < m_groups.size(); ++i) {
        Group& g = m_groups[i];
        for (size_t t = 0; t < where[i].size(); ++t) {
            std::vector<std::unique_ptr<clsAudio>> audios;
            // The last target takes the originals and earlier ones get copies, so each list owns
            // objects of its own.
            if (t + 1 == where[i].size()) {
                audios = std::move(g.audios);
            } else { // a clip genre on more servers than this one: each holds audios of its own
                audios.reserve(g.audios.size());
                for (const auto& a : g.audios)
                    audios.push_back(std::make_unique<clsAudio>(*a));
            }
            where[i][t]->addInIdOrder(std::move(audios));
        }
    }
    // Emptying the groups makes a later call put nothing; live is told of the change once every
    // group is in.
    m_groups.clear();
    live.noteChanged();
    return true;
}

} // namespace kelvaro
