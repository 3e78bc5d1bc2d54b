/*
 * Builds a fixed two-entry language dialog whose Ok button is enabled only while an entry is
 * selected. Ok stores the choice in m_chosen and accepts, so m_chosen stays empty if the dialog
 * closes any other way.
 */
#include "LanguageWindow.h"

#include "controls/ui/DialogFrame.h"
#include "station/WindowNames.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

LanguageWindow::LanguageWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(windowname::frmLang);
    setWindowTitle(QStringLiteral("Default Language"));
    auto* label =
        new QLabel(QStringLiteral("Select your default language / Elija su idioma por defecto"), this);
    label->setAlignment(Qt::AlignCenter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lsLang"));
    m_list->addItems({QStringLiteral("Español"), QStringLiteral("English")});
    m_ok = new QPushButton(QStringLiteral("Ok"), this);
    m_ok->setObjectName(QStringLiteral("cmdOk"));
    // Disabled until something is selected; the click handler still checks the selection again.
    m_ok->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addWidget(m_ok, 0, Qt::AlignRight);
    // A language chosen with the mouse or the keyboard enables Ok.
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_ok->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        const QList<QListWidgetItem*> chosen = m_list->selectedItems();
        if (chosen.isEmpty())
            return;
        const int row = m_list->row(chosen.first());
        // Row 0 (Español) gives 1000 and row 1 (English) gives 2000.
        m_chosen = row * 1000 + 1000;
        accept();
    });
    resize(420, 200);
    DialogFrame::frame(this, parent); // its title shows also without a window manager
}

} // namespace kelvaro::ui
