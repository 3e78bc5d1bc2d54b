#pragma once
// In-place editing of one cell of a report-style list: find the cell under a point, lay an edit
// box over it, fill and show it, and commit it back, stepping to the next cell.

#include "controls/MeterModel.h"

#include <QPoint>

class QLineEdit;
class QTreeWidget;

namespace kelvaro::ui {

CellCursor CellHitTest(QTreeWidget* list, const QPoint& viewportPoint);
void PlaceCellEditor(QTreeWidget* list, const CellCursor& cursor, QLineEdit* edit);
void ShowCellEditor(QTreeWidget* list, const CellCursor& cursor, QLineEdit* edit);
void CommitCellEditor(QTreeWidget* list, CellCursor& cursor, QLineEdit* edit);

} // namespace kelvaro::ui
