#pragma once
// frmFmtMusik: the music-format editor. Genres of the main server on the left, the formats in the
// middle, the selected format's rotation on the right; genres are dragged onto the rotation.
// The editing itself is FormatEditor's.

#include "controls/ui/ClosesAsking.h"
#include "programming/FormatEditor.h"
#include "station/Texts.h"

#include <QWidget>

#include <functional>

class QListWidget;
class QPushButton;
class QToolButton;

namespace kelvaro::ui {

class FormatEditorWindow : public QWidget, public ClosesAsking
{
    Q_OBJECT
public:
    // Told the name of what was saved, for the audit trail.
    void setAuditor(std::function<void(const QString& name)> saved) { m_saved = std::move(saved); }
    FormatEditorWindow(const QString& formatFile, const QStringList& genreNames, Texts texts,
                       QWidget* parent = nullptr);

    FormatEditor& editor() { return m_editor; }
    QListWidget* genresList() const { return m_genres; }
    QListWidget* formatsList() const { return m_formats; }
    QListWidget* rotationList() const { return m_rotation; }
    QPushButton* saveButton() const { return m_save; }
    // A genre dropped on the rotation (what the drag ends in).
    void dropGenre(const QString& name);

protected:
    void closeEvent(QCloseEvent* e) override;
    // Pending changes: question 148; Yes saves (a failed save keeps the window open), No discards.
    void prepareToClose(std::function<void(bool)> ready) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refreshFormats();
    void refreshRotation(int selectRow = -1);
    void showPending();
    void askNewName();
    void askRemoveGenre();
    void askDeleteFormat();

    FormatEditor m_editor;
    Texts m_text;
    QListWidget* m_genres;
    QListWidget* m_formats;
    QListWidget* m_rotation;
    QPushButton* m_save;
    std::function<void(const QString& name)> m_saved;
};

} // namespace kelvaro::ui
