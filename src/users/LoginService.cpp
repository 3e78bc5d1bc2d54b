#include "LoginService.h"

#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "storage/Logging.h"

namespace kelvaro {

namespace {
QString fixedWidth(const QString& s, int width)
{
    return s.leftJustified(width, QLatin1Char(' '), true);
}
} // namespace

LoginService::LoginService(Station& station) : m_station(station) {}

void LoginService::writeLine(const QDate& date, const QString& line) const
{
    QString error;
    if (!ActivityLog(m_station.folder()).WriteLog(m_user.trimmedId(), date, line, &error))
        qCWarning(lcUsers) << "the activity log line" << line << "was not written:" << error;
}

LoginService::Result LoginService::Login(const QString& typedId, const QString& typedPassword, QString* error)
{
    LibraryDb db(m_station.folder(), m_station.config());
    QString failure;
    if (!db.open(&failure)) {
        if (error)
            *error = failure;
        return Result::Failed;
    }
    const std::optional<UserRow> row = db.findUserByCredentials(typedId, typedPassword, &failure);
    if (!row && !failure.isEmpty()) {
        if (error)
            *error = failure;
        return Result::Failed;
    }
    if (!row)
        return Result::WrongCredentials;
    m_user.Id = fixedWidth(row->Id, 8);
    m_user.Cargo = fixedWidth(row->Cargo, 50);
    m_user.Setting = fixedWidth(row->Setting, 17);
    m_user.Todas = row->Todas;
    m_user.None = row->None;
    m_flags = PermissionFlags::fromSetting(row->Setting);
    m_state = State::LoggedIn;
    const QDateTime now = m_station.clock().now();
    writeLine(now.date(), logtext::login(m_user.trimmedId(), now.time(), m_station.LanguageBase));
    return Result::LoggedIn;
}

bool LoginService::DoLogin()
{
    if (m_state != State::LoggedIn)
        return false;
    const QDateTime now = m_station.clock().now();
    writeLine(now.date(), logtext::logout(m_user.trimmedId(), now.time(), m_station.LanguageBase));
    m_state = State::LoggedOut;
    return true;
}

} // namespace kelvaro
