#pragma once
// What the weekly-programme window does, without it: the seven entries read at opening and
// saving them. An entry holding "," is refused naming the day; a stored programme of fewer than
// seven days is reported in the language given. UI thread.

#include "station/Texts.h"

#include <QStringList>

namespace kelvaro {

class WeeklyEditor
{
public:
    WeeklyEditor(QString weeklyFile, Texts texts) : m_path(std::move(weeklyFile)), m_texts(texts) {}

    // The stored entries, Monday first (fewer than seven, or none, as the file holds them).
    // problem: set when the file holds some days but fewer than seven.
    QStringList load(QString* problem = nullptr) const;
    // Writes the seven entries (an empty one is "Random"). False (error set) when an entry holds
    // "," or text the file cannot hold, or the file cannot be written; the old file is then kept.
    bool save(const QStringList& entries, SaveError* error = nullptr) const;

private:
    QString m_path;
    Texts m_texts;
};

} // namespace kelvaro
