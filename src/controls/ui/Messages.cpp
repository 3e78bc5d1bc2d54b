/*
 * Builds the station's dialogs. Each is created on the heap with WA_DeleteOnClose, given the
 * interface language's button texts and framed by DialogFrame over its parent. All but the text
 * prompt are opened with open(), so the call returns at once. Answers come back through callbacks
 * wired to the dialog's signals, with the dialog as the connection context, so the callbacks go
 * away with it.
 */
#include "Messages.h"

#include "DialogFrame.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMdiSubWindow>

namespace kelvaro::ui {

void closeWorkingWindow(QWidget* window)
{
    // Walks up from the window's parent to the nearest QMdiSubWindow ancestor and closes that; the
    // window itself is closed only when no such ancestor is found.
    for (QWidget* w = window->parentWidget(); w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            sub->close();
            return;
        }
    window->close();
}

QMessageBox* showMessage(QWidget* parent, const Texts& texts, const QString& title, const QString& text,
                         QMessageBox::Icon icon)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->button(QMessageBox::Ok)->setText(texts(TextId::Ok));
    box->setAttribute(Qt::WA_DeleteOnClose);
    DialogFrame::frame(box, parent);
    box->open();
    return box;
}

QMessageBox* showSaveFailure(QWidget* parent, const Texts& texts, const QString& title,
                             const QString& description)
{
    return showMessage(parent, texts, title, texts(OwnText::SaveFailed) + QLatin1Char('\n') + description,
                       QMessageBox::Warning);
}

QMessageBox* askCloseWithoutSaving(QWidget* parent, const Texts& texts, const QString& title,
                                   const QString& description, std::function<void(bool)> answered)
{
    // Reuses askYesNo and then changes its icon and default button, so the answered callback is
    // the one askYesNo wired.
    QMessageBox* box = askYesNo(parent, texts, title,
                                texts(OwnText::SaveFailed) + QLatin1Char('\n') + description +
                                    QStringLiteral("\n\n") + texts(OwnText::CloseWithoutSaving),
                                std::move(answered));
    box->setIcon(QMessageBox::Warning);
    box->setDefaultButton(QMessageBox::No); // losing the changes takes a choice
    return box;
}

QMessageBox* askYesNo(QWidget* parent, const Texts& texts, const QString& title, const QString& text,
                      std::function<void(bool)> answered)
{
    auto* box =
        new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->button(QMessageBox::Yes)->setText(texts(OwnText::Yes));
    box->button(QMessageBox::No)->setText(texts(OwnText::No));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     [answered = std::move(answered)](int result) { answered(result == QMessageBox::Yes); });
    DialogFrame::frame(box, parent);
    box->open();
    return box;
}

QInputDialog* textPrompt(QWidget* parent, const Texts& texts, const QString& title, const QString& label,
                         const QString& initial)
{
    auto* d = new QInputDialog(parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(title);
    d->setLabelText(label);
    d->setTextValue(initial);
    d->setOkButtonText(texts(TextId::Ok));
    d->setCancelButtonText(texts(TextId::Cancel));
    DialogFrame::frame(d, parent);
    return d;
}

QFileDialog* PickFolder(QWidget* owner, const Texts& texts, const QString& startAt,
                        std::function<void(const QString&)> chosen)
{
    auto* d = new QFileDialog(owner, texts(OwnText::PickMusicFolder),
                              QFileInfo(startAt).isDir() ? startAt : QDir::homePath());
    d->setAttribute(Qt::WA_DeleteOnClose);
    // The toolkit's own browser, so it can stand in the program's frame.
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setFileMode(QFileDialog::Directory);
    d->setOption(QFileDialog::ShowDirsOnly);
    d->setLabelText(QFileDialog::Accept, texts(TextId::Ok));
    d->setLabelText(QFileDialog::Reject, texts(TextId::Cancel));
    // Window-modal: it blocks input to owner's window, not to the whole program.
    d->setWindowModality(Qt::WindowModal);
    // Shared by both callbacks. It is set when a folder is selected, so finished calls chosen with
    // an empty text only when nothing was selected before it.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(d, &QFileDialog::fileSelected, d, [chosen, answered](const QString& path) {
        *answered = true;
        chosen(path);
    });
    QObject::connect(d, &QDialog::finished, d, [chosen, answered](int) {
        if (!*answered)
            chosen(QString());
    });
    DialogFrame::frame(d, owner);
    d->open();
    return d;
}

} // namespace kelvaro::ui
