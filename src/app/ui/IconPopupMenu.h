#pragma once
// An icon menu of the main window: its entries beside a vertical title strip (a gradient bar
// whose title reads from bottom to top), built from the menu model's items.

#include "app/IconMenu.h"

#include <QMenu>

namespace kelvaro::ui {

class IconPopupMenu : public QMenu
{
    Q_OBJECT
public:
    IconPopupMenu(const QList<IconMenuItem>& items, QWidget* parent = nullptr);

    void setStripTitle(const QString& title);
    QString stripTitle() const { return m_title; }
    // The entry with that command, or nullptr.
    QAction* action(int command) const;
    // Tall enough for the strip's title to read whole, however few the entries.
    QSize sizeHint() const override;

Q_SIGNALS:
    void command(int command);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QFont stripFont() const;
    QString m_title;
};

} // namespace kelvaro::ui
