#pragma once
// What the hour-block editor does, without its window: the blocks in list order, the idle /
// new / edit states, saving a block (refusing an incomplete one or a span already in the list),
// deleting, and what the time, interval, count and category lists offer. UI thread.

#include "ProgrammeFiles.h"

#include "station/Texts.h"

#include <QPair>

namespace kelvaro {

class HourBlockEditor
{
public:
    enum class State
    {
        Idle,
        New,
        Edit
    };
    enum class SaveResult
    {
        Saved,
        Incomplete,
        Duplicate
    };
    // The lists a block needs, in the order the window shows them.
    enum class Field
    {
        From,
        To,
        Format,
        Interval,
        Count,
        Category
    };

    // categories: (code, name) of the main server's jingle genres, in catalogue order.
    HourBlockEditor(QString blockFile, QList<QPair<QString, QString>> categories, int stepMinutes,
                    int maxMinutes);

    void load();
    const QList<HourBlock>& blocks() const { return m_blocks; }
    State state() const { return m_state; }
    bool pending() const { return m_pending; }

    // The cells of a row: span, format, "SI"/"NO", interval, count, category name ("None").
    QStringList rowTexts(int row) const;

    QStringList startTimes() const { return LlenaCboHrs(QStringLiteral("00:00"), m_step, 0); }
    QStringList endTimes(const QString& start) const { return LlenaCboHrs(start, m_step, m_max); }
    static QStringList intervalChoices(const QString& songsText); // "1 cancion(es)" ... "100 ..."
    static QStringList countChoices();                            // "1 Jingle", "2 Jingles" ...
    const QList<QPair<QString, QString>>& categories() const { return m_categories; }

    void startNew();
    bool startEdit(int row);
    // Stores the block being edited. Incomplete: missing tells the first list left unchosen.
    // Duplicate: duplicateRow tells which block has that span.
    SaveResult save(const HourBlock& values, int* duplicateRow = nullptr, Field* missing = nullptr);
    // The first list the values leave unchosen, if any.
    static std::optional<Field> firstMissing(const HourBlock& values);
    // The caption the window gives that list: texts 161, 162, "FMT", 165, 166, 167.
    static QString fieldCaption(Field f, const Texts& texts);
    bool remove(int row);
    // Writes the blocks; false (error set, the file as it was) when they cannot be stored.
    bool write(SaveError* error = nullptr);
    int editedRow() const { return m_editRow; }

private:
    QString m_path;
    QList<QPair<QString, QString>> m_categories;
    int m_step, m_max;
    QList<HourBlock> m_blocks;
    State m_state = State::Idle;
    int m_editRow = -1;
    bool m_pending = false;
};

} // namespace kelvaro
