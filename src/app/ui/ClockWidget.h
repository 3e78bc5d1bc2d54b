#pragma once
// The clock at the right end of the main window's lower bar: time and date, redrawn every
// 300 ms; a click on its left end asks for the time to be announced.

#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace kelvaro::ui {

class ClockWidget : public QWidget
{
    Q_OBJECT
public:
    // text: the clock's text for now.
    explicit ClockWidget(std::function<QString()> text, QWidget* parent = nullptr);
    QWidget* leftCap() const { return m_cap; }
    QString text() const;
    void PintarReloj();

Q_SIGNALS:
    void announceRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::function<QString()> m_text;
    QWidget* m_cap;
    QLabel* m_label;
    QTimer* m_timer;
};

} // namespace kelvaro::ui
