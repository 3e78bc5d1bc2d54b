#pragma once
// SliderBar: the position slider. The players write Posicion; the operator drags the thumb, and
// the position reached is reported once, on release (CambioPosicion).

#include "controls/MeterModel.h"

#include <QPixmap>
#include <QWidget>

namespace kelvaro::ui {

class SliderBar : public QWidget
{
    Q_OBJECT
public:
    explicit SliderBar(QWidget* parent = nullptr);

    int Maximo() const { return m_model.Maximo(); }
    int Minimo() const { return m_model.Minimo(); }
    int Posicion() const { return m_model.Posicion(); }
    void setMaximo(int v);
    void setMinimo(int v) { m_model.setMinimo(v); }
    void setPosicion(int v);
    int thumbLeft() const { return m_model.thumbLeft(); }

Q_SIGNALS:
    void CambioPosicion(int posicion);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    SliderModel m_model;
};

} // namespace kelvaro::ui
