/*
 * Builds the two dialogs the importer shows. The file picker lists a folder's names, greys and
 * italicises those the library already holds, and emits addRequested with the selected names and
 * both check boxes' states. The progress window shows a percentage and bar and emits
 * cancelRequested from its Cancel button. Both are window-modal and free themselves when closed.
 */
#include "Mp3AddWindow.h"

#include "LibraryTexts.h"

#include "controls/ui/ClickLabel.h"
#include "controls/ui/DialogFrame.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace kelvaro::ui {

Mp3AddWindow::Mp3AddWindow(const QString& genreName, QChar letter, const QStringList& names, Texts texts,
                           const std::function<bool(const QString&)>& inLibrary, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Mp3Add"));
    // The dialog deletes itself on closing, so anything keeping a pointer to it must be able to
    // see it vanish, as the importer's QPointer does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(texts(OwnText::PickerCaption).arg(genreName.trimmed()));
    auto* grid = new QGridLayout(this);

    auto* lbCambiar = new ClickLabel(QString(), this);
    lbCambiar->setObjectName(QStringLiteral("lbCambiar"));
    // M and V letters get BackToMusic, every other letter SearchCommercials; the label is shown
    // but disabled.
    lbCambiar->setText(texts(letter == QLatin1Char('M') || letter == QLatin1Char('V')
                                 ? TextId::BackToMusic
                                 : TextId::SearchCommercials));
    lbCambiar->setEnabled(false);
    grid->addWidget(lbCambiar, 0, 0);
    auto* total =
        new QLabel(texts(TextId::Mp3sFound) + QStringLiteral(": ") + QString::number(names.size()), this);
    total->setObjectName(QStringLiteral("TotMp3"));
    grid->addWidget(total, 0, 1, Qt::AlignRight);

    m_lstFiles = new QListWidget(this);
    m_lstFiles->setObjectName(QStringLiteral("lstFiles"));
    m_lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lstFiles->addItems(names);
    // Counts the listed names the library holds; it decides whether the AddAgain box is shown.
    int held = 0;
    // The condition also ends the loop at once when no inLibrary function was given, so then
    // nothing is marked.
    for (int i = 0; i < m_lstFiles->count() && inLibrary; ++i) {
        QListWidgetItem* item = m_lstFiles->item(i);
        if (!inLibrary(item->text()))
            continue;
        ++held;
        QFont f = item->font();
        f.setItalic(true);
        item->setFont(f);
        item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        item->setToolTip(libraryText(texts, LibraryText::InLibrary));
        // Marking only: held items stay selectable and chosen() returns them; whether they are
        // passed over depends on the again flag sent with addRequested.
        item->setData(Qt::UserRole, true);
    }
    grid->addWidget(m_lstFiles, 1, 0, 1, 2);

    m_chkIdTag = new QCheckBox(texts(TextId::ExtractId3Tag), this);
    m_chkIdTag->setObjectName(QStringLiteral("ChkIDtag"));
    m_chkIdTag->setChecked(true);
    grid->addWidget(m_chkIdTag, 2, 0, 1, 2);
    auto* info = new QLabel(texts(TextId::Id3TagExplanation), this);
    info->setObjectName(QStringLiteral("IdTagInfo"));
    info->setWordWrap(true);
    grid->addWidget(info, 3, 0, 1, 2);
    m_chkAgain = new QCheckBox(libraryText(texts, LibraryText::AddAgain), this);
    m_chkAgain->setObjectName(QStringLiteral("chkAddAgain"));
    // Hidden when no listed file is held, e.g. 0 of 5, and its unchecked state is then what gets
    // sent.
    m_chkAgain->setVisible(held > 0);
    grid->addWidget(m_chkAgain, 4, 0, 1, 2);

    auto* links = new QHBoxLayout;
    m_lbAdd = new ClickLabel(QString(), this);
    m_lbAdd->setObjectName(QStringLiteral("lbAdd"));
    m_lbAdd->setText(texts(TextId::Add));
    // Disabled until something is selected; the selection signal below keeps it in step.
    m_lbAdd->setEnabled(false);
    auto* cancel = new ClickLabel(QString(), this);
    cancel->setObjectName(QStringLiteral("lbCancelar"));
    cancel->setText(texts(TextId::Cancel));
    for (ClickLabel* l : {m_lbAdd, cancel})
        l->setCursor(Qt::PointingHandCursor);
    links->addStretch();
    links->addWidget(m_lbAdd);
    links->addSpacing(16);
    links->addWidget(cancel);
    grid->addLayout(links, 5, 0, 1, 2);

    connect(m_lstFiles, &QListWidget::itemSelectionChanged, this,
            [this] { m_lbAdd->setEnabled(!m_lstFiles->selectedItems().isEmpty()); });
    connect(m_lbAdd, &ClickLabel::released, this, [this] {
        const QStringList names = chosen();
        if (!names.isEmpty())
            Q_EMIT addRequested(names, m_chkIdTag->isChecked(), m_chkAgain->isChecked());
    });
    connect(cancel, &ClickLabel::released, this, &QDialog::reject);
    resize(560, 345); // 8400 by 5175 twips
    DialogFrame::frame(this, parent);
}

// Walks the list from top to bottom, so names come back in list order, not in the order they were
// clicked.
QStringList Mp3AddWindow::chosen() const
{
    QStringList names;
    for (int i = 0; i < m_lstFiles->count(); ++i)
        if (m_lstFiles->item(i)->isSelected())
            names.append(m_lstFiles->item(i)->text());
    return names;
}

WaitWindow::WaitWindow(Texts texts, QWidget* parent) : QDialog(parent), m_text(texts)
{
    setObjectName(QStringLiteral("EsperaProceso"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(libraryText(texts, LibraryText::Reading));
    auto* box = new QVBoxLayout(this);
    m_lbPorc = new QLabel(texts(OwnText::PercentDone).arg(0), this);
    m_lbPorc->setObjectName(QStringLiteral("lbPorc"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("barProgreso"));
    m_bar->setRange(0, 100);
    auto* cancel = new QPushButton(texts(TextId::Cancel), this);
    cancel->setObjectName(QStringLiteral("btCancelar"));
    box->addWidget(m_lbPorc);
    box->addWidget(m_bar);
    box->addWidget(cancel, 0, Qt::AlignRight);
    // The button disables itself so the request goes out once; the dialog does not close here,
    // that is left to whoever handles cancelRequested.
    connect(cancel, &QPushButton::clicked, this, [this, cancel] {
        cancel->setEnabled(false);
        Q_EMIT cancelRequested();
    });
    resize(340, 110);
    DialogFrame::frame(this, nullptr); // centred on the screen
}

void WaitWindow::setProgress(int done, int total)
{
    // Widened to qint64 before multiplying so done*100 cannot overflow int; a total of zero or
    // less shows 0%. E.g. 37 of 120 gives 3700/120, truncated to 30.
    const int p = total > 0 ? int(qint64(done) * 100 / total) : 0;
    m_lbPorc->setText(m_text(OwnText::PercentDone).arg(p));
    m_bar->setValue(p);
}

} // namespace kelvaro::ui
