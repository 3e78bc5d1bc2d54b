#pragma once
// What the music-format editor does, without its window: the formats of the main server, the
// selected one's rotation, adding (dropping), removing and moving genres, new and deleted
// formats, and the pending state. Saving writes the whole file; a rotation that would not fit
// its record is refused. UI thread.

#include "ProgrammeFiles.h"

#include "station/Texts.h"

#include <QStringList>

namespace kelvaro {

class FormatEditor
{
public:
    // texts: the language of the refusals it gives.
    explicit FormatEditor(QString formatFile, Texts texts = Texts())
        : m_path(std::move(formatFile)), m_texts(texts)
    {
    }

    // Loads the formats (nothing selected, nothing pending).
    void load();
    const QList<FmtRec>& formats() const { return m_formats; }
    QStringList names() const;

    int selected() const { return m_selected; }
    // Selecting another format saves pending changes first, without asking; false (error set)
    // when that save failed (the changes stay pending, the selection moves all the same).
    bool select(int index, SaveError* error = nullptr);
    QStringList genresIn() const
    {
        return m_selected >= 0 ? m_formats[m_selected].rotation() : QStringList();
    }

    // Appends a genre to the selected format; false (with error set) when nothing is selected or
    // the rotation would no longer fit its record.
    bool dropGenre(const QString& name, QString* error = nullptr);
    bool removeGenre(int row);
    // The genre's new row, or -1 when it cannot move.
    int moveUp(int row);
    int moveDown(int row);

    // A new format named by the typed text (cut to 10, padded); false for a blank name, and
    // (refused set) for a name the files cannot hold or one with "&", which would split the hour
    // blocks' lines.
    bool newFormat(const QString& typed, std::optional<SaveError>* refused = nullptr);
    // Deletes the selected format, saves and reloads.
    bool deleteSelected(SaveError* error = nullptr);
    bool save(SaveError* error = nullptr);

    bool pending() const { return m_pending; }

private:
    void setRotation(const QStringList& genres);

    QString m_path;
    Texts m_texts;
    QList<FmtRec> m_formats;
    int m_selected = -1;
    bool m_pending = false;
};

} // namespace kelvaro
