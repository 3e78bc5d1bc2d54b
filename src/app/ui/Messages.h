#pragma once
// Message boxes that do not block: shown window-modal and deleted when closed, so no nested
// event loop runs while the operator reads them (the station's timers go on).

#include <QMessageBox>

#include <functional>

namespace kelvaro::ui {

QMessageBox* showMessage(QWidget* parent, const QString& title, const QString& text,
                         QMessageBox::Icon icon = QMessageBox::Information);
// Closes a working window: its desktop sub-window when it has one, else the window itself.
void closeWorkingWindow(QWidget* window);

// A Yes/No question; answered(true) on Yes.
QMessageBox* askYesNo(QWidget* parent, const QString& title, const QString& text,
                      std::function<void(bool)> answered);

} // namespace kelvaro::ui
