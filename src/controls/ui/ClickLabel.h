#pragma once
// A label that acts as a button: hand pointer, cyan while the mouse is down, released() on release.

#include <QLabel>

namespace kelvaro::ui {

class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text = QString(), QWidget* parent = nullptr);

Q_SIGNALS:
    void released();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void setDown(bool down);
};

} // namespace kelvaro::ui
