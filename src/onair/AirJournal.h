#pragma once
// What is on air now, on disk (data/onair.journal), for the start that follows a crash or a kill:
// the items on air (their as-run lines without an end), the automatic break under way (its
// block, its commercials, how many played to their end) and when the program was last seen
// alive. Rewritten whole (a temporary file and a rename) as items start and end, and once a second
// while on air. The next start takes what it holds (take()), writes the items it left as cut,
// and lets the commercial player go on with the break. UI thread.

#include "AsRun.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kelvaro {

class AirJournal
{
public:
    // How often the time alive is written while something is on air.
    static constexpr qint64 kBeatMs = 1000;
    // The most a journal file is read of: anything larger is no journal of ours.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    struct OpenBreak
    {
        QDateTime due;
        QString block; // "HH:mm"
        int commercials = 0;
        int done = 0; // played to their end
    };
    struct Left
    {
        QDateTime alive;        // the last time the program was seen on air
        QList<AsRunItem> items; // on air then: their end is not known
        std::optional<OpenBreak> openBreak;
    };

    explicit AirJournal(QString path) : m_path(std::move(path)) {}

    // What a run that did not end in order left; nothing when it ended in order (or never wrote
    // one). The file is emptied, so the same is never taken twice.
    std::optional<Left> take(QString* error = nullptr);

    void started(const AsRunItem& item, const QDateTime& now);
    void ended(const AsRunItem& item, const QDateTime& now);
    void setBreak(const std::optional<OpenBreak>& openBreak, const QDateTime& now);
    // Notes the program alive at now (written at most every kBeatMs).
    void beat(const QDateTime& now);
    // Nothing is on air any more: the file is emptied.
    void clear();

    // The file's text for what it holds; and back (nothing when it holds no entry at all).
    // What names an aired item in the journal: its kind, start and file.
    static QString keyOf(const AsRunItem& item);
    static QByteArray encode(const Left& state);
    static std::optional<Left> decode(const QByteArray& bytes);

private:
    void write(const QDateTime& now);

    QString m_path;
    Left m_state;
    qint64 m_lastBeatMs = -1;
    bool m_failing = false;
};

} // namespace kelvaro
