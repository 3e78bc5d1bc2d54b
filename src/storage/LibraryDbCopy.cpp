// Copying a whole library from one database to another (a station's SQLite file to a PostgreSQL
// server shared between studios).
#include "LibraryDb.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

namespace kelvaro {
namespace {

// A value read from one database as the other's column takes it (SQLite keeps yes/no as 0/1);
// nothing for a value the column cannot hold as it is (SQLite keeps any text in a whole-number
// column), which is never turned into some other value.
std::optional<QVariant> asColumn(const QVariant& value, QMetaType type)
{
    if (value.isNull())
        return QVariant(type);
    bool ok = true;
    QVariant out;
    switch (type.id()) {
    case QMetaType::Bool:
        out = value.toLongLong(&ok) != 0;
        if (!ok &&
            (value.toString() == QLatin1String("true") || value.toString() == QLatin1String("false"))) {
            out = value.toString() == QLatin1String("true");
            ok = true;
        }
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        out = value.toLongLong(&ok);
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::QString)
            ok = ok && value.toString().trimmed() == out.toString();
        break;
    case QMetaType::Double:
        out = value.toDouble(&ok);
        break;
    default:
        out = value.toString();
        break;
    }
    return ok ? std::optional<QVariant>(out) : std::nullopt;
}

// Copies the rows of table from source into target's table of that name, column by column as
// target has them (a column the older library lacks takes its default). Empty when done, else why
// not; progress is called for every row.
QString copyTable(QSqlDatabase& source, QSqlDatabase& target, const QString& table,
                  const std::function<void()>& progress)
{
    QSqlQuery from(source);
    from.setForwardOnly(true);
    if (!from.exec(QStringLiteral("SELECT * FROM %1").arg(table)))
        return from.lastError().text();
    const QSqlRecord sourceColumns = from.record();
    QSqlQuery shape(target); // the target's columns and their types
    if (!shape.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)))
        return shape.lastError().text();
    const QSqlRecord columns = shape.record();
    QList<int> sourceAt;
    QList<QMetaType> types;
    QStringList plain, names, marks;
    for (int i = 0; i < columns.count(); ++i) {
        const int at = sourceColumns.indexOf(columns.fieldName(i));
        if (at < 0)
            continue; // a column the older library has not: its default
        sourceAt.append(at);
        types.append(columns.field(i).metaType());
        plain.append(columns.fieldName(i));
        names.append(target.driver()->escapeIdentifier(columns.fieldName(i), QSqlDriver::FieldName));
        marks.append(QStringLiteral("?"));
    }
    QSqlQuery insert(target);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
        return insert.lastError().text();
    for (qint64 row = 1; from.next(); ++row) {
        progress();
        for (int c = 0; c < sourceAt.size(); ++c) {
            const std::optional<QVariant> v = asColumn(from.value(sourceAt[c]), types[c]);
            if (!v)
                return QStringLiteral("%1, row %2: the %3 \"%4\" is not of the column's type")
                    .arg(table)
                    .arg(row)
                    .arg(plain[c], from.value(sourceAt[c]).toString());
            insert.addBindValue(*v);
        }
        if (!insert.exec())
            return QStringLiteral("%1: %2").arg(table, insert.lastError().text());
    }
    if (from.lastError().isValid() && from.lastError().type() != QSqlError::NoError)
        return from.lastError().text();
    return {};
}

} // namespace

bool LibraryDb::copyTo(LibraryDb& target, QString* error)
{
    const Call call(*this, error);
    const Call targetCall(target, error);
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!isOpen() || !target.isOpen())
        return fail(QStringLiteral("the libraries are not open"));
    // Read in one transaction too, so the copy is of one moment of the library.
    m_db.transaction();
    const auto endRead = qScopeGuard([this] { m_db.rollback(); });
    QString why;
    const auto counts = rowCounts(&why);
    if (!counts)
        return fail(why);
    QSqlDatabase& to = target.m_db;
    if (!to.transaction())
        return fail(to.lastError().text());
    const auto abandon = [&](const QString& reason) {
        to.rollback();
        return fail(reason);
    };
    if (!target.makeTables(&why))
        return abandon(why);
    for (const auto& count : *counts) {
        if (count.first == QLatin1String("SchemaVersion"))
            continue; // the target's own, made with its tables
        const auto progress = [&] {
            call.progress();
            targetCall.progress();
        };
        why = copyTable(m_db, to, count.first, progress);
        if (!why.isEmpty())
            return abandon(why);
    }
    const auto copied = target.rowCounts(&why);
    if (!copied)
        return abandon(why);
    for (const auto& count : *counts) {
        // Not a structured binding: clang-tidy's clang (14) cannot capture one in a lambda.
        const auto& table = count.first;
        const auto rows = count.second;
        if (table == QLatin1String("SchemaVersion"))
            continue;
        const auto it =
            std::find_if(copied->begin(), copied->end(), [&](const auto& c) { return c.first == table; });
        const qint64 there = it == copied->end() ? -1 : it->second;
        if (there != rows)
            return abandon(QStringLiteral("%1 holds %2 rows after the copy, not %3: nothing was copied")
                               .arg(table)
                               .arg(there)
                               .arg(rows));
    }
    if (!to.commit())
        return abandon(to.lastError().text());
    return true;
}

} // namespace kelvaro
