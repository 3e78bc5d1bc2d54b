#pragma once
// What a reader passed over, or brought into range, in a damaged file or table: the file (or
// table), the place (record number and byte, row id, line) and what was wrong. A reader adds to
// the ReadDamage its caller may pass (nullptr when the caller does not care) and goes on with
// what it can read; the caller names each note (kelvaroctl on standard error, everyone in the
// station log, the on-air windows once per file to the operator). English, as the logs are.

#include <QList>
#include <QString>

namespace kelvaro {

struct DamageNote
{
    enum class Kind
    {
        PassedOver, // a record, row or line not read: what it held is missing
        Corrected,  // a value outside its range, used brought into range
    };
    Kind kind = Kind::PassedOver;
    QString source;  // the file's path, or "table Musik"
    QString place;   // "record 3 (byte 256)", "row M-0000002A", "line 12"; empty: the whole source
    QString problem; // what is wrong, and what is done about it

    // "<source>: <place>: <problem>".
    QString toString() const;
    bool operator==(const DamageNote&) const = default;
};

class ReadDamage
{
public:
    // The most notes kept; what comes after them is only counted.
    static constexpr int kMaxNotes = 1000;

    void passedOver(const QString& source, const QString& place, const QString& problem);
    void corrected(const QString& source, const QString& place, const QString& problem);
    void add(const DamageNote& note);
    // The notes of other, after these.
    void append(const ReadDamage& other);

    const QList<DamageNote>& notes() const { return m_notes; }
    bool isEmpty() const { return m_notes.isEmpty() && m_dropped == 0; }
    // Whether anything was passed over (not only corrected).
    bool anyPassedOver() const;
    // Notes beyond kMaxNotes, counted only.
    int dropped() const { return m_dropped; }
    int droppedPassedOver() const { return m_droppedPassedOver; }
    void clear();

private:
    QList<DamageNote> m_notes;
    int m_dropped = 0;
    int m_droppedPassedOver = 0;
};

// "record 3 (byte 256)": the record's number counted from 1 and where it begins in the file.
QString recordPlace(int number, qint64 byte);

} // namespace kelvaro
