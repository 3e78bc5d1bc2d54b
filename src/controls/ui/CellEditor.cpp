/*
 * Drives a QLineEdit laid over one cell of a QTreeWidget's top-level rows. CellHitTest turns a
 * viewport point into a CellCursor. ShowCellEditor places, fills and focuses the edit, and
 * CommitCellEditor writes its text back and steps the cursor. The edit's parent need not be the
 * viewport, because positions are mapped between them.
 */
#include "CellEditor.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

namespace kelvaro::ui {

CellCursor CellHitTest(QTreeWidget* list, const QPoint& viewportPoint)
{
    CellCursor c;
    QTreeWidgetItem* item = list->itemAt(viewportPoint);
    if (!item)
        return c;
    c.row = list->indexOfTopLevelItem(item);
    // A point to the right of the last column gets -1 from the header, which is held at column 0.
    c.column = qMax(0, list->header()->logicalIndexAt(viewportPoint.x()));
    return c;
}

void PlaceCellEditor(QTreeWidget* list, const CellCursor& cursor, QLineEdit* edit)
{
    QTreeWidgetItem* item = cursor.row >= 0 ? list->topLevelItem(cursor.row) : nullptr;
    if (!item) {
        edit->hide();
        return;
    }
    const QRect cell = list->visualRect(list->indexFromItem(item, cursor.column));
    // The cell's rectangle is in viewport coordinates and is mapped into the edit's parent widget.
    const QPoint topLeft = list->viewport()->mapTo(edit->parentWidget(), cell.topLeft());
    edit->setGeometry(QRect(topLeft, cell.size()));
}

void ShowCellEditor(QTreeWidget* list, const CellCursor& cursor, QLineEdit* edit)
{
    QTreeWidgetItem* item = cursor.row >= 0 ? list->topLevelItem(cursor.row) : nullptr;
    if (!item)
        return;
    PlaceCellEditor(list, cursor, edit);
    edit->setText(item->text(cursor.column));
    edit->show();
    edit->setFocus();
    edit->selectAll();
}

void CommitCellEditor(QTreeWidget* list, CellCursor& cursor, QLineEdit* edit)
{
    QTreeWidgetItem* item = cursor.row >= 0 ? list->topLevelItem(cursor.row) : nullptr;
    // Visibility is read before hiding. A second commit, or one with no editor shown, writes
    // nothing and leaves the cursor where it is.
    const bool visible = edit->isVisible();
    edit->hide();
    if (!item || !visible)
        return;
    item->setText(cursor.column, edit->text());
    cursor.step(list->topLevelItemCount(), list->columnCount());
}

} // namespace kelvaro::ui
