#include "Style.h"

#include <QFile>
#include <QStyle>
#include <QVariant>
#include <QWidget>

static void registerUiResources()
{
    Q_INIT_RESOURCE(ui); // the sheet lives in resources/ui.qrc, linked in as part of a static library
}

namespace kelvaro::ui::style {

QString sheet()
{
    static const bool registered = (registerUiResources(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/kelvaro/kelvaro.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void setRole(QWidget* w, const char* role)
{
    w->setProperty("role", QString::fromLatin1(role));
}

void setState(QWidget* w, const char* name, const QVariant& value)
{
    if (w->property(name) == value)
        return;
    w->setProperty(name, value);
    // Qt reads a widget's properties against the sheet when it polishes the widget, not on change.
    QStyle* s = w->style();
    s->unpolish(w);
    s->polish(w);
    w->update();
}

} // namespace kelvaro::ui::style
