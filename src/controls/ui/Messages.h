#pragma once
// Message boxes that do not block: shown window-modal and deleted when closed, so no nested
// event loop runs while the operator reads them (the station's timers go on). Their buttons
// speak the interface's language; they stand framed over their window (DialogFrame).

#include "station/Texts.h"

#include <QMessageBox>

#include <functional>

class QFileDialog;
class QInputDialog;

namespace kelvaro::ui {

QMessageBox* showMessage(QWidget* parent, const Texts& texts, const QString& title, const QString& text,
                         QMessageBox::Icon icon = QMessageBox::Information);
// A failed save: text SaveFailed and the description of the failure.
QMessageBox* showSaveFailure(QWidget* parent, const Texts& texts, const QString& title,
                             const QString& description);

// After a failed save: text SaveFailed, the description, and whether to close without saving;
// answered(true) on Yes (close and lose the changes).
QMessageBox* askCloseWithoutSaving(QWidget* parent, const Texts& texts, const QString& title,
                                   const QString& description, std::function<void(bool close)> answered);

// A Yes/No question; answered(true) on Yes.
QMessageBox* askYesNo(QWidget* parent, const Texts& texts, const QString& title, const QString& text,
                      std::function<void(bool)> answered);

// A text prompt (not yet open) with the language's Ok and Cancel; deleted when closed.
QInputDialog* textPrompt(QWidget* parent, const Texts& texts, const QString& title, const QString& label,
                         const QString& initial);

// PickFolder: the folder browser over owner, titled "Seleccion la Carpeta de Musica", window-modal,
// opening at startAt when that folder exists (else the home folder); chosen(path) with the folder,
// or with an empty text when the operator cancels.
QFileDialog* PickFolder(QWidget* owner, const Texts& texts, const QString& startAt,
                        std::function<void(const QString& path)> chosen);

// Closes a working window: its desktop sub-window when it has one, else the window itself.
void closeWorkingWindow(QWidget* window);

} // namespace kelvaro::ui
