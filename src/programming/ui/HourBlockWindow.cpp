/*
 * Builds the hour-block window around HourBlockEditor. A tree of saved blocks sits on top, and
 * below it two frames of combo boxes hold the block's times, format and time announcement and its
 * jingle interval, count and category. The frames are enabled only while a block is being created
 * or edited. During that time the Add button reads Save, and onNewOrSave either starts editing or
 * hands the combo values to the editor's save. Selecting a row copies its values into the combos,
 * and the rows are rebuilt from the editor after each change. Pending changes are written on close
 * without a question.
 */
#include "HourBlockWindow.h"

#include "controls/ui/Messages.h"
#include "station/WindowNames.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace kelvaro::ui {

namespace {
constexpr int kHeaderPadding = 24; // the header's margins and its sort-indicator room
}

HourBlockWindow::HourBlockWindow(const QString& blockFile, const QList<QPair<QString, QString>>& categories,
                                 const QStringList& formatNames, int stepMinutes, int maxMinutes, Texts texts,
                                 QWidget* parent)
    : QWidget(parent), m_editor(blockFile, categories, stepMinutes, maxMinutes), m_text(texts)
{
    setObjectName(windowname::frmPrgMus);
    setWindowTitle(m_text(TextId::HourBlocksCaption));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("PrgBloques"));
    m_list->setRootIsDecorated(false);
    // There are seven columns: the six visible ones filled from rowTexts, and a hidden seventh
    // holding the block's category code, which refresh appends.
    m_list->setHeaderLabels({m_text(TextId::Blocks), m_text(TextId::Formats),
                             m_text(TextId::AddTimeAnnouncement), m_text(TextId::Every),
                             m_text(TextId::Amount), m_text(TextId::Category), QStringLiteral("cod")});
    m_list->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_list->setColumnHidden(6, true);
    // The six columns share the width equally: wide enough that every caption shows whole.
    const QFontMetrics header(m_list->header()->font());
    // Worked example: if the widest caption measures 90 pixels, the list needs at least 6 × (90 +
    // 24) = 684 pixels, plus two frame widths.
    int widest = 0;
    for (int c = 0; c < 6; ++c)
        widest = qMax(widest, header.horizontalAdvance(m_list->headerItem()->text(c)));
    m_list->setMinimumWidth(6 * (widest + kHeaderPadding) + 2 * m_list->frameWidth());

    m_blockFrame = new QGroupBox(m_text(TextId::BlockInfo), this);
    m_from = new QComboBox(m_blockFrame);
    m_from->addItems(m_editor.startTimes());
    m_to = new QComboBox(m_blockFrame);
    m_format = new QComboBox(m_blockFrame);
    m_format->addItems(formatNames);
    // Random is always offered after the format names.
    m_format->addItem(QStringLiteral("Random"));
    m_insHr = new QCheckBox(m_text(TextId::AddTimeAnnouncement), m_blockFrame);
    auto* bl = new QGridLayout(m_blockFrame);
    bl->addWidget(new QLabel(m_text(TextId::From)), 0, 0);
    bl->addWidget(m_from, 0, 1);
    bl->addWidget(new QLabel(m_text(TextId::To)), 1, 0);
    bl->addWidget(m_to, 1, 1);
    bl->addWidget(new QLabel(QStringLiteral("FMT")), 2, 0);
    bl->addWidget(m_format, 2, 1);
    bl->addWidget(m_insHr, 3, 0, 1, 2);

    m_jingleFrame = new QGroupBox(m_text(TextId::AddJingle), this);
    m_interval = new QComboBox(m_jingleFrame);
    // Both choice lists are 1-based by position: index i stands for the value i + 1, which
    // valuesFromLists and showRow rely on.
    m_interval->addItems(HourBlockEditor::intervalChoices(m_text(TextId::Songs)));
    m_count = new QComboBox(m_jingleFrame);
    m_count->addItems(HourBlockEditor::countChoices());
    m_category = new QComboBox(m_jingleFrame);
    // The category name is shown, and its code is kept as item data; blocks store the code, and
    // showRow finds it again with findData.
    for (const auto& [code, name] : m_editor.categories())
        m_category->addItem(name, code);
    auto* jl = new QGridLayout(m_jingleFrame);
    jl->addWidget(new QLabel(m_text(TextId::Every)), 0, 0);
    jl->addWidget(m_interval, 0, 1);
    jl->addWidget(new QLabel(m_text(TextId::Amount)), 1, 0);
    jl->addWidget(m_count, 1, 1);
    jl->addWidget(new QLabel(m_text(TextId::Category)), 2, 0);
    jl->addWidget(m_category, 2, 1);
    // Every combo starts with nothing chosen, so a field left untouched reads as empty and save
    // can report it as missing.
    for (QComboBox* c : {m_from, m_to, m_format, m_interval, m_count, m_category})
        c->setCurrentIndex(-1);

    m_new = new QPushButton(m_text(TextId::Add), this);
    m_edit = new QPushButton(m_text(TextId::Edit), this);
    m_delete = new QPushButton(m_text(TextId::Remove), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0, 1, 3);
    grid->addWidget(m_blockFrame, 1, 0);
    grid->addWidget(m_jingleFrame, 1, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_new, m_edit, m_delete})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 2);

    // End times depend on the start, so the To list is rebuilt from the editor on each change of
    // From and left unselected. An empty From leaves it empty.
    connect(m_from, &QComboBox::currentTextChanged, this, [this](const QString& start) {
        m_to->clear();
        if (!start.isEmpty())
            m_to->addItems(m_editor.endTimes(start));
        m_to->setCurrentIndex(-1);
    });
    // indexOfTopLevelItem gives -1 when there is no current item, and showRow ignores that.
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this] { showRow(m_list->indexOfTopLevelItem(m_list->currentItem())); });
    connect(m_new, &QPushButton::clicked, this, &HourBlockWindow::onNewOrSave);
    connect(m_edit, &QPushButton::clicked, this, [this] {
        // When startEdit refuses, nothing changes. On success the list is disabled, so the row
        // being edited cannot be switched under the form.
        if (m_editor.startEdit(m_list->indexOfTopLevelItem(m_list->currentItem()))) {
            setEditing(true);
            m_list->setEnabled(false);
            m_new->setText(QStringLiteral("Salvar"));
        }
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // The list is rebuilt only when the editor actually removed the row.
        if (m_editor.remove(m_list->indexOfTopLevelItem(m_list->currentItem())))
            refresh();
    });

    // setEditing(false) leaves both frames disabled until Add or Edit is pressed.
    m_editor.load();
    refresh();
    setEditing(false);
    // The window is at least 760 pixels wide, and wider when the header captions need it.
    resize(qMax(760, m_list->minimumWidth() + 24), 420);
}

void HourBlockWindow::refresh()
{
    m_list->clear();
    for (int i = 0; i < m_editor.blocks().size(); ++i) {
        QStringList cells = m_editor.rowTexts(i);
        // The category code goes into the hidden seventh column, after the six texts from
        // rowTexts.
        cells.append(m_editor.blocks()[i].Categoria);
        m_list->addTopLevelItem(new QTreeWidgetItem(cells));
    }
}

void HourBlockWindow::showRow(int row)
{
    // -1 (no current item) and rows beyond the editor's blocks show nothing.
    if (row < 0 || row >= m_editor.blocks().size())
        return;
    const HourBlock& b = m_editor.blocks()[row];
    m_from->setCurrentText(b.Desde);
    m_to->setCurrentText(b.Hasta);
    m_format->setCurrentText(b.Fmt);
    m_insHr->setChecked(b.InsHr);
    // Cada and Cantidad are stored as 1-based numbers: "3" selects index 2. Empty or non-numeric
    // text gives toInt 0, so index -1 and no selection.
    m_interval->setCurrentIndex(b.Cada.toInt() - 1);
    m_count->setCurrentIndex(b.Cantidad.toInt() - 1);
    // An unknown code makes findData return -1, which clears the category combo.
    m_category->setCurrentIndex(m_category->findData(b.Categoria));
}

void HourBlockWindow::setEditing(bool on)
{
    m_blockFrame->setEnabled(on);
    m_jingleFrame->setEnabled(on);
    m_edit->setEnabled(!on);
    m_delete->setEnabled(!on);
}

HourBlock HourBlockWindow::valuesFromLists() const
{
    HourBlock b;
    b.Desde = m_from->currentText();
    b.Hasta = m_to->currentText();
    b.Fmt = m_format->currentText();
    b.InsHr = m_insHr->isChecked();
    // This is the inverse of showRow: index 2 is stored as "3", and no selection as empty text,
    // which the editor's save can report as missing.
    b.Cada = m_interval->currentIndex() >= 0 ? QString::number(m_interval->currentIndex() + 1) : QString();
    b.Cantidad = m_count->currentIndex() >= 0 ? QString::number(m_count->currentIndex() + 1) : QString();
    // With no category chosen, currentData is invalid and the code is empty.
    b.Categoria = m_category->currentData().toString();
    return b;
}

void HourBlockWindow::onNewOrSave()
{
    // In the Idle state the button means Add: it only opens the frames for a new block, and the
    // next press saves.
    if (m_editor.state() == HourBlockEditor::State::Idle) {
        m_editor.startNew();
        setEditing(true);
        m_new->setText(m_text(TextId::Save));
        return;
    }
    int duplicate = -1;
    // save fills duplicate with the clashing row and missing with the first field left empty; each
    // is read only for its own result.
    HourBlockEditor::Field missing{};
    switch (m_editor.save(valuesFromLists(), &duplicate, &missing)) {
    case HourBlockEditor::SaveResult::Incomplete:
        showMessage(this, m_text, windowTitle(),
                    m_text(OwnText::FieldNotChosen).arg(HourBlockEditor::fieldCaption(missing, m_text)));
        return; // stays in editing
    case HourBlockEditor::SaveResult::Duplicate:
        showMessage(this, m_text, m_text(TextId::DuplicateItem), m_text(TextId::ItemAlreadyListed));
        // The clashing row is made current and scrolled into view. Editing then ends below without
        // saving.
        m_list->setCurrentItem(m_list->topLevelItem(duplicate));
        m_list->scrollToItem(m_list->currentItem());
        m_list->setFocus();
        break;
    case HourBlockEditor::SaveResult::Saved:
        refresh();
        if (m_saved)
            m_saved(valuesFromLists().span());
        break;
    }
    // Both Duplicate and Saved end editing, re-enable the list and turn the button back into Add.
    setEditing(false);
    m_list->setEnabled(true);
    m_new->setText(m_text(TextId::Add));
}

void HourBlockWindow::closeEvent(QCloseEvent* e)
{
    if (mayClose(e))
        QWidget::closeEvent(e);
}

void HourBlockWindow::prepareToClose(std::function<void(bool)> ready)
{
    SaveError error;
    // Only a pending editor is written. With nothing pending, or after a successful write, the
    // window closes at once.
    if (m_editor.pending() && !m_editor.write(&error)) {
        // ready is passed on, so the operator's choice of closing without saving or staying
        // decides the close.
        askCloseWithoutSaving(this, m_text, windowTitle(), m_text(error), std::move(ready));
        return;
    }
    ready(true);
}

} // namespace kelvaro::ui
