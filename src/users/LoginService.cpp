#include "LoginService.h"

#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "base/Logging.h"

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
    const Texts texts = m_station.texts();
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return Result::Failed;
    };
    LibraryDb db(m_station.folder(), m_station.config());
    OpenFailure notOpened;
    if (!db.open(notOpened))
        return fail(texts(notOpened));
    QString failure;
    const std::optional<UserRow> row = db.findUserByCredentials(typedId, typedPassword, &failure);
    if (!row && !failure.isEmpty())
        return fail(texts(
            OpenFailure{OpenFailure::Kind::DatabaseUnavailable, m_station.config().database.name, failure}));
    if (!row)
        return Result::WrongCredentials;

    // The login line is part of the login: a login the activity log does not show is refused.
    const QString id = row->Id.trimmed();
    const QDateTime now = m_station.clock().now();
    const ActivityLog log(m_station.folder());
    if (!log.WriteLog(id, now.date(), logtext::login(id, now.time(), m_station.LanguageBase), &failure)) {
        qCWarning(lcUsers) << "login of" << id
                           << "refused: its activity log line was not written:" << failure;
        return fail(texts(OwnText::LoginNotRecorded) + QLatin1Char('\n') +
                    texts(SaveError::notWritable(log.filePath(id, now.date()), failure)));
    }
    m_user.Id = fixedWidth(row->Id, 8);
    m_user.Cargo = fixedWidth(row->Cargo, 50);
    m_user.Setting = fixedWidth(row->Setting, 17);
    m_user.Todas = row->Todas;
    m_user.None = row->None;
    m_flags = PermissionFlags::fromSetting(row->Setting);
    m_state = State::LoggedIn;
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
