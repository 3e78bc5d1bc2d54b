/*
 * Helpers for working windows and message boxes. Each box is made on the heap, opened window-modal
 * with open(), and deletes itself when closed, so the caller gets the box back at once and never
 * waits for the answer.
 */
#include "Messages.h"

#include <QMdiSubWindow>

namespace kelvaro::ui {

void closeWorkingWindow(QWidget* window)
{
    // A window placed on a desktop sits inside a QMdiSubWindow, so closing that frame removes the
    // frame together with its contents.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

QMessageBox* showMessage(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

QMessageBox* askYesNo(QWidget* parent, const QString& title, const QString& text,
                      std::function<void(bool)> answered)
{
    auto* box =
        new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The lambda holds answered and is tied to the box as context, so the connection ends with the
    // box; any result other than Yes gives false.
    QObject::connect(box, &QMessageBox::finished, box,
                     [answered = std::move(answered)](int result) { answered(result == QMessageBox::Yes); });
    box->open();
    return box;
}

} // namespace kelvaro::ui
