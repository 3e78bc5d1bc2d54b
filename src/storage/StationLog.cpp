/*
 * Writes station log lines through appendPrivately, rotating the file to a single ".1" copy once
 * it passes kMaxBytes, and expands a ReadDamage into one line per note.
 */
#include "StationLog.h"

#include "PrivateFiles.h"
#include "base/Helpers.h"

#include <QFile>
#include <QFileInfo>

namespace kelvaro {

bool StationLog::write(const QString& program, const QString& text, const QDateTime& at, QString* why) const
{
    const QString file = path();
    const QFileInfo info(file);
    // Only a regular file that is not a symlink is rotated, and it replaces any earlier ".1" copy.
    if (info.isFile() && !info.isSymLink() && info.size() > kMaxBytes) {
        QFile::remove(file + QStringLiteral(".1"));
        QFile::rename(file, file + QStringLiteral(".1"));
    }
    // Converting to its own fixed offset makes the ISO text carry that offset.
    const QString line = at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate) + QLatin1Char(' ') +
                         printableText(program) + QStringLiteral(": ") + printableText(text) +
                         QLatin1Char('\n');
    return appendPrivately(file, line.toUtf8(), why);
}

bool StationLog::write(const QString& program, const ReadDamage& damage, const QDateTime& at,
                       QString* why) const
{
    bool ok = true;
    // The call comes before && so every note is written even after a failure; why then holds the
    // last failure.
    for (const DamageNote& n : damage.notes())
        ok = write(program, n.toString(), at, why) && ok;
    if (damage.dropped() > 0)
        ok =
            write(program,
                  QStringLiteral("%1 more problems of the same reading are not listed").arg(damage.dropped()),
                  at, why) &&
            ok;
    return ok;
}

} // namespace kelvaro
