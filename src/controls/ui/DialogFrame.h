#pragma once
// How the station shows a dialog (a message box, a prompt, a chooser), the same with or without a
// window manager: without the window system's frame (so without minimise and maximise buttons),
// with the program's own title strip showing the dialog's title (dragging it moves the dialog,
// its close box closes it as Escape does), and centred over the window it belongs to until the
// operator moves it.

#include <QObject>
#include <QPoint>
#include <QPointer>

class QDialog;
class QLabel;
class QWidget;

namespace kelvaro::ui {

class DialogFrame : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStripHeight = 24;

    // Frames dialog (before it is shown); over: the window it belongs to (nullptr: the screen).
    // The frame lives as long as the dialog.
    static DialogFrame* frame(QDialog* dialog, QWidget* over);
    // The frame of a dialog, if it has one.
    static DialogFrame* of(const QDialog* dialog);

    QLabel* caption() const { return m_caption; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    DialogFrame(QDialog* dialog, QWidget* over);
    void layOut();
    void placeOverItsWindow();

    QDialog* m_dialog;
    QPointer<QWidget> m_over;
    QWidget* m_strip;
    QWidget* m_outline;
    QLabel* m_caption;
    QPoint m_grab;
    bool m_dragging = false;
    bool m_movedByOperator = false;
};

} // namespace kelvaro::ui
