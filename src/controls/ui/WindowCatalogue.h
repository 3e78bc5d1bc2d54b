#pragma once
// The station's working windows by name. Each subsystem adds its own (the name, the permission a
// user needs to open one, and how one is made from a small context); the main window, its menus
// and the layout loader open windows only through it. UI thread.

#include "users/Permissions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace kelvaro {
class LoginService;
class OnAirRuntime;
class Station;
} // namespace kelvaro

namespace kelvaro::ui {

// What a window is made from: the station, who is logged in, and what keeps the station on air.
struct WindowContext
{
    Station& station;
    const LoginService& login;
    OnAirRuntime& onAir;
};

class WindowCatalogue
{
public:
    using Factory = std::function<QWidget*(const WindowContext&)>;

    // Adds a window; gate: the permission a user needs to open it (none: everyone may).
    void add(const QString& name, std::optional<Permission> gate, Factory make);
    // Adds a window that a user with any one of the permissions may open.
    void add(const QString& name, const QList<Permission>& anyOf, Factory make);

    bool has(const QString& name) const { return m_entries.count(name) > 0; }
    // Whether a user with these flags may open the window; never for a window not added.
    bool allowed(const QString& name, const PermissionFlags& flags) const;
    // A new window of that name, or nullptr when there is none.
    QWidget* make(const QString& name, const WindowContext& context) const;
    QStringList names() const;

private:
    struct Entry
    {
        QList<Permission> anyOf; // empty: everyone
        Factory make;
    };
    std::map<QString, Entry> m_entries;
};

} // namespace kelvaro::ui
