/*
 * Builds the weekly programme window: seven editable combo boxes, one per day, each offering the
 * given format names plus Random, filled from what WeeklyEditor loads from the weekly file. Every
 * close goes through closeEvent and mayClose from ClosesAsking. prepareToClose saves the seven
 * shown texts. When the save fails, the operator chooses whether to close without saving. When it
 * succeeds, the auditor is told only if the list really changed.
 */
#include "WeeklyWindow.h"

#include "controls/ui/Messages.h"
#include "station/WindowNames.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace kelvaro::ui {

WeeklyWindow::WeeklyWindow(QString weeklyFile, const QStringList& formatNames, Texts texts, QWidget* parent)
    : QWidget(parent), m_editor(std::move(weeklyFile), texts), m_text(texts)
{
    setObjectName(windowname::frmPrgDiaria);
    setWindowTitle(QStringLiteral("Prg. ") + m_text(TextId::Weekly));
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < 7; ++i) {
        grid->addWidget(new QLabel(m_text(TextId::Monday, i), this), i, 0);
        m_days[i] = new QComboBox(this);
        m_days[i]->setObjectName(QStringLiteral("cboDia%1").arg(i));
        m_days[i]->setEditable(true);
        m_days[i]->addItems(formatNames);
        m_days[i]->addItem(QStringLiteral("Random"));
        // Starts blank, so a day with no loaded entry shows nothing rather than the first format.
        m_days[i]->setCurrentIndex(-1);
        grid->addWidget(m_days[i], i, 1);
    }
    auto* tips = new QLabel(m_text(TextId::WeeklyHelp), this);
    tips->setWordWrap(true);
    grid->addWidget(tips, 7, 0, 1, 2);
    auto* ok = new QPushButton(m_text(TextId::Ok), this);
    grid->addWidget(ok, 8, 1, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, [this] { closeWorkingWindow(this); });

    QString problem;
    const QStringList entries = m_editor.load(&problem);
    // Loaded entries fill the days in order: entries past the seventh are ignored, and days beyond
    // a short list stay blank.
    for (int i = 0; i < 7 && i < entries.size(); ++i)
        m_days[i]->setCurrentText(entries[i]);
    // The load problem is shown from the event loop, so the constructor finishes before any
    // message box opens.
    if (!problem.isEmpty())
        QTimer::singleShot(0, this, [this, problem] {
            showMessage(this, m_text, windowTitle(), problem, QMessageBox::Warning);
        });
    resize(420, 360);
}

void WeeklyWindow::closeEvent(QCloseEvent* e)
{
    if (mayClose(e))
        QWidget::closeEvent(e);
}

void WeeklyWindow::prepareToClose(std::function<void(bool)> ready)
{
    // Closing in any way saves what the lists show; when that fails, the operator chooses.
    QStringList entries;
    for (QComboBox* d : m_days)
        entries.append(d->currentText());
    SaveError error;
    // Read before saving, so it holds what the file had before this close.
    const QStringList before = m_editor.load();
    if (!m_editor.save(entries, &error)) {
        askCloseWithoutSaving(this, m_text, windowTitle(), m_text(error), std::move(ready));
        return;
    }
    // The auditor hears only when one is set and the list differs in any entry or order; the name
    // is the comma-joined days, e.g. "Pop,Rock,Random,…".
    if (m_saved && before != entries)
        m_saved(entries.join(QLatin1Char(',')));
    ready(true);
}

} // namespace kelvaro::ui
