/*
 * Holds the hour blocks parsed from the block file, plus an idle/new/edit state that decides what
 * save does with a block the window hands in. Edits stay in memory, and each stored or removed
 * block marks pending, until write hands the whole list to SalvaPrg. The start and end times
 * offered come from LlenaCboHrs, using the step and maximum length given at construction.
 */
#include "HourBlockEditor.h"

namespace kelvaro {

HourBlockEditor::HourBlockEditor(QString blockFile, QList<QPair<QString, QString>> categories,
                                 int stepMinutes, int maxMinutes)
    : m_path(std::move(blockFile)), m_categories(std::move(categories)),
      m_step(stepMinutes > 0 ? stepMinutes : 15), m_max(maxMinutes > 0 ? maxMinutes : 15)
{
}

void HourBlockEditor::load()
{
    QStringList lines;
    LoadBloques(m_path, lines);
    m_blocks = parseBlocks(lines);
    m_state = State::Idle;
    m_pending = false;
}

QStringList HourBlockEditor::rowTexts(int row) const
{
    const HourBlock& b = m_blocks[row];
    QString category = QStringLiteral("None");
    // The name of the last category whose code matches is shown; a code not among the jingle
    // genres shows "None".
    for (const auto& [code, name] : m_categories)
        if (code == b.Categoria)
            category = name;
    return {b.span(), b.Fmt,      b.InsHr ? QStringLiteral("SI") : QStringLiteral("NO"),
            b.Cada,   b.Cantidad, category};
}

QStringList HourBlockEditor::intervalChoices(const QString& songsText)
{
    QStringList c;
    for (int i = 1; i <= 100; ++i)
        c.append(QString::number(i) + QLatin1Char(' ') + songsText);
    return c;
}

QStringList HourBlockEditor::countChoices()
{
    QStringList c{QStringLiteral("1 Jingle")};
    for (int i = 2; i <= 100; ++i)
        c.append(QString::number(i) + QStringLiteral(" Jingles"));
    return c;
}

void HourBlockEditor::startNew()
{
    m_state = State::New;
    m_editRow = -1;
}

bool HourBlockEditor::startEdit(int row)
{
    if (row < 0 || row >= m_blocks.size())
        return false;
    m_state = State::Edit;
    m_editRow = row;
    // Editing marks the editor pending as soon as it starts, before anything is stored.
    m_pending = true;
    return true;
}

std::optional<HourBlockEditor::Field> HourBlockEditor::firstMissing(const HourBlock& b)
{
    const std::pair<const QString*, Field> lists[] = {
        {&b.Desde, Field::From},    {&b.Hasta, Field::To},       {&b.Fmt, Field::Format},
        {&b.Cada, Field::Interval}, {&b.Cantidad, Field::Count}, {&b.Categoria, Field::Category}};
    for (const auto& [value, field] : lists)
        if (value->trimmed().isEmpty())
            return field;
    return std::nullopt;
}

QString HourBlockEditor::fieldCaption(Field f, const Texts& texts)
{
    switch (f) {
    case Field::From:
        return texts(TextId::From);
    case Field::To:
        return texts(TextId::To);
    case Field::Format:
        return QStringLiteral("FMT");
    case Field::Interval:
        return texts(TextId::Every);
    case Field::Count:
        return texts(TextId::Amount);
    case Field::Category:
        return texts(TextId::Category);
    }
    return {};
}

HourBlockEditor::SaveResult HourBlockEditor::save(const HourBlock& b, int* duplicateRow, Field* missing)
{
    // An incomplete block leaves the state as it was, so the window can ask again for the missing
    // list.
    if (const auto field = firstMissing(b)) {
        if (missing)
            *missing = *field;
        return SaveResult::Incomplete;
    }
    // Only a new block is checked for a span already listed; an edit replaces its row without that
    // check.
    if (m_state == State::New) {
        if (const auto dup = ValidarBloque(m_blocks, b.Desde, b.Hasta)) {
            if (duplicateRow)
                *duplicateRow = *dup;
            // A duplicate also ends the new-block state, so the block is not kept and startNew is
            // needed before another try.
            m_state = State::Idle;
            return SaveResult::Duplicate;
        }
        m_blocks.append(b);
    } else if (m_state == State::Edit) {
        m_blocks[m_editRow] = b;
    }
    // In the idle state nothing is stored, yet the result is Saved and the editor is marked
    // pending.
    m_state = State::Idle;
    m_pending = true;
    return SaveResult::Saved;
}

bool HourBlockEditor::remove(int row)
{
    if (row < 0 || row >= m_blocks.size())
        return false;
    m_blocks.removeAt(row);
    m_pending = true;
    return true;
}

bool HourBlockEditor::write(SaveError* error)
{
    if (!SalvaPrg(m_path, m_blocks, error))
        return false;
    m_pending = false;
    return true;
}

} // namespace kelvaro
