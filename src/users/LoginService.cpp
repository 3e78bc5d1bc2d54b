#include "LoginService.h"

#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"

namespace kelvaro {

namespace {
QString fixedWidth(const QString& s, int width)
{
    return s.leftJustified(width, QLatin1Char(' '), true);
}
} // namespace

LoginService::LoginService(Station& station) : m_station(station) {}

LoginService::Result LoginService::Login(const QString& typedId, const QString& typedPassword)
{
    m_error.clear();
    LibraryDb db(m_station.folder(), m_station.config());
    if (!db.open(&m_error))
        return Result::Failed;
    const std::optional<UserRow> row = db.findUserByCredentials(typedId, typedPassword, &m_error);
    if (!row) // no match, or (error set) the statement failed
        return m_error.isEmpty() ? Result::WrongCredentials : Result::Failed;
    m_user.Id = fixedWidth(row->Id, 8);
    m_user.Cargo = fixedWidth(row->Cargo, 50);
    m_user.Setting = fixedWidth(row->Setting, 17);
    m_user.Todas = row->Todas;
    m_user.None = row->None;
    m_flags = PermissionFlags::fromSetting(row->Setting);
    m_state = State::LoggedIn;
    const QDateTime now = m_station.clock().now();
    ActivityLog(m_station.folder())
        .WriteLog(m_user.trimmedId(), now.date(),
                  logtext::login(m_user.trimmedId(), now.time(), m_station.LanguageBase));
    return Result::LoggedIn;
}

bool LoginService::DoLogin()
{
    if (m_state != State::LoggedIn)
        return false;
    const QDateTime now = m_station.clock().now();
    ActivityLog(m_station.folder())
        .WriteLog(m_user.trimmedId(), now.date(),
                  logtext::logout(m_user.trimmedId(), now.time(), m_station.LanguageBase));
    m_state = State::LoggedOut;
    return true;
}

} // namespace kelvaro
