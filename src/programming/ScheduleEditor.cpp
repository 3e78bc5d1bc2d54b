/*
 * Keeps the editor's rows as one flat list in which each block row is followed by its commercial
 * rows, with insertBlock placing blocks in time order. load turns stored records into rows, and
 * the editing methods change them and set m_pending. records() folds the rows back into one
 * PautaRec per block, and save writes those records and then the activity-log line. m_selected
 * marks where insertCommercial puts the next commercial, and m_noBlock stays true until a block
 * exists.
 */
#include "ScheduleEditor.h"

#include "base/Cp1252.h"
#include "storage/ActivityLog.h"
#include "storage/StationFolder.h"

#include <QRegularExpression>

namespace kelvaro {

ScheduleEditor::ScheduleEditor(const StationFolder& station, Texts texts) : m_texts(texts), m_folder(station)
{
}

QString ScheduleEditor::pathOf(const QString& name) const
{
    return m_folder.scheduleFile(name);
}

void ScheduleEditor::clear()
{
    m_rows.clear();
    m_selected = -1;
    m_noBlock = true;
}

bool ScheduleEditor::load(const QString& name)
{
    QList<PautaRec> blocks;
    const bool ok = loadSchedule(pathOf(name), blocks);
    for (const PautaRec& b : blocks) {
        // When a block time is already in the list, the stored block is skipped together with its
        // commercials, so loading into a filled list never duplicates a block.
        if (!insertBlock(b.sBloque))
            continue;
        // insertBlock has just selected the new block row, so its commercials follow it in stored
        // order.
        int at = m_selected;
        for (const QString& spot : b.commercials())
            m_rows.insert(++at, {ScheduleRow::Kind::Commercial, b.sBloque, spot});
    }
    return ok;
}

bool ScheduleEditor::insertBlock(const QString& time)
{
    for (const ScheduleRow& r : m_rows)
        if (r.kind == ScheduleRow::Kind::Block && r.time == time)
            return false;
    // The new row goes after the last row whose time sorts before the given one (text comparison
    // of "HH:MM"). For rows 08:00, its commercial, 10:00, inserting 09:00 gives at = 2, which
    // lands before 10:00. Because commercials carry their block's time, a block never lands among
    // another block's commercials.
    int at = 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].time < time)
            at = i + 1;
    m_rows.insert(at, {ScheduleRow::Kind::Block, time, {}});
    m_selected = at;
    m_noBlock = false;
    return true;
}

int ScheduleEditor::blockEnd(int blockRow) const
{
    // This returns the first row past the block's commercials: the next block row, or the list's
    // end.
    int end = blockRow + 1;
    while (end < m_rows.size() && m_rows[end].kind == ScheduleRow::Kind::Commercial)
        ++end;
    return end;
}

ScheduleEditor::AddResult ScheduleEditor::insertCommercial(const QString& name, QString* error)
{
    if (m_noBlock || m_selected < 0)
        return AddResult::NeedsBlock;
    // "&" would split the name in two when the schedule is read again.
    if (const std::optional<SaveError> refused =
            checkStorable(name, StoredField::CommercialName, QStringLiteral("&"))) {
        if (error)
            *error = m_texts(*refused);
        return AddResult::Refused;
    }
    const QString time = m_rows[m_selected].time;
    // The selection may be a commercial, so walk back to the block row that owns it.
    int blockRow = m_selected;
    while (m_rows[blockRow].kind != ScheduleRow::Kind::Block)
        --blockRow;
    QString items;
    for (int i = blockRow + 1; i < blockEnd(blockRow); ++i)
        items += m_rows[i].name + QLatin1Char('&');
    items += name + QLatin1Char('&');
    // The block's whole items text in Windows-1252, plus 4 and the time's length, must fit in the
    // 128-byte record. With the time "08:00", the items may take at most 119 bytes.
    if (cp1252::encode(items).size() + 4 + time.size() > 128) {
        if (error)
            *error = m_texts(OwnText::BlockFull).arg(time);
        return AddResult::Refused;
    }
    // The selected row is either the block row or one of its commercials, so the new row stays
    // inside that block.
    m_rows.insert(m_selected + 1, {ScheduleRow::Kind::Commercial, time, name});
    m_selected += 1;
    m_pending = true;
    return AddResult::Added;
}

bool ScheduleEditor::editBlock(int row, const QString& time)
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].kind != ScheduleRow::Kind::Block)
        return false;
    for (int i = 0; i < m_rows.size(); ++i)
        if (i != row && m_rows[i].kind == ScheduleRow::Kind::Block && m_rows[i].time == time)
            return false;
    // Every commercial records its block's time, so the whole group takes the new one.
    for (int i = row; i < blockEnd(row); ++i)
        m_rows[i].time = time;
    m_pending = true;
    return true;
}

bool ScheduleEditor::remove(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    // A block row takes all of its commercials with it.
    const int end = m_rows[row].kind == ScheduleRow::Kind::Block ? blockEnd(row) : row + 1;
    m_rows.remove(row, end - row);
    // The row before stays selected (for a commercial: in the same block), so the next drop
    // lands where the operator was working.
    m_selected = m_rows.isEmpty() ? -1 : qBound(0, row - 1, int(m_rows.size()) - 1);
    m_pending = true;
    if (m_rows.isEmpty())
        m_noBlock = true;
    return true;
}

int ScheduleEditor::moveUp(int row)
{
    // Only a commercial with another commercial above it can move, so it never passes its block
    // row.
    if (row <= 0 || row >= m_rows.size() || m_rows[row].kind != ScheduleRow::Kind::Commercial ||
        m_rows[row - 1].kind != ScheduleRow::Kind::Commercial)
        return -1;
    m_rows.swapItemsAt(row, row - 1);
    m_pending = true;
    m_selected = row - 1;
    return row - 1;
}

int ScheduleEditor::moveDown(int row)
{
    if (row < 0 || row + 1 >= m_rows.size() || m_rows[row].kind != ScheduleRow::Kind::Commercial ||
        m_rows[row + 1].kind != ScheduleRow::Kind::Commercial)
        return -1;
    m_rows.swapItemsAt(row, row + 1);
    m_pending = true;
    m_selected = row + 1;
    return row + 1;
}

QList<PautaRec> ScheduleEditor::records() const
{
    QList<PautaRec> out;
    for (const ScheduleRow& r : m_rows) {
        // Each block row starts a record. Every commercial that follows is appended with a
        // trailing "&", the form PautaRec::commercials splits.
        if (r.kind == ScheduleRow::Kind::Block)
            out.append({QString(), r.time});
        else if (!out.isEmpty())
            out.last().sItems += r.name + QLatin1Char('&');
    }
    return out;
}

bool ScheduleEditor::save(const QString& name, const QString& userId, const QDateTime& now, SaveError* error)
{
    const QString saved = StationFolder::scheduleName(name);
    if (const std::optional<SaveError> refused = checkStorable(saved, StoredField::ScheduleName)) {
        if (error)
            *error = *refused;
        return false;
    }
    // The schedule file is written before the log line. If the log fails, the file stays written
    // but save still reports false.
    if (!saveSchedule(pathOf(saved), records(), error))
        return false;
    // The log line is part of the save: a change nobody can trace is reported as failed.
    const ActivityLog log(m_folder);
    QString failure;
    if (!log.WriteLog(userId, now.date(), logtext::scheduleSaved(userId, now, saved), &failure)) {
        if (error)
            *error =
                SaveError::notWritable(log.filePath(userId, now.date()), failure, StoredField::ActivityLog);
        return false;
    }
    return true;
}

QString ScheduleEditor::weeklyName(const QString& prefix, const QString& answer)
{
    // For prefix "lv" and answer "verano2025", the name is cut to "lvverano". A blank answer
    // leaves only the prefix once trimmed, which gives an empty name.
    const QString name = (prefix + answer).left(8);
    return name.trimmed() == prefix ? QString() : name;
}

ScheduleEditor::DailyAnswer ScheduleEditor::readDailyAnswer(const QString& answer)
{
    const QString text = answer.trimmed();
    if (text.isEmpty())
        return {DailyAnswer::Kind::Blank, {}};
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})([-/.])(\\d{1,2})\\2(\\d{2}|\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {DailyAnswer::Kind::NotADate, {}};
    // A two-digit year is taken as 20xx, so "24" becomes 2024.
    int year = m.captured(4).toInt();
    if (m.captured(4).size() == 2)
        year += 2000;
    // The captures are day, separator, month and year. "31-02-26" matches the form but makes an
    // invalid QDate.
    const QDate d(year, m.captured(3).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return {DailyAnswer::Kind::NotARealDate, {}};
    return {DailyAnswer::Kind::Date, d};
}

QString ScheduleEditor::shownName(const QString& name, const Texts& texts)
{
    // Only a name that reads as dd-MM-yyyy is shown as a date; any other name is shown unchanged.
    const QDate d = QDate::fromString(name.trimmed(), QStringLiteral("dd-MM-yyyy"));
    return d.isValid() ? texts.dateText(d) : name;
}

QString ScheduleEditor::dailyName(const QString& answer)
{
    const DailyAnswer a = readDailyAnswer(answer);
    return a.kind == DailyAnswer::Kind::Date ? dailyScheduleName(a.date) : QString();
}

} // namespace kelvaro
