#include "BlockTimeChooser.h"

#include "programming/ProgrammeFiles.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

BlockTimeChooser::BlockTimeChooser(const QString& caption, const QString& label, const QString& okText,
                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBloques"));
    setWindowTitle(caption);
    m_list = new QListWidget(this);
    m_list->addItems(blockTimes());
    auto* ok = new QPushButton(okText, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(label, this));
    layout->addWidget(m_list);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (m_list->currentItem())
            accept();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(240, 360);
}

QString BlockTimeChooser::chosen() const
{
    return result() == Accepted && m_list->currentItem() ? m_list->currentItem()->text() : QString();
}

} // namespace kelvaro::ui
