#pragma once
// ctlVuMeter: eight stacked segments lit from the bottom (green, yellow, red) and a cyan peak
// marker that holds a second and then falls. Fixed at 22 x 58 pixels (330 x 870 twips).

#include "controls/MeterModel.h"

#include <QWidget>

namespace kelvaro::ui {

class VuMeter : public QWidget
{
    Q_OBJECT
public:
    explicit VuMeter(QWidget* parent = nullptr);
    // The level, 0..128 for full scale; repaints at once.
    void setValue(int value);
    int Value() const { return m_model.value(); }
    void setMaximo(int m)
    {
        m_maximo = m;
        update();
    }
    int Maximo() const { return m_maximo; }
    const MeterModel& model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    MeterModel m_model;
    int m_maximo = 128;
};

} // namespace kelvaro::ui
