/*
 * Creates and removes the library's servers, genres and audios, each held in a KeyedList under its
 * code or id. Each add builds the item, fills its name or id and passes ownership to the list,
 * returning the pointer the list gives back.
 */
#include "LibraryModel.h"

#include <QUuid>

#include <algorithm>

namespace kelvaro {

QString clsAudios::newAudioId(const QString& prefix)
{
    // Id128 yields the GUID's 32 hex digits without braces or dashes; only the last 8 are kept, so
    // prefix "COM" gives "COM-" and eight upper-case digits.
    const QString hex = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    return prefix + QLatin1Char('-') + hex.right(8);
}

clsAudio* clsAudios::Add(const QString& id, const QString& prefix)
{
    auto audio = std::make_unique<clsAudio>();
    audio->Id = id.isEmpty() ? newAudioId(prefix) : id;
    // Copied first: audio is empty once it has been moved into the list.
    const QString key = audio->Id;
    return m_items.add(key, std::move(audio));
}

bool clsAudios::addInIdOrder(std::vector<std::unique_ptr<clsAudio>> audios)
{
    const auto byId = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; };
    std::vector<std::pair<QString, std::unique_ptr<clsAudio>>> items;
    items.reserve(audios.size());
    for (auto& a : audios) {
        QString id = a->Id;
        items.emplace_back(std::move(id), std::move(a));
    }
    // Stable, and using the same comparison as the merge, so equal ids keep their input order.
    std::stable_sort(items.begin(), items.end(),
                     [&](const auto& a, const auto& b) { return byId(a.first, b.first); });
    return m_items.merge(items, byId);
}

bool clsAudios::Remove(const QString& position)
{
    bool ok = false;
    // " 3 " reads as 3; text that is no number returns false and leaves the list untouched.
    const int p = position.trimmed().toInt(&ok);
    return ok && m_items.removeAt(p);
}

clsGenre* clsGenres::AddGen(const QString& code)
{
    auto genre = std::make_unique<clsGenre>();
    genre->GenName = code;
    return m_items.add(code, std::move(genre));
}

clsSrv* clsBiblio::AddServer(const QString& code, const QString& path)
{
    auto srv = std::make_unique<clsSrv>();
    srv->SrvName = code;
    srv->SrvPath = path;
    return m_items.add(code, std::move(srv));
}

bool clsBiblio::RemoveServer(const QString& code)
{
    clsSrv* srv = Item(code);
    if (!srv)
        return false;
    for (clsGenre& g : srv->GensInSrv)
        g.AudiosInGen.LimpiarTodo();
    return m_items.removeKey(code);
}

clsAudio* clsBiblio::findAudio(const QString& server, const QString& genre, const QString& id) const
{
    const clsSrv* srv = Item(server);
    const clsGenre* g = srv ? srv->GensInSrv.Item(genre) : nullptr;
    return g ? g->AudiosInGen.Item(id) : nullptr;
}

} // namespace kelvaro
