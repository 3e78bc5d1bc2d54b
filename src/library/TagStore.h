#pragma once
// The AudioTags table on a library connection: the tags of an audio the library's own tables do
// not hold (album, year, composer, …), keyed by server and audio id, in a table made by the first
// row stored. The connection's thread.

#include <QString>

#include <optional>

namespace kelvaro {

class LibraryDb;

struct TagRow
{
    QString server, id;
    QString album, year, genre, composer, isrc, label, comment;
};

class TagStore
{
public:
    explicit TagStore(LibraryDb& db) : m_db(db) {}

    bool makeTagsTable(QString* error = nullptr);
    // Stores the row, replacing the one the audio had.
    bool storeTags(const TagRow& row, QString* error = nullptr);
    // The audio's row; nothing both when it has none and when the statement fails (error set then).
    std::optional<TagRow> findTags(const QString& server, const QString& id, QString* error = nullptr);
    // The tags of every audio with that id go (the audio left the library).
    bool removeAudio(const QString& id, QString* error = nullptr);

private:
    LibraryDb& m_db;
};

} // namespace kelvaro
