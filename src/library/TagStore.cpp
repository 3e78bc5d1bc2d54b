/*
 * Reads and writes the AudioTags table through LibraryDb. storeTags creates the table when needed
 * and writes a row keyed by server and id, replacing any earlier row. findTags and removeAudio
 * never create the table: they treat a missing table as holding no rows.
 */
#include "TagStore.h"

#include "base/Failures.h"
#include "storage/LibraryDb.h"

#include <QSqlQuery>
#include <QVariant>

namespace kelvaro {
namespace {

// tagsAt reads the columns by position in this order, so both must change together.
const char* const kTagColumns = "Server, Id, Album, Year, Genre, Composer, Isrc, Label, Comment";

TagRow tagsAt(const QSqlQuery& q)
{
    TagRow r;
    r.server = q.value(0).toString();
    r.id = q.value(1).toString();
    r.album = q.value(2).toString();
    r.year = q.value(3).toString();
    r.genre = q.value(4).toString();
    r.composer = q.value(5).toString();
    r.isrc = q.value(6).toString();
    r.label = q.value(7).toString();
    r.comment = q.value(8).toString();
    return r;
}
} // namespace

bool TagStore::makeTagsTable(QString* error)
{
    return m_db.ensureTable(QStringLiteral("AudioTags"), {}, error);
}

bool TagStore::storeTags(const TagRow& r, QString* error)
{
    if (!makeTagsTable(error))
        return false;
    // The nine bound values follow kTagColumns' order. Storing again for the same server and id
    // overwrites every column except the key.
    return m_db.change(
        QStringLiteral(
            "INSERT INTO AudioTags (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (Server, Id) "
            "DO UPDATE SET Album = excluded.Album, Year = excluded.Year, Genre = excluded.Genre, "
            "Composer = excluded.Composer, Isrc = excluded.Isrc, Label = excluded.Label, "
            "Comment = excluded.Comment")
            .arg(QLatin1String(kTagColumns)),
        {r.server, r.id, r.album, r.year, r.genre, r.composer, r.isrc, r.label, r.comment}, error);
}

std::optional<TagRow> TagStore::findTags(const QString& server, const QString& id, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    if (!m_db.hasTable(QStringLiteral("AudioTags"))) {
        // With the library open, a missing table is not a failure and leaves error untouched. A
        // closed library sets error.
        if (!m_db.isOpen())
            failWith(error, QStringLiteral("the library is not open"));
        return std::nullopt;
    }
    std::optional<QSqlQuery> q =
        m_db.exec(QStringLiteral("SELECT %1 FROM AudioTags WHERE Server = ? AND Id = ?")
                      .arg(QLatin1String(kTagColumns)),
                  {server, id}, error);
    // No matching row and a failed statement both give nullopt.
    if (!q || !q->next())
        return std::nullopt;
    return tagsAt(*q);
}

bool TagStore::removeAudio(const QString& id, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Without the table there is nothing to delete, which counts as success.
    if (!m_db.hasTable(QStringLiteral("AudioTags")))
        return true;
    // Deletes by id alone, so the rows on every server go.
    return m_db.exec(QStringLiteral("DELETE FROM AudioTags WHERE Id = ?"), {id}, error).has_value();
}

} // namespace kelvaro
