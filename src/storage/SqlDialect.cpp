/*
 * Adapts the storage code to its two SQL back ends. It picks SQLite or PostgreSQL from the driver
 * name, rewrites CREATE TABLE statements for PostgreSQL and builds the QPSQL connect options. It
 * also parses a libpq-style keyword=value connection string into a DatabaseConfig. The parser
 * walks the text once, reading a key, an '=' and a value with readConnectionValue, and hands each
 * pair to takeConnectionKey; the first error stops it, with its message in error.
 */
#include "SqlDialect.h"

#include <QRegularExpression>

namespace kelvaro {

SqlBackend backendOf(const DatabaseConfig& config)
{
    // Any driver name other than QPSQL (in any letter case) selects SQLite, an empty one included.
    return config.driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0 ? SqlBackend::PostgreSQL
                                                                                   : SqlBackend::SQLite;
}

QString schemaStatement(SqlBackend backend, const QString& sql)
{
    // Only PostgreSQL CREATE TABLE statements change; all other statements, and every SQLite
    // statement, pass through unchanged.
    if (backend == SqlBackend::SQLite || !sql.startsWith(QLatin1String("CREATE TABLE")))
        return sql;
    // The \b keeps words such as CONTEXT from matching. TEXT and VARCHAR(n) both become
    // byte-ordered TEXT COLLATE "C", so "name VARCHAR(40)" becomes "name TEXT COLLATE "C"".
    static const QRegularExpression textType(QStringLiteral("\\b(?:TEXT|VARCHAR\\(\\d+\\))"));
    QString out = sql;
    out.replace(textType, QStringLiteral("TEXT COLLATE \"C\""));
    return out;
}

QString postgresConnectOptions(int timeoutSeconds)
{
    const int seconds = qMax(2, timeoutSeconds); // libpq's shortest connection timeout
    const int ms = seconds * 1000;
    // One value serves several keys. For 5 seconds the string has connect_timeout, keepalives_idle
    // and keepalives_count at 5, and 5000 ms for tcp_user_timeout, statement_timeout and
    // lock_timeout. A timeout of 0 becomes 2 seconds and 2000 ms.
    return QStringLiteral("connect_timeout=%1;keepalives_idle=%1;keepalives_interval=1;keepalives_count=%1;"
                          "tcp_user_timeout=%2;application_name=kelvaro;"
                          "options='-c statement_timeout=%2 -c lock_timeout=%2'")
        .arg(seconds)
        .arg(ms);
}

namespace {
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}
} // namespace

namespace {

// A value of a connection string from i on: quoted ('…', with \ escaping the next character) or
// up to the next blank (\ escaping there too). i ends past it. False when a quote is not closed.
bool readConnectionValue(const QString& text, int& i, QString& value)
{
    const int n = int(text.size());
    if (i < n && text[i] == QLatin1Char('\'')) {
        ++i;
        while (i < n) {
            // Inside quotes a backslash takes the next character literally, so 'it\'s' reads as
            // it's; a backslash as the text's last character is kept as it stands.
            if (text[i] == QLatin1Char('\\') && i + 1 < n) {
                value += text[i + 1];
                i += 2;
            } else if (text[i] == QLatin1Char('\'')) {
                ++i;
                return true;
            } else {
                value += text[i++];
            }
        }
        return false;
    }
    while (i < n && !text[i].isSpace()) {
        if (text[i] == QLatin1Char('\\') && i + 1 < n)
            ++i;
        value += text[i++];
    }
    return true;
}

// Takes one keyword of the connection string into config; false (error set) for a keyword
// kelvaro does not take, a password above all, or a port that is no port.
bool takeConnectionKey(DatabaseConfig& config, const QString& key, const QString& value, QString* error)
{
    // Refused outright, so no password ends up in config. Keys match case-sensitively, so Host is
    // refused as an unknown keyword.
    if (key == QLatin1String("password") || key == QLatin1String("passfile"))
        return fail(error,
                    QStringLiteral("the connection string holds a %1: kelvaro takes none on the command line "
                                   "or in kelvaro.conf; put the password in ~/.pgpass (or PGPASSFILE, "
                                   "PGPASSWORD) for libpq to read")
                        .arg(key));
    if (key == QLatin1String("host")) {
        config.host = value;
    } else if (key == QLatin1String("dbname")) {
        config.name = value;
    } else if (key == QLatin1String("user")) {
        config.user = value;
    } else if (key == QLatin1String("port")) {
        bool ok = false;
        config.port = value.toInt(&ok);
        // toInt fails on anything but a number; 0, negative ports and ports above 65535 are
        // refused too.
        if (!ok || config.port <= 0 || config.port > 65535)
            return fail(error, QStringLiteral("the port in the connection string is no port number"));
    } else {
        return fail(error,
                    QStringLiteral("the connection string has %1; kelvaro takes host, port, dbname and user")
                        .arg(key.isEmpty() ? QStringLiteral("an empty keyword") : key));
    }
    return true;
}

} // namespace

std::optional<DatabaseConfig> parsePostgresConnection(const QString& text, QString* error)
{
    DatabaseConfig config;
    config.driver = QStringLiteral("QPSQL");
    // Cleared so that only a dbname in the text names the database; the check after the loop
    // relies on it.
    config.name.clear();
    int i = 0;
    const int n = int(text.size());
    const auto skipBlanks = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        const int keyStart = i;
        // A key ends at a blank or at '=', so "host =x" and "host=x" both read.
        while (i < n && !text[i].isSpace() && text[i] != QLatin1Char('='))
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        skipBlanks();
        if (i >= n || text[i] != QLatin1Char('=')) {
            fail(error, QStringLiteral("the connection string has \"%1\" without \"=value\"").arg(key));
            return std::nullopt;
        }
        ++i;
        skipBlanks();
        QString value;
        if (!readConnectionValue(text, i, value)) {
            fail(error,
                 QStringLiteral("the value of %1 in the connection string is not closed by \"'\"").arg(key));
            return std::nullopt;
        }
        // A repeated key overwrites the earlier value.
        if (!takeConnectionKey(config, key, value, error))
            return std::nullopt;
    }
    // Empty text, or text without dbname, ends here.
    if (config.name.isEmpty()) {
        fail(error, QStringLiteral("the connection string names no database (dbname=…)"));
        return std::nullopt;
    }
    return config;
}

QString describeConnection(const DatabaseConfig& config, const QString& sqlitePath)
{
    // For SQLite a given path wins over config.name.
    if (backendOf(config) == SqlBackend::SQLite)
        return QStringLiteral("SQLite %1").arg(sqlitePath.isEmpty() ? config.name : sqlitePath);
    // Unset host, port and user are left out.
    QStringList parts{QStringLiteral("dbname=") + config.name};
    if (!config.host.isEmpty())
        parts.append(QStringLiteral("host=") + config.host);
    if (config.port > 0)
        parts.append(QStringLiteral("port=") + QString::number(config.port));
    if (!config.user.isEmpty())
        parts.append(QStringLiteral("user=") + config.user);
    return QStringLiteral("PostgreSQL ") + parts.join(QLatin1Char(' '));
}

} // namespace kelvaro
