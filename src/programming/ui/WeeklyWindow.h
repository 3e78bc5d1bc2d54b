#pragma once
// frmPrgDiaria: the weekly programme, one editable format list per day, saved on the button and
// on any close.

#include <QWidget>

#include <functional>

class QComboBox;

namespace kelvaro::ui {

class WeeklyWindow : public QWidget
{
    Q_OBJECT
public:
    WeeklyWindow(QString weeklyFile, const QStringList& formatNames, std::function<QString(int)> texts,
                 QWidget* parent = nullptr);
    QComboBox* day(int i) const { return m_days[i]; }
    // Writes the seven days; false (and a message) when the file cannot be written.
    bool save();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QString m_path;
    std::function<QString(int)> m_text;
    QComboBox* m_days[7];
};

} // namespace kelvaro::ui
