#include "UsersWindows.h"

#include "AuditWindow.h"

#include "controls/ui/WindowCatalogue.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "base/Logging.h"
#include "users/Audit.h"

namespace kelvaro::ui {

void addUsersWindows(WindowCatalogue& catalogue)
{
    catalogue.add(windowname::frmAuditor, std::nullopt, [](const WindowContext& c) {
        const Station& s = c.station;
        QString error;
        const std::optional<QStringList> users = audit::userIds(s.folder(), s.config(), &error);
        if (!users)
            qCWarning(lcUsers) << "the user table could not be read for the audit viewer:" << error;
        return new AuditWindow(s.folder(), users.value_or(QStringList()), s.texts(),
                               users ? QString() : s.texts()(OwnText::UsersNotRead) + QLatin1Char('\n') + error);
    });
}

} // namespace kelvaro::ui
