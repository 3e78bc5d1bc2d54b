#pragma once
// Names what the station's readers passed over or brought into range while the station runs:
// each note once per run in the station log and on the warnings (standard error), and each file
// once to the operator (fileDamaged: the main window takes the files not shown yet and shows
// them, in the language of the texts). The on-air parts read the programme files again and
// again; a damaged file is told the first time only. UI thread.

#include "Texts.h"

#include "base/ReadDamage.h"
#include "storage/StationLog.h"

#include <QList>
#include <QObject>
#include <QSet>

namespace kelvaro {

class Clock;

class DamageNotes : public QObject
{
    Q_OBJECT
public:
    DamageNotes(const StationFolder& folder, const Clock& clock, QObject* parent = nullptr);

    // Who reads (written before each line of the station log): "kelvaro", "kelvaroctl onair".
    void setProgram(const QString& program) { m_program = program; }

    // Names the notes not named before; returns how many were new.
    int report(const ReadDamage& damage);

    // The first note of each damaged file not shown to the operator yet, oldest first; they count
    // as shown from then on.
    QList<DamageNote> takeUnshown();
    // What the operator is told of a damaged file: its first note, in the language of texts.
    QString noticeText(const Texts& texts, const DamageNote& first) const;
    // Whether anything was passed over (not only brought into range) so far.
    bool anyPassedOver() const { return m_passedOver; }

Q_SIGNALS:
    // A file (or table) was found damaged for the first time: takeUnshown() has it.
    void fileDamaged();

private:
    StationLog m_log;
    const Clock& m_clock;
    QString m_program = QStringLiteral("kelvaro");
    QSet<QString> m_named;   // every note named
    QSet<QString> m_sources; // the files told to the operator
    QList<DamageNote> m_unshown;
    bool m_logFailing = false;
    bool m_passedOver = false;
};

} // namespace kelvaro
