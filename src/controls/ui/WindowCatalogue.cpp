/*
 * Keeps a map from window name to an entry holding the permissions that open it and the factory
 * that builds it. The add overloads fill the map, allowed checks a user's flags against an entry,
 * and make calls the entry's factory with the given context.
 */
#include "WindowCatalogue.h"

#include <QWidget>

#include <algorithm>

namespace kelvaro::ui {

void WindowCatalogue::add(const QString& name, std::optional<Permission> gate, Factory make)
{
    // A single gate becomes a one-element list; no gate becomes the empty list, which lets
    // everyone open the window.
    add(name, gate ? QList<Permission>{*gate} : QList<Permission>{}, std::move(make));
}

void WindowCatalogue::add(const QString& name, const QList<Permission>& anyOf, Factory make)
{
    // Adding a name that is already present replaces its earlier entry.
    m_entries[name] = {anyOf, std::move(make)};
}

bool WindowCatalogue::allowed(const QString& name, const PermissionFlags& flags) const
{
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        return false;
    const QList<Permission>& anyOf = it->second.anyOf;
    return anyOf.isEmpty() ||
           std::any_of(anyOf.begin(), anyOf.end(), [&](Permission p) { return flags.granted(p); });
}

QWidget* WindowCatalogue::make(const QString& name, const WindowContext& context) const
{
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second.make(context);
}

QStringList WindowCatalogue::names() const
{
    QStringList out;
    for (const auto& [name, entry] : m_entries)
        out.append(name);
    return out;
}

} // namespace kelvaro::ui
