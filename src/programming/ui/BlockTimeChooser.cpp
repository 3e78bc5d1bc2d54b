#include "BlockTimeChooser.h"

#include "controls/ui/DialogFrame.h"
#include "programming/ProgrammeFiles.h"
#include "station/WindowNames.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

BlockTimeChooser::BlockTimeChooser(const QString& caption, const QString& label, const QString& okText,
                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(windowname::frmBloques);
    setWindowTitle(caption);
    m_list = new QListWidget(this);
    m_list->addItems(blockTimes());
    auto* ok = new QPushButton(okText, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(label, this));
    layout->addWidget(m_list);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // Ok with no time chosen closes the chooser without one.
    connect(ok, &QPushButton::clicked, this,
            [this] { m_list->selectedItems().isEmpty() ? reject() : accept(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(240, 360);
    DialogFrame::frame(this, parent);
}

QString BlockTimeChooser::chosen() const
{
    // Only a time the operator chose: the list's current row alone (set when it takes the
    // focus) is no choice.
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    return result() == Accepted && !chosen.isEmpty() ? chosen.first()->text() : QString();
}

} // namespace kelvaro::ui
