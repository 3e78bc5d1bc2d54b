#pragma once
// How a working window stands on a desktop: a thin border, the program's own title strip (the
// window's caption on a gradient, a close box; dragging the strip moves the window) and the
// window itself below it. Closing the frame closes the window, which may ask first.

#include <QWidget>

class QLabel;
class QToolButton;

namespace kelvaro::ui {

class DesktopFrame : public QWidget
{
    Q_OBJECT
public:
    // closeTip: the close box's tool tip.
    DesktopFrame(QWidget* content, const QString& closeTip, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QLabel* caption() const { return m_caption; }
    QToolButton* closeBox() const { return m_close; }
    static constexpr int kStripHeight = 24;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* m_content;
    QWidget* m_strip;
    QLabel* m_caption;
    QToolButton* m_close;
    QPoint m_grab;
    bool m_dragging = false;
};

} // namespace kelvaro::ui
