#pragma once
// Whether the lengths the library stores are the lengths its files play: each audio's file is
// measured without decoding (AudioLength: the MP3's Info frame or its frame headers, the other
// formats' containers), on a thread per core. Reads files only; the caller mends what it finds.
// Any thread.

#include "LibraryModel.h"

#include "storage/GenreType.h"

#include <QList>
#include <QString>

#include <functional>

namespace kelvaro {

struct LengthFinding
{
    QString server, genre, id, file; // file: the full path
    GenreType type = GenreType::Music;
    qint32 stored = 0;  // seconds, as the library holds them
    double actual = -1; // seconds the file plays; -1 when it cannot be measured
    QString problem;    // why it cannot be measured (missing, not audio, …)
};

struct LengthCheckSummary
{
    int checked = 0;
    QList<LengthFinding> wrong;      // more than kTolerance apart
    QList<LengthFinding> unmeasured; // missing or unreadable files
    static constexpr double kTolerance = 1.0;
};

// Checks every audio of library (of one server when server is given). cancelled is asked between
// files. threads 0: one per core.
LengthCheckSummary checkLengths(const clsBiblio& library, const QString& server = QString(), int threads = 0,
                                const std::function<bool()>& cancelled = {});

// Whole seconds of a length as the library stores it (halves to even).
qint32 storedSeconds(double seconds);

} // namespace kelvaro
