#include "LanguageWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

LanguageWindow::LanguageWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLang"));
    setWindowTitle(QStringLiteral("Default Language"));
    auto* label =
        new QLabel(QStringLiteral("Select your default language / Elija su idioma por defecto"), this);
    label->setAlignment(Qt::AlignCenter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lsLang"));
    m_list->addItems({QStringLiteral("Español"), QStringLiteral("English")});
    m_ok = new QPushButton(QStringLiteral("Ok"), this);
    m_ok->setObjectName(QStringLiteral("cmdOk"));
    m_ok->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addWidget(m_ok, 0, Qt::AlignRight);
    connect(m_list, &QListWidget::itemClicked, this, [this] { m_ok->setEnabled(true); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        if (row < 0)
            return;
        m_chosen = row * 1000 + 1000;
        accept();
    });
    resize(420, 200);
}

} // namespace kelvaro::ui
