#pragma once
// frmPrgDiaria: the weekly programme, one editable format list per day. The button and every
// other way of closing save; when saving fails the window says why and asks whether to close
// without saving.

#include "controls/ui/ClosesAsking.h"
#include "programming/WeeklyEditor.h"
#include "station/Texts.h"

#include <QWidget>

#include <functional>

class QComboBox;

namespace kelvaro::ui {

class WeeklyWindow : public QWidget, public ClosesAsking
{
    Q_OBJECT
public:
    // Told the name of what was saved, for the audit trail.
    void setAuditor(std::function<void(const QString& name)> saved) { m_saved = std::move(saved); }
    WeeklyWindow(QString weeklyFile, const QStringList& formatNames, Texts texts, QWidget* parent = nullptr);
    QComboBox* day(int i) const { return m_days[i]; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void prepareToClose(std::function<void(bool)> ready) override;

private:
    WeeklyEditor m_editor;
    Texts m_text;
    QComboBox* m_days[7];
    std::function<void(const QString& name)> m_saved;
};

} // namespace kelvaro::ui
