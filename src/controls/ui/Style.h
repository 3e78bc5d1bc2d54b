#pragma once
// The station's style sheet (resources/kelvaro.qss, applied to the whole program by the theme)
// and how a window picks its rules: the window's and its widgets' object names, a role for what an
// unnamed widget is for, and states that change while a widget is shown. UI thread.

#include <QString>

class QVariant;
class QWidget;

namespace kelvaro::ui::style {

// The text of the style sheet.
QString sheet();

// Says what w is for ("heading", "error", …: the sheet's [role="…"] rules); before w is shown.
void setRole(QWidget* w, const char* role);

// Sets a state property of w that the sheet's rules select by ([down="true"], [colour="red"], …)
// and, when it changed, has the style apply the rules again.
void setState(QWidget* w, const char* name, const QVariant& value);

} // namespace kelvaro::ui::style
