#include "Theme.h"

#include "controls/ui/Style.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

namespace kelvaro::ui {

void applyConsoleTheme(QApplication& app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 32, 36));
    p.setColor(QPalette::WindowText, QColor(225, 228, 232));
    p.setColor(QPalette::Base, QColor(18, 19, 22));
    p.setColor(QPalette::AlternateBase, QColor(36, 38, 43));
    p.setColor(QPalette::Text, QColor(225, 228, 232));
    p.setColor(QPalette::Button, QColor(44, 47, 54));
    p.setColor(QPalette::ButtonText, QColor(225, 228, 232));
    p.setColor(QPalette::Highlight, QColor(40, 110, 190));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(250, 245, 200));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 112, 118));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 112, 118));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(110, 112, 118));
    // Greyed entries are drawn with a light "etched" copy under them; on a dark console that copy
    // reads as enabled text, so it takes the background's colour.
    p.setColor(QPalette::Disabled, QPalette::Light, QColor(30, 32, 36));
    app.setPalette(p);
    QFont f = app.font();
    f.setPointSize(10);
    app.setFont(f);
    app.setStyleSheet(style::sheet());
}

} // namespace kelvaro::ui
