#include "UsersWindows.h"

#include "AuditWindow.h"

#include "base/Logging.h"
#include "controls/ui/WindowCatalogue.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "users/Audit.h"

namespace kelvaro::ui {

void addUsersWindows(WindowCatalogue& catalogue)
{
    // The audit log is for those who may manage users.
    catalogue.add(windowname::frmAuditor, Permission::ManageUsers, [](const WindowContext& c) {
        const Station& s = c.station;
        QString error;
        const std::optional<QStringList> users = audit::userIds(s.folder(), s.config(), &error);
        if (!users)
            qCWarning(lcUsers) << "the user table could not be read for the audit viewer:" << error;
        // Also whoever is no user any more but left a log, kelvaroctl's and failed logins' logs.
        QStringList listed = users.value_or(QStringList());
        for (const QString& id : audit::usersWithLogs(s.folder()))
            if (!listed.contains(id))
                listed.append(id);
        return new AuditWindow(s.folder(), listed, s.texts(),
                               users ? QString()
                                     : s.texts()(OwnText::UsersNotRead) + QLatin1Char('\n') + error);
    });
}

} // namespace kelvaro::ui
