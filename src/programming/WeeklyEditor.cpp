/*
 * Loads and saves the weekly programme through ProgrammeFiles. A read that stops early but still
 * yields some days becomes a problem text, while an empty read yields none.
 */
#include "WeeklyEditor.h"

#include "ProgrammeFiles.h"

namespace kelvaro {

QStringList WeeklyEditor::load(QString* problem) const
{
    QStringList entries;
    const bool complete = LoadPrgDia(m_path, entries);
    if (problem)
        *problem = !complete && !entries.isEmpty() ? m_texts(OwnText::WeeklyFewerDays) : QString();
    return entries;
}

bool WeeklyEditor::save(const QStringList& entries, SaveError* error) const
{
    return saveWeeklyProgramme(m_path, entries, error);
}

} // namespace kelvaro
