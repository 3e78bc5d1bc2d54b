#pragma once
// X3DLine: an etched separator, a dark row with a light row one pixel below it.

#include <QColor>
#include <QWidget>

namespace kelvaro::ui {

class X3DLine : public QWidget
{
    Q_OBJECT
public:
    explicit X3DLine(QWidget* parent = nullptr);
    QColor ColorLinea() const { return m_line; }
    QColor ColorResalte() const { return m_highlight; }
    void setColorLinea(const QColor& c)
    {
        m_line = c;
        update();
    }
    void setColorResalte(const QColor& c)
    {
        m_highlight = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_line;
    QColor m_highlight;
};

} // namespace kelvaro::ui
