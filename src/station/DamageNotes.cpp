/*
 * Reports read damage once per run. Each note's text is warned about and written to the station
 * log the first time it is seen. Only the first note from each source file is queued for the
 * operator, and fileDamaged is emitted when a report queued a new one; the receiver then calls
 * takeUnshown and builds the message with noticeText.
 */
#include "DamageNotes.h"

#include "Clock.h"

#include "base/Helpers.h"
#include "base/Logging.h"

#include <QDir>

namespace kelvaro {

DamageNotes::DamageNotes(const StationFolder& folder, const Clock& clock, QObject* parent)
    : QObject(parent), m_log(folder), m_clock(clock)
{
}

int DamageNotes::report(const ReadDamage& damage)
{
    int fresh = 0;
    bool newFile = false;
    const QDateTime now = m_clock.now();
    for (const DamageNote& n : damage.notes()) {
        const QString text = n.toString();
        // Notes are told apart by their full text, so the same problem found in a later reading of
        // the same file stays silent.
        if (m_named.contains(text))
            continue;
        m_named.insert(text);
        ++fresh;
        m_passedOver = m_passedOver || n.kind == DamageNote::Kind::PassedOver;
        qCWarning(lcStation).noquote() << printableText(text);
        QString why;
        const bool logged = m_log.write(m_program, text, now, &why);
        // A log that cannot be written is warned about once; m_logFailing then stays set until a
        // write succeeds, and after that a new failure warns again.
        if (!logged && !m_logFailing)
            qCWarning(lcStation).noquote() << "the station log cannot be written:" << why;
        m_logFailing = !logged;
        if (m_sources.contains(n.source))
            continue;
        m_sources.insert(n.source);
        m_unshown.append(n);
        newFile = true;
    }
    m_passedOver = m_passedOver || damage.droppedPassedOver() > 0;
    // The "more problems" line is written only when this report named something new, so a file
    // read again and again does not repeat it.
    if (damage.dropped() > 0 && fresh > 0)
        m_log.write(
            m_program,
            QStringLiteral("%1 more problems of the same reading are not listed").arg(damage.dropped()), now);
    if (newFile)
        Q_EMIT fileDamaged();
    return fresh;
}

QList<DamageNote> DamageNotes::takeUnshown()
{
    // Hands over the queue and leaves it empty, so each note reaches the operator only once.
    return std::exchange(m_unshown, {});
}

QString DamageNotes::noticeText(const Texts& texts, const DamageNote& first) const
{
    // The place, when there is one, goes in front of the problem as "place: problem".
    const QString detail =
        first.place.isEmpty() ? first.problem : first.place + QStringLiteral(": ") + first.problem;
    return texts(first.kind == DamageNote::Kind::Corrected ? OwnText::SettingsOutOfRange
                                                           : OwnText::DamagedFile)
        .arg(QDir::toNativeSeparators(first.source), printableText(detail),
             QDir::toNativeSeparators(m_log.path()));
}

} // namespace kelvaro
