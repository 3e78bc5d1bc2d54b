/*
 * Builds the music-format window around a FormatEditor, which holds the formats and the selected
 * format's rotation; the widgets only mirror what the editor reports. Choosing a row in the
 * formats list selects that format in the editor and redraws the rotation. Genres dragged from the
 * genre list onto the rotation's viewport reach dropGenre through the event filter. Each edit path
 * ends in showPending, which marks the Save button while the editor holds unsaved changes. Closing
 * goes through ClosesAsking: prepareToClose offers to save pending changes, and the audit callback
 * is called only after a save succeeds.
 */
#include "FormatEditorWindow.h"

#include "controls/ui/Messages.h"
#include "station/WindowNames.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

FormatEditorWindow::FormatEditorWindow(const QString& formatFile, const QStringList& genreNames, Texts texts,
                                       QWidget* parent)
    : QWidget(parent), m_editor(formatFile, texts), m_text(texts)
{
    setObjectName(windowname::frmFmtMusik);
    setWindowTitle(m_text(TextId::FormatEditorCaption));
    m_genres = new QListWidget(this);
    m_genres->setObjectName(QStringLiteral("lstGens"));
    m_genres->addItems(genreNames);
    // The genre list only starts drags and the rotation only takes them. Drop events arrive at an
    // item view's viewport rather than the view itself, so the filter installed on the rotation's
    // viewport decides which drops count.
    m_genres->setDragEnabled(true);
    m_formats = new QListWidget(this);
    m_formats->setObjectName(QStringLiteral("lstFMT"));
    m_rotation = new QListWidget(this);
    m_rotation->setObjectName(QStringLiteral("lstGenIn"));
    m_rotation->setAcceptDrops(true);
    m_rotation->viewport()->installEventFilter(this);

    auto* remove = new QToolButton(this);
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(m_text(TextId::RemoveItem));
    auto* up = new QToolButton(this);
    up->setText(QStringLiteral("▲"));
    up->setToolTip(m_text(TextId::MoveUp));
    auto* down = new QToolButton(this);
    down->setText(QStringLiteral("▼"));
    down->setToolTip(m_text(TextId::MoveDown));
    auto* add = new QPushButton(m_text(TextId::Add), this);
    m_save = new QPushButton(m_text(TextId::Save), this);
    auto* del = new QPushButton(m_text(TextId::Remove), this);
    auto* exit = new QPushButton(m_text(TextId::Exit), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(m_text(TextId::AvailableGenres), this), 0, 0);
    grid->addWidget(new QLabel(m_text(TextId::MusicFormats), this), 0, 1);
    grid->addWidget(m_genres, 1, 0);
    grid->addWidget(m_formats, 1, 1);
    grid->addWidget(m_rotation, 1, 2);
    auto* small = new QVBoxLayout;
    for (QToolButton* b : {remove, up, down})
        small->addWidget(b);
    small->addStretch();
    grid->addLayout(small, 1, 3);
    grid->setRowStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, m_save, del, exit})
        buttons->addWidget(b);
    grid->addLayout(buttons, 2, 0, 1, 4);

    // currentRowChanged also fires with -1 when the current row goes away. Whether select succeeds
    // or fails, the rotation is redrawn, so it shows whatever the editor now holds.
    connect(m_formats, &QListWidget::currentRowChanged, this, [this](int row) {
        SaveError error;
        if (!m_editor.select(row, &error))
            showSaveFailure(this, m_text, m_text(TextId::FormatEditorCaption), m_text(error));
        refreshRotation();
        showPending();
    });
    connect(remove, &QToolButton::clicked, this, &FormatEditorWindow::askRemoveGenre);
    // moveUp and moveDown return the row to make current afterwards, so the moved genre stays
    // highlighted; refreshRotation leaves no row current when that row is negative.
    connect(up, &QToolButton::clicked, this,
            [this] { refreshRotation(m_editor.moveUp(m_rotation->currentRow())); });
    connect(down, &QToolButton::clicked, this,
            [this] { refreshRotation(m_editor.moveDown(m_rotation->currentRow())); });
    connect(add, &QPushButton::clicked, this, &FormatEditorWindow::askNewName);
    // The auditor hears only of a successful save and gets the window caption as the name; Save is
    // re-marked either way, so a failed save still shows its changes as pending.
    connect(m_save, &QPushButton::clicked, this, [this] {
        SaveError error;
        if (!m_editor.save(&error))
            showSaveFailure(this, m_text, m_text(TextId::FormatEditorCaption), m_text(error));
        else if (m_saved)
            m_saved(m_text(TextId::FormatEditorCaption));
        showPending();
    });
    connect(del, &QPushButton::clicked, this, &FormatEditorWindow::askDeleteFormat);
    connect(exit, &QPushButton::clicked, this, [this] { closeWorkingWindow(this); });

    // The editor is loaded before the first fill, so refreshFormats shows the stored formats and
    // the editor's own selection.
    m_editor.load();
    refreshFormats();
    resize(640, 360);
}

void FormatEditorWindow::refreshFormats()
{
    // Without the blocker, clear() and setCurrentRow would emit currentRowChanged and push
    // transient rows (-1 after clear) into the editor's select. The rotation is refreshed
    // explicitly below instead.
    const QSignalBlocker block(m_formats);
    m_formats->clear();
    m_formats->addItems(m_editor.names());
    m_formats->setCurrentRow(m_editor.selected());
    refreshRotation();
    showPending();
}

// With the default selectRow of -1, the rebuilt rotation has no current row.
void FormatEditorWindow::refreshRotation(int selectRow)
{
    m_rotation->clear();
    m_rotation->addItems(m_editor.genresIn());
    if (selectRow >= 0)
        m_rotation->setCurrentRow(selectRow);
    showPending();
}

void FormatEditorWindow::showPending()
{
    // Bold and italic together mean unsaved changes; both are cleared once the editor has nothing
    // pending.
    QFont f = m_save->font();
    f.setBold(m_editor.pending());
    f.setItalic(m_editor.pending());
    m_save->setFont(f);
}

void FormatEditorWindow::dropGenre(const QString& name)
{
    QString error;
    // A refusal with an empty message is silent; only a non-empty message is shown.
    if (!m_editor.dropGenre(name, &error)) {
        if (!error.isEmpty())
            showMessage(this, m_text, m_text(TextId::FormatEditorCaption), error);
        return;
    }
    // The dropped genre is appended, so the last row becomes current: with three genres after the
    // drop, row 2 is selected.
    refreshRotation(int(m_editor.genresIn().size()) - 1);
}

bool FormatEditorWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_rotation->viewport()) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto* d = static_cast<QDropEvent*>(e);
            // Drags that started in the genre list are accepted here, and returning true keeps the
            // viewport from handling them itself. Drags from anywhere else fall through to the
            // default handling.
            if (d->source() == m_genres) {
                d->acceptProposedAction();
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(e);
            if (d->source() == m_genres && m_genres->currentItem()) {
                dropGenre(m_genres->currentItem()->text());
                d->acceptProposedAction();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void FormatEditorWindow::askNewName()
{
    // The rotation is emptied while the name is asked for; it is refilled by refreshFormats only
    // when the editor accepts the new format.
    m_rotation->clear();
    QInputDialog* dialog = textPrompt(this, m_text, m_text(TextId::FormatEditorCaption),
                                      m_text(TextId::NewFormatName), QString());
    connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& typed) {
        // When newFormat returns false and leaves refused unset, no message is shown; only a set
        // reason produces a warning.
        std::optional<SaveError> refused;
        if (m_editor.newFormat(typed, &refused))
            refreshFormats();
        else if (refused)
            showMessage(this, m_text, m_text(TextId::FormatEditorCaption), m_text(*refused),
                        QMessageBox::Warning);
    });
    dialog->open();
}

void FormatEditorWindow::askRemoveGenre()
{
    QListWidgetItem* item = m_rotation->currentItem();
    // Nothing can be removed without a current rotation row and a selected format.
    if (!item || m_editor.selected() < 0)
        return;
    // The row is captured now because the answer arrives later, when the rotation's current row
    // may be different.
    const int row = m_rotation->currentRow();
    askYesNo(this, m_text, m_text(TextId::Removing),
             m_text(TextId::AskRemove) + QLatin1Char('"') + item->text().trimmed() + QStringLiteral("\"?"),
             [this, row](bool yes) {
                 if (yes && m_editor.removeGenre(row))
                     refreshRotation();
             });
}

void FormatEditorWindow::askDeleteFormat()
{
    if (m_editor.selected() < 0)
        return;
    // The question names the selected format by its sNombre field.
    askYesNo(this, m_text, m_text(TextId::Removing),
             m_text(TextId::AskRemove) + m_editor.formats()[m_editor.selected()].sNombre + QLatin1Char('?'),
             [this](bool yes) {
                 SaveError error;
                 if (yes && !m_editor.deleteSelected(&error))
                     showSaveFailure(this, m_text, m_text(TextId::FormatEditorCaption), m_text(error));
                 // The lists are refreshed whatever the answer or outcome, so they match the
                 // editor even after a failed delete.
                 refreshFormats();
             });
}

void FormatEditorWindow::closeEvent(QCloseEvent* e)
{
    // The close goes ahead only when mayClose allows it.
    if (mayClose(e))
        QWidget::closeEvent(e);
}

void FormatEditorWindow::prepareToClose(std::function<void(bool)> ready)
{
    // With nothing pending, the window may close at once.
    if (!m_editor.pending())
        return ready(true);
    askYesNo(this, m_text, m_text(TextId::Saving), m_text(TextId::AskSaveChanges), [this, ready](bool yes) {
        SaveError error;
        // After a failed save, the changes stay marked pending and the operator chooses between
        // closing without them and staying. ready is handed on to make that choice final.
        if (yes && !m_editor.save(&error)) {
            showPending();
            askCloseWithoutSaving(this, m_text, m_text(TextId::FormatEditorCaption), m_text(error), ready);
            return;
        }
        // No discards the changes: ready(true) closes without writing, and the auditor is called
        // only for a Yes that saved.
        if (yes && m_saved)
            m_saved(m_text(TextId::FormatEditorCaption));
        ready(true);
    });
}

} // namespace kelvaro::ui
