/*
 * Keeps a small file describing what is on air right now, so that after a crash the next run can
 * read back what was still playing and which break was open. started and ended add and remove
 * as-run items, setBreak records the open break, and beat refreshes the file at most once per
 * kBeatMs. Each change goes through write, which stamps the alive time, encodes the state and
 * replaces the file atomically; the file is empty whenever nothing is open. take reads a file left
 * behind through decode and then clears it.
 */
#include "AirJournal.h"

#include "base/Logging.h"
#include "storage/RecordCodec.h"

#include <QFile>
#include <QFileInfo>

namespace kelvaro {

QString AirJournal::keyOf(const AsRunItem& item)
{
    // The key is kind, start with offset, and file. end is not part of it, so an item whose end
    // was later filled in still matches the one stored when it started.
    return AsRunItem::kindName(item.kind) + QLatin1Char('|') + isoWithOffset(item.start) + QLatin1Char('|') +
           item.file;
}

QByteArray AirJournal::encode(const Left& state)
{
    QByteArray out;
    // An invalid alive time writes no alive line.
    if (state.alive.isValid())
        out += "alive\t" + isoWithOffset(state.alive).toUtf8() + '\n';
    for (const AsRunItem& item : state.items) {
        AsRunItem open = item;
        open.end = open.start; // an item line needs an end; the one read back is replaced
        out += "item\t" + open.line().toUtf8() + '\n';
    }
    if (state.openBreak) {
        const OpenBreak& b = *state.openBreak;
        // A break is one tab-separated line with due, block, commercials and done; decode accepts
        // it only with exactly these four fields.
        out += "break\t" + isoWithOffset(b.due).toUtf8() + '\t' + b.block.toUtf8() + '\t' +
               QByteArray::number(b.commercials) + '\t' + QByteArray::number(b.done) + '\n';
    }
    return out;
}

std::optional<AirJournal::Left> AirJournal::decode(const QByteArray& bytes)
{
    Left left;
    bool any = false;
    // Lines without a tab, unknown kinds and lines that fail to parse are skipped rather than
    // failing the whole file.
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        const QString kind = line.left(tab);
        const QString rest = line.mid(tab + 1);
        if (kind == QLatin1String("alive")) {
            left.alive = fromIsoWithOffset(rest);
            any = any || left.alive.isValid();
        } else if (kind == QLatin1String("item")) {
            if (std::optional<AsRunItem> item = AsRunItem::fromLine(rest)) {
                // The end written by encode is only a placeholder, so it is cleared: items read
                // back are open.
                item->end = QDateTime();
                left.items.append(*item);
                any = true;
            }
        } else if (kind == QLatin1String("break")) {
            const QStringList f = rest.split(QLatin1Char('\t'));
            bool ok1 = false, ok2 = false;
            OpenBreak b;
            if (f.size() == 4) {
                b.due = fromIsoWithOffset(f[0]);
                b.block = f[1];
                b.commercials = f[2].toInt(&ok1);
                b.done = f[3].toInt(&ok2);
            }
            // A break needs all four fields, a valid due time and non-negative counts, otherwise
            // it is dropped; a later valid break line replaces an earlier one.
            if (b.due.isValid() && ok1 && ok2 && b.commercials >= 0 && b.done >= 0) {
                left.openBreak = b;
                any = true;
            }
        }
    }
    // A file with no usable line, an empty one included, gives nullopt, the same as no file.
    if (!any)
        return std::nullopt;
    return left;
}

std::optional<AirJournal::Left> AirJournal::take(QString* error)
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return std::nullopt;
    // The read is capped at kMaxFileBytes; a non-regular or oversized file is reported as an
    // error, not read as an empty journal.
    const std::optional<QByteArray> bytes = readRegularFile(m_path, AirJournal::kMaxFileBytes);
    if (!bytes) {
        if (error)
            *error = QStringLiteral("%1 is no regular file of at most 1 MB, or cannot be read").arg(m_path);
        return std::nullopt;
    }
    std::optional<Left> left = decode(*bytes);
    // The file and the in-memory state are emptied whether or not decoding succeeded, so the same
    // leftovers are not returned twice.
    clear();
    return left;
}

void AirJournal::started(const AsRunItem& item, const QDateTime& now)
{
    m_state.items.append(item);
    write(now);
}

void AirJournal::ended(const AsRunItem& item, const QDateTime& now)
{
    const QString key = keyOf(item);
    // Only the first item with the same key is removed; an item never started is ignored, but the
    // file is still rewritten.
    for (qsizetype i = 0; i < m_state.items.size(); ++i)
        if (keyOf(m_state.items[i]) == key) {
            m_state.items.removeAt(i);
            break;
        }
    write(now);
}

void AirJournal::setBreak(const std::optional<OpenBreak>& openBreak, const QDateTime& now)
{
    // block is not compared, so a break that differs only in its block does not rewrite the file.
    const bool same = openBreak.has_value() == m_state.openBreak.has_value() &&
                      (!openBreak || (openBreak->due == m_state.openBreak->due &&
                                      openBreak->done == m_state.openBreak->done &&
                                      openBreak->commercials == m_state.openBreak->commercials));
    if (same)
        return;
    m_state.openBreak = openBreak;
    write(now);
}

void AirJournal::beat(const QDateTime& now)
{
    // With nothing open there is nothing to refresh.
    if (m_state.items.isEmpty() && !m_state.openBreak)
        return;
    const qint64 ms = now.toMSecsSinceEpoch();
    // A beat is skipped when the last write was under kBeatMs ago. A clock that went backwards (ms
    // below m_lastBeatMs) forces a write.
    if (m_lastBeatMs >= 0 && ms >= m_lastBeatMs && ms - m_lastBeatMs < kBeatMs)
        return;
    write(now);
}

void AirJournal::clear()
{
    m_state = Left{};
    // An existing file is emptied rather than deleted; a missing one is left missing.
    if (!QFileInfo::exists(m_path))
        return;
    SaveError error;
    if (!writeFileAtomically(m_path, QByteArray(), &error))
        qCWarning(lcOnAir).noquote() << QStringLiteral("on-air journal: %1").arg(error.toString());
}

void AirJournal::write(const QDateTime& now)
{
    m_state.alive = now;
    m_lastBeatMs = now.toMSecsSinceEpoch();
    SaveError error;
    const QByteArray bytes = m_state.items.isEmpty() && !m_state.openBreak ? QByteArray() : encode(m_state);
    if (writeFileAtomically(m_path, bytes, &error)) {
        m_failing = false;
        return;
    }
    // The warning is logged once per run of failures; the next successful write resets m_failing.
    if (!m_failing)
        qCWarning(lcOnAir).noquote()
            << QStringLiteral("on-air journal cannot be written (%1): after a crash, what was on air then "
                              "is not known")
                   .arg(error.toString());
    m_failing = true;
}

} // namespace kelvaro
