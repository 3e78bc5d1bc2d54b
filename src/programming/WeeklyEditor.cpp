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

bool WeeklyEditor::save(const QStringList& entries, QString* error) const
{
    for (int i = 0; i < 7 && i < entries.size(); ++i)
        if (entries[i].contains(QLatin1Char(','))) {
            if (error)
                *error = m_texts(OwnText::WeeklyComma).arg(entries[i], m_texts(TextId::Monday, i));
            return false;
        }
    QString failure;
    if (!saveWeeklyProgramme(m_path, entries, &failure)) {
        if (error)
            *error = m_texts(OwnText::SaveFailed) + QLatin1Char('\n') + failure;
        return false;
    }
    return true;
}

} // namespace kelvaro
