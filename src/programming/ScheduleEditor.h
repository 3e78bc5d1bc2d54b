#pragma once
// What the commercial-schedule editor does, without its window: the rows (blocks in time order,
// each followed by its commercials), inserting blocks and commercials, editing, removing and
// moving, the no-block and pending states, the names of the three kinds of schedule, and saving
// with its activity-log line. UI thread.

#include "ProgrammeFiles.h"

#include "station/Texts.h"
#include "storage/StationFolder.h"

#include <QDateTime>

namespace kelvaro {

struct ScheduleRow
{
    enum class Kind
    {
        Block,
        Commercial
    };
    Kind kind = Kind::Block;
    QString time; // the block's time (a commercial records its block's)
    QString name; // the commercial's name
};

class ScheduleEditor
{
public:
    enum class AddResult
    {
        Added,
        NeedsBlock,
        Refused
    };

    // texts: the language of the refusals it gives.
    explicit ScheduleEditor(const StationFolder& station, Texts texts = Texts());

    const QList<ScheduleRow>& rows() const { return m_rows; }
    int selected() const { return m_selected; }
    void select(int row) { m_selected = row >= 0 && row < m_rows.size() ? row : -1; }
    bool pending() const { return m_pending; }
    void setPending(bool p) { m_pending = p; }
    bool noBlock() const { return m_noBlock; }
    QString opened() const { return m_opened; }
    void setOpened(const QString& name) { m_opened = name; }

    // Empties the list: the no-block state.
    void clear();
    // Loads a schedule into the list (after what it holds); false when it cannot be read.
    bool load(const QString& name);
    // A block in time order, selected; false when the time is already in the list.
    bool insertBlock(const QString& time);
    // A commercial after the selected row, in its block. NeedsBlock: there is no block yet.
    // Refused (error set): the name holds "&" or characters the schedule file cannot hold, or the
    // block's record would not fit.
    AddResult insertCommercial(const QString& name, QString* error = nullptr);
    bool editBlock(int row, const QString& time);
    // Removes a block with its commercials, or one commercial; the row before it is selected.
    bool remove(int row);
    int moveUp(int row);
    int moveDown(int row);

    QList<PautaRec> records() const;
    // Writes the schedule under the name its file goes by (StationFolder::scheduleName) and the
    // log line of the user naming it; false (error set) when either cannot be written, or the name
    // holds characters the station's files (the settings, the log) cannot.
    bool save(const QString& name, const QString& userId, const QDateTime& now, SaveError* error = nullptr);
    QString pathOf(const QString& name) const;
    const StationFolder& folder() const { return m_folder; }

    // "lv" or "sd" and the answer, cut to 8; empty for a blank answer.
    static QString weeklyName(const QString& prefix, const QString& answer);
    // The answer to the daily save's date prompt: day, month and year (two or four digits)
    // separated by "-", "/" or ".", day and month of one or two digits ("1-2-24", "24/12/24",
    // "24.12.2024"). Blank: nothing is saved; NotADate / NotARealDate: refused ("31-02-26").
    struct DailyAnswer
    {
        enum class Kind
        {
            Date,
            Blank,
            NotADate,
            NotARealDate
        };
        Kind kind = Kind::Blank;
        QDate date;
    };
    static DailyAnswer readDailyAnswer(const QString& answer);
    // A schedule's name as the editor's caption shows it: a daily name ("24-12-2024") as a date
    // in the pattern of text 178 ("24-dic-2024", "Dec-24-2024"), any other name as it is.
    static QString shownName(const QString& name, const Texts& texts);
    // The daily name of an answer ("24-12-2024"); empty when it is blank or no real date.
    static QString dailyName(const QString& answer);

private:
    int blockEnd(int blockRow) const;

    Texts m_texts;
    StationFolder m_folder;
    QList<ScheduleRow> m_rows;
    int m_selected = -1;
    bool m_pending = false;
    bool m_noBlock = true;
    QString m_opened;
};

} // namespace kelvaro
