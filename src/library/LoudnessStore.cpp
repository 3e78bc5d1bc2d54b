/*
 * Maps LoudnessRow to the Loudness table and back through statements with bound values.
 * kLoudnessColumns gives the one column order that both the insert and the selects use, and
 * loudnessAt reads by that position. Each store and each read on an existing table first calls
 * makeLoudnessTable, so an older table gains the cue and origin columns. A read on a library with
 * no table yet gives no rows and fails only when the connection is not open.
 */
#include "LoudnessStore.h"

#include "base/Failures.h"
#include "storage/LibraryDb.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace kelvaro {
namespace {

// -inf (silence) and anything else not finite is Null.
QVariant realOrNull(const std::optional<double>& v)
{
    // A Null of double type is bound rather than an untyped empty QVariant, so the column still
    // gets a typed Null.
    return v && std::isfinite(*v) ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

std::optional<double> realAt(const QSqlQuery& q, int column)
{
    const QVariant v = q.value(column);
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Both a Null and a value that is not a number read as empty.
    return !v.isNull() && ok ? std::optional<double>(d) : std::nullopt;
}

LoudnessRow loudnessAt(const QSqlQuery& q)
{
    LoudnessRow r;
    r.server = q.value(0).toString();
    r.id = q.value(1).toString();
    r.integratedLufs = realAt(q, 2);
    r.truePeakDbtp = realAt(q, 3);
    // A Null length reads as 0 seconds.
    r.seconds = realAt(q, 4).value_or(0.0);
    r.measured = q.value(5).toString();
    r.cueIn = realAt(q, 6);
    r.cueOut = realAt(q, 7);
    // Any Origin other than "replaygain", a Null among them, reads as measured.
    r.fromReplayGain = q.value(8).toString() == QLatin1String("replaygain");
    return r;
}

// This order must match the positions read in loudnessAt and the nine placeholders in
// storeLoudness.
const char* const kLoudnessColumns =
    "Server, Id, Integrated, TruePeak, Seconds, Measured, CueIn, CueOut, Origin";
} // namespace

bool LoudnessStore::makeLoudnessTable(QString* error)
{
    // The cues and the figures' origin came after the table.
    return m_db.ensureTable(QStringLiteral("Loudness"),
                            {{QStringLiteral("CueIn"), QStringLiteral("DOUBLE PRECISION")},
                             {QStringLiteral("CueOut"), QStringLiteral("DOUBLE PRECISION")},
                             {QStringLiteral("Origin"), QStringLiteral("TEXT")}},
                            error);
}

// The upsert needs a unique key over (Server, Id). An existing row has all its figures, cues and
// origin replaced, and an empty optional overwrites an old value with Null.
bool LoudnessStore::storeLoudness(const LoudnessRow& r, QString* error)
{
    if (!makeLoudnessTable(error))
        return false;
    return m_db.change(
        QStringLiteral(
            "INSERT INTO Loudness (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (Server, Id) "
            "DO UPDATE SET Integrated = excluded.Integrated, TruePeak = excluded.TruePeak, "
            "Seconds = excluded.Seconds, Measured = excluded.Measured, CueIn = excluded.CueIn, "
            "CueOut = excluded.CueOut, Origin = excluded.Origin")
            .arg(QLatin1String(kLoudnessColumns)),
        {r.server, r.id, realOrNull(r.integratedLufs), realOrNull(r.truePeakDbtp), r.seconds, r.measured,
         realOrNull(r.cueIn), realOrNull(r.cueOut),
         r.fromReplayGain ? QVariant(QStringLiteral("replaygain")) : QVariant(QStringLiteral("measured"))},
        error);
}

bool LoudnessStore::readLoudness(const std::function<void(const LoudnessRow&)>& row, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    if (!m_db.hasTable(QStringLiteral("Loudness")))
        return m_db.isOpen() || failWith(error, QStringLiteral("the library is not open"));
    if (!makeLoudnessTable(error)) // the later columns, for a table made before them
        return false;
    std::optional<QSqlQuery> q =
        m_db.exec(QStringLiteral("SELECT %1 FROM Loudness").arg(QLatin1String(kLoudnessColumns)), {}, error);
    if (!q)
        return false;
    while (q->next())
        row(loudnessAt(*q));
    return true;
}

std::optional<LoudnessRow> LoudnessStore::findLoudness(const QString& server, const QString& id,
                                                       QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // With no table the result is empty, and error is set only when the connection is not open.
    if (!m_db.hasTable(QStringLiteral("Loudness"))) {
        if (!m_db.isOpen())
            failWith(error, QStringLiteral("the library is not open"));
        return std::nullopt;
    }
    if (!makeLoudnessTable(error))
        return std::nullopt;
    std::optional<QSqlQuery> q =
        m_db.exec(QStringLiteral("SELECT %1 FROM Loudness WHERE Server = ? AND Id = ?")
                      .arg(QLatin1String(kLoudnessColumns)),
                  {server, id}, error);
    // A missing row also gives nothing, with error left unset.
    if (!q || !q->next())
        return std::nullopt;
    return loudnessAt(*q);
}

bool LoudnessStore::removeAudio(const QString& id, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // With no table there is nothing to delete, which counts as success. The delete matches Id on
    // every server.
    if (!m_db.hasTable(QStringLiteral("Loudness")))
        return true;
    return m_db.exec(QStringLiteral("DELETE FROM Loudness WHERE Id = ?"), {id}, error).has_value();
}

} // namespace kelvaro
