#pragma once
// CTooltip: a tip with a title (and a balloon shape when Style is 1) attached to one window; it
// shows after DelayTime over the window and stays VisibleTime. Colours 0 keep the platform's.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QLabel;
class QWidget;

namespace kelvaro::ui {

class CTooltip : public QObject
{
    Q_OBJECT
public:
    explicit CTooltip(QObject* parent = nullptr);
    ~CTooltip() override;

    int Style = 0;
    bool Centered = false;
    int Icon = 0; // 0 none, 1 information, 2 warning, 3 error
    int VisibleTime = 5000;
    int DelayTime = 500;

    QString Title() const { return m_title; }
    void setTitle(const QString& t);
    QString TipText() const { return m_text; }
    void setTipText(const QString& t);
    void setForeColor(const QColor& c);
    void setBackColor(const QColor& c);

    void Create(QWidget* owner);
    void Destroy();
    // Shows the tip now at its owner (what hovering does after the delay).
    void show();
    QLabel* tipWindow() const { return m_tip; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();

    QPointer<QWidget> m_owner;
    QLabel* m_tip = nullptr;
    QString m_title, m_text;
    QColor m_fore, m_back; // invalid: the platform's
    QTimer m_delay, m_visible;
};

} // namespace kelvaro::ui
