#pragma once
// What an import writes to the audit trail: one line per genre that received audios, with how
// many and their files (the first few), once the rows are in the database.

#include "ImportBatch.h"

#include "storage/AuditLog.h"

namespace kelvaro {

// The first write error, if any.
std::optional<QString> auditImport(const AuditTrail& trail, const QList<ImportRow>& rows);

} // namespace kelvaro
