#pragma once
// An up-down spinner with its text box: the box shows the stored value as it is; the arrows and
// typing give only values in range and on the step (SpinnerValue decides), and a typed text it
// refuses is replaced by the value again. changed(value) for the operator's changes only.

#include "options/OptionControls.h"

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace kelvaro::ui {

class UpDownField : public QWidget
{
    Q_OBJECT
public:
    UpDownField(const options::Spinner& spec, int stored, QWidget* parent = nullptr);

    int value() const { return m_value.value(); }
    QLineEdit* box() const { return m_box; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }
    // Shows a value without telling anyone (a record shown anew).
    void show(int value);
    void stepBy(int steps);

Q_SIGNALS:
    void changed(int value);

private:
    void take(int v);
    void typed();

    options::SpinnerValue m_value;
    QLineEdit* m_box;
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace kelvaro::ui
