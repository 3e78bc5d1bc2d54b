#pragma once
// frmPrgMus: the hour-block editor window. The list of blocks with its seven columns, the block
// and jingle frames, and the new/save, edit and delete buttons; HourBlockEditor decides.

#include "controls/ui/ClosesAsking.h"
#include "programming/HourBlockEditor.h"
#include "station/Texts.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;

namespace kelvaro::ui {

class HourBlockWindow : public QWidget, public ClosesAsking
{
    Q_OBJECT
public:
    // Told the name of what was saved, for the audit trail.
    void setAuditor(std::function<void(const QString& name)> saved) { m_saved = std::move(saved); }
    HourBlockWindow(const QString& blockFile, const QList<QPair<QString, QString>>& categories,
                    const QStringList& formatNames, int stepMinutes, int maxMinutes, Texts texts,
                    QWidget* parent = nullptr);

    HourBlockEditor& editor() { return m_editor; }
    QTreeWidget* list() const { return m_list; }
    QPushButton* newButton() const { return m_new; }
    QComboBox* from() const { return m_from; }
    QComboBox* to() const { return m_to; }
    QComboBox* format() const { return m_format; }
    QComboBox* interval() const { return m_interval; }
    QComboBox* count() const { return m_count; }
    QComboBox* category() const { return m_category; }

protected:
    void closeEvent(QCloseEvent* e) override;
    // Pending changes are written without asking; after a failed write the operator chooses
    // between closing without saving and staying.
    void prepareToClose(std::function<void(bool)> ready) override;

private:
    void refresh();
    void showRow(int row);
    void setEditing(bool on);
    void onNewOrSave();
    HourBlock valuesFromLists() const;

    HourBlockEditor m_editor;
    Texts m_text;
    QTreeWidget* m_list;
    QGroupBox* m_blockFrame;
    QGroupBox* m_jingleFrame;
    QComboBox *m_from, *m_to, *m_format, *m_interval, *m_count, *m_category;
    QCheckBox* m_insHr;
    QPushButton *m_new, *m_edit, *m_delete;
    std::function<void(const QString& name)> m_saved;
};

} // namespace kelvaro::ui
