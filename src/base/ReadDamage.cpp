/*
 * Collects damage notes up to kMaxNotes and only counts the rest. Passed-over notes are counted
 * separately, so anyPassedOver stays right after the cap. passedOver and corrected build a note
 * and go through add, and so does append, so every path respects the cap.
 */
#include "ReadDamage.h"

namespace kelvaro {

QString DamageNote::toString() const
{
    // With an empty place, the note reads "<source>: <problem>".
    return place.isEmpty() ? source + QStringLiteral(": ") + problem
                           : source + QStringLiteral(": ") + place + QStringLiteral(": ") + problem;
}

void ReadDamage::passedOver(const QString& source, const QString& place, const QString& problem)
{
    add({DamageNote::Kind::PassedOver, source, place, problem});
}

void ReadDamage::corrected(const QString& source, const QString& place, const QString& problem)
{
    add({DamageNote::Kind::Corrected, source, place, problem});
}

void ReadDamage::add(const DamageNote& note)
{
    if (m_notes.size() < kMaxNotes) {
        m_notes.append(note);
        return;
    }
    ++m_dropped;
    // Corrected notes past the cap raise only m_dropped.
    if (note.kind == DamageNote::Kind::PassedOver)
        ++m_droppedPassedOver;
}

void ReadDamage::append(const ReadDamage& other)
{
    for (const DamageNote& n : other.m_notes)
        add(n);
    // other's own dropped counts are added on top of any overflow caused by adding its kept notes.
    m_dropped += other.m_dropped;
    m_droppedPassedOver += other.m_droppedPassedOver;
}

bool ReadDamage::anyPassedOver() const
{
    if (m_droppedPassedOver > 0)
        return true;
    for (const DamageNote& n : m_notes)
        if (n.kind == DamageNote::Kind::PassedOver)
            return true;
    return false;
}

void ReadDamage::clear()
{
    m_notes.clear();
    m_dropped = 0;
    m_droppedPassedOver = 0;
}

QString recordPlace(int number, qint64 byte)
{
    return QStringLiteral("record %1 (byte %2)").arg(number).arg(byte);
}

} // namespace kelvaro
