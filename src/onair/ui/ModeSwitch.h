#pragma once
// ImgAuto / ImgManual of the on-air windows: one picture at a time in the same place, automatic
// (green) or manual (amber); a click asks for the other mode. Disabled for a user without the
// permission to switch.

#include <QToolButton>

namespace kelvaro::ui {

class ModeSwitch : public QToolButton
{
    Q_OBJECT
public:
    // toManualTip / toAutomaticTip: the tool tips of ImgAuto and ImgManual.
    ModeSwitch(const QString& toManualTip, const QString& toAutomaticTip, QWidget* parent = nullptr);
    void showManual(bool manual);
    bool showsManual() const { return m_manual; }

Q_SIGNALS:
    void manualRequested(bool manual);

private:
    QString m_toManual, m_toAutomatic;
    bool m_manual = false;
};

} // namespace kelvaro::ui
