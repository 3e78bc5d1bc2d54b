#pragma once
// The tool buttons of the on-air windows' transport rows (play, stop, fade, …): named, never
// taking the keyboard focus from the list, a hand pointer, a size a finger can hit.

#include <QString>

class QToolButton;
class QWidget;

namespace kelvaro::ui {

QToolButton* transportButton(const QString& name, const QString& text, const QString& tip, QWidget* parent);

} // namespace kelvaro::ui
