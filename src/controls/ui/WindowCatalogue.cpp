#include "WindowCatalogue.h"

#include <QWidget>

namespace kelvaro::ui {

void WindowCatalogue::add(const QString& name, std::optional<Permission> gate, Factory make)
{
    m_entries[name] = {gate, std::move(make)};
}

bool WindowCatalogue::allowed(const QString& name, const PermissionFlags& flags) const
{
    const auto it = m_entries.find(name);
    return it != m_entries.end() && (!it->second.gate || flags.granted(*it->second.gate));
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
