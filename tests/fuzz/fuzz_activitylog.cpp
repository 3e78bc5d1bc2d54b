// A user's activity log of one day from any bytes, as the audit viewer reads it.
#include "FuzzInput.h"

#include "storage/ActivityLog.h"
#include "users/Audit.h"

using namespace kelvaro;

// Each run writes the input as user ana's log for one fixed day, reads it through the audit path
// and then splits the raw lines itself, so both readers see the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const StationFolder& s = fuzz::station();
    const QString path = fuzz::write(s.activityLogFile(QStringLiteral("ana"), QDate(2026, 3, 2)), data, size);
    int lines = 0;
    audit::readDay(path, QStringLiteral("ana"), [&](const audit::Line& l) {
        const AuditRow row = l.row();
        fuzz::expect(row.module().size() <= audit::kMaxFieldChars &&
                         row.action().size() <= audit::kMaxFieldChars,
                     "fields cut at their most");
        // Counting lines in the callback bounds the walk: the callback's result turns false at the
        // hundred-thousandth line.
        return ++lines < 100000;
    });
    // Every piece between newlines must split into exactly four fields, even an empty one: input
    // ending in '\n' yields an empty last piece.
    for (const QByteArray& line : fuzz::bytes(data, size).split('\n')) {
        fuzz::expect(ActivityLog::splitLine(QString::fromLatin1(line)).size() == 4, "four fields a line");
        audit::rowOf(line, QStringLiteral("ana"));
    }
    return 0;
}
