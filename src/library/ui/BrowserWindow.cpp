/*
 * A library browser: a server combo, a tab for each genre in that server's catalogue, and a
 * sortable list of the genre's audios from AudioListModel. Choosing a server reloads its catalogue
 * and tabs and shows the first tab. A timer reloads the list once a second whenever the station's
 * library object or its revision changes. Rows can be searched, pre-listened on the cue output,
 * opened in a property sheet, or removed from the database after a yes/no question. Only music
 * rows open a sheet, one sheet at a time, and the list is disabled while it is open.
 */
#include "BrowserWindow.h"

#include "LibraryTexts.h"
#include "PropertySheetWindow.h"

#include "audio/MediaGraph.h"
#include "base/Helpers.h"
#include "controls/ui/ClickLabel.h"
#include "controls/ui/Messages.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "storage/LibraryDb.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace kelvaro::ui {

namespace {
// Rows whose file is missing are drawn red.
class MissingRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Missing rows get a red text colour, plus a pale red for selected rows so they stay readable
    // on the highlight.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(AudioListModel::MissingRole).toBool()) {
            option->palette.setColor(QPalette::Text, Qt::red);
            option->palette.setColor(QPalette::HighlightedText, QColor(255, 200, 200));
        }
    }
};
} // namespace

BrowserWindow::BrowserWindow(Station& station, audio::AudioSystem* audio, const Actor& actor, QWidget* parent)
    : QWidget(parent), m_station(station), m_audio(audio), m_model(station.Biblio), m_text(station.texts()),
      m_actor(actor)
{
    setObjectName(windowname::frmMp3Browser);
    setWindowTitle(m_text(TextId::BrowserCaption));
    // Music lists use the three-column header set and other genres the two-column one; showTab
    // sizes its columns by the same count.
    m_model.setHeaders({m_text(TextId::Artist), m_text(TextId::Title), m_text(TextId::Length)},
                       {m_text(TextId::Name), m_text(TextId::Length)});
    auto* grid = new QGridLayout(this);

    auto* lbTit = new QLabel(m_text(TextId::BrowserCaption), this);
    lbTit->setObjectName(QStringLiteral("lbTit"));
    QFont f = lbTit->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    lbTit->setFont(f);
    grid->addWidget(lbTit, 0, 0, 1, 2);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(new QLabel(m_text(TextId::Server), this));
    m_cboServers = new QComboBox(this);
    m_cboServers->setObjectName(QStringLiteral("cboServers"));
    serverRow->addWidget(m_cboServers, 1);
    grid->addLayout(serverRow, 0, 2);

    m_xTabs = new QTabBar(this);
    m_xTabs->setObjectName(QStringLiteral("xTabs"));
    m_xTabs->setExpanding(false);
    m_xTabs->setUsesScrollButtons(true);
    grid->addWidget(m_xTabs, 1, 0, 1, 3);

    m_lstMp3s = new QTreeView(this);
    m_lstMp3s->setObjectName(QStringLiteral("lstMp3s"));
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(&m_model);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_sorted->setSortLocaleAware(true);
    m_lstMp3s->setModel(m_sorted);
    m_lstMp3s->setSortingEnabled(true);
    m_lstMp3s->sortByColumn(-1, Qt::AscendingOrder); // the genre's own order until a header is clicked
    m_lstMp3s->setRootIsDecorated(false);
    m_lstMp3s->setUniformRowHeights(true);
    m_lstMp3s->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstMp3s->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lstMp3s->setDragEnabled(true);
    m_lstMp3s->setDragDropMode(QAbstractItemView::DragOnly);
    m_lstMp3s->setItemDelegate(new MissingRowDelegate(m_lstMp3s));
    grid->addWidget(m_lstMp3s, 2, 0, 1, 3);

    m_lbError = new QLabel(m_text(TextId::MissingAudiosInRed), this);
    m_lbError->setObjectName(QStringLiteral("lbError"));
    m_lbError->setWordWrap(true);
    m_lbError->hide();
    grid->addWidget(m_lbError, 3, 0, 1, 3);
    m_lbSearch = new QLabel(this);
    m_lbSearch->setObjectName(QStringLiteral("lbBuscar"));
    m_lbPlaying = new QLabel(this);
    m_lbPlaying->setObjectName(QStringLiteral("lbPreescucha"));
    auto* status = new QHBoxLayout;
    status->addWidget(m_lbPlaying, 1);
    status->addWidget(m_lbSearch);
    grid->addLayout(status, 5, 0, 1, 3);
    m_playingTimer = new QTimer(this);
    // While a pre-listen plays, the label is refreshed every 250 ms; showPlaying stops the timer
    // once playback is over.
    m_playingTimer->setInterval(250);
    connect(m_playingTimer, &QTimer::timeout, this, &BrowserWindow::showPlaying);

    auto* bottom = new QHBoxLayout;
    auto* btPlay = new QToolButton(this);
    btPlay->setObjectName(QStringLiteral("BtPlay"));
    btPlay->setText(QStringLiteral("▶"));
    btPlay->setToolTip(m_text(TextId::PlaySong));
    auto* btStop = new QToolButton(this);
    btStop->setObjectName(QStringLiteral("BtStop"));
    btStop->setText(QStringLiteral("■"));
    btStop->setToolTip(m_text(TextId::StopSong));
    // Without an AudioSystem the play and stop buttons stay disabled, and play also returns early.
    btPlay->setEnabled(m_audio != nullptr);
    btStop->setEnabled(m_audio != nullptr);
    m_txtBuscar = new QLineEdit(this);
    m_txtBuscar->setObjectName(QStringLiteral("txtBuscar"));
    auto* btBusca = new QPushButton(m_text(TextId::Search), this);
    btBusca->setObjectName(QStringLiteral("BtBusca"));
    m_btEdit = new ClickLabel(m_text(TextId::EditSong), this);
    m_btEdit->setObjectName(QStringLiteral("BtEdit"));
    auto* btEdit = m_btEdit;
    m_btX = new ClickLabel(m_text(TextId::RemoveSong), this);
    m_btX->setObjectName(QStringLiteral("BtX"));
    m_btX->setEnabled(false);
    m_btX->setVisible(m_actor.may(Permission::Importer)); // removing needs the library permission
    auto* btOut = new ClickLabel(m_text(TextId::Exit), this);
    btOut->setObjectName(QStringLiteral("BtOut"));
    for (ClickLabel* l : {btEdit, m_btX, btOut})
        l->setCursor(Qt::PointingHandCursor);
    bottom->addWidget(btPlay);
    bottom->addWidget(btStop);
    bottom->addSpacing(12);
    bottom->addWidget(m_txtBuscar, 1);
    bottom->addWidget(btBusca);
    bottom->addSpacing(12);
    bottom->addWidget(btEdit);
    bottom->addWidget(m_btX);
    bottom->addWidget(btOut);
    grid->addLayout(bottom, 4, 0, 1, 3);
    grid->setColumnStretch(2, 1);

    // These connections are made before the combo is filled, so choosing the main server below
    // already runs chooseServer.
    connect(m_cboServers, &QComboBox::currentIndexChanged, this, &BrowserWindow::chooseServer);
    connect(m_xTabs, &QTabBar::currentChanged, this, &BrowserWindow::showTab);
    connect(&m_model, &AudioListModel::missingFound, m_lbError, &QWidget::show);
    // Removing is enabled only by clicking a row of a non-empty list; chooseServer and showTab
    // turn it off again.
    connect(m_lstMp3s, &QTreeView::clicked, this, [this] { m_btX->setEnabled(m_model.rowCount() > 0); });
    connect(m_lstMp3s, &QTreeView::doubleClicked, this, [this] { openSheet(); });
    connect(btBusca, &QPushButton::clicked, this, [this] { search(m_txtBuscar->text()); });
    connect(m_txtBuscar, &QLineEdit::returnPressed, this, [this] { search(m_txtBuscar->text()); });
    connect(btPlay, &QToolButton::clicked, this, &BrowserWindow::play);
    connect(btStop, &QToolButton::clicked, this, &BrowserWindow::stop);
    connect(m_btX, &ClickLabel::released, this, &BrowserWindow::askRemove);
    connect(btEdit, &ClickLabel::released, this, [this] { openSheet(); });
    // Editing the search text clears the last not-found message.
    connect(m_txtBuscar, &QLineEdit::textChanged, m_lbSearch, &QLabel::clear);
    connect(btOut, &ClickLabel::released, this, [this] { closeWorkingWindow(this); });

    // The importer adds to the library or puts a new one in place after a save: the list follows.
    auto* follow = new QTimer(this);
    follow->setInterval(1000);
    connect(follow, &QTimer::timeout, this, &BrowserWindow::followLibrary);
    follow->start();

    for (int i = 1; i <= station.servers.ServerCount; ++i)
        m_cboServers->addItem(station.servers.at(i).Name.trimmed());
    // The combo is 0-based while station.servers is 1-based. Setting -1 first means that choosing
    // the main server always changes the index, even when it is the first entry, so chooseServer
    // runs. With no match the combo stays unselected.
    m_cboServers->setCurrentIndex(-1);
    for (int i = 1; i <= station.servers.ServerCount; ++i)
        if (station.servers.at(i).Code.trimmed() == station.settings.MainServerCode.trimmed()) {
            m_cboServers->setCurrentIndex(i - 1);
            break;
        }
    resize(700, 460);
}

int BrowserWindow::currentRow() const
{
    const QModelIndex current = m_lstMp3s->currentIndex();
    // Returns a row of the model, not of the sorted view, or -1 when nothing is current.
    return current.isValid() ? m_sorted->mapToSource(current).row() : -1;
}

void BrowserWindow::selectRow(int row)
{
    // Takes a model row and maps it into the view's order before scrolling to it and selecting it.
    const QModelIndex i = m_sorted->mapFromSource(m_model.index(row, 0));
    m_lstMp3s->scrollTo(i);
    m_lstMp3s->setCurrentIndex(i);
}

void BrowserWindow::sortBy(int column, Qt::SortOrder order)
{
    m_lstMp3s->sortByColumn(column, order);
}

BrowserWindow::~BrowserWindow()
{
    if (m_sheet) {
        // The sheet goes with this window's children: nothing here is left to tell.
        disconnect(m_sheet, &QObject::destroyed, this, &BrowserWindow::sheetClosed);
        m_sheet->close();
    }
    // Stops any pre-listen so that nothing keeps playing after the window goes.
    if (m_graph)
        m_graph->Stop();
}

void BrowserWindow::chooseServer(int index)
{
    // The -1 the combo reports when it is cleared, and any out-of-range index, are ignored.
    if (index < 0 || index >= m_station.servers.ServerCount)
        return;
    const ServerRecord& r = m_station.servers.at(index + 1);
    m_serverCode = r.Code;
    m_serverPath = r.Path;
    // The catalogue starts empty, so nothing of the previous server's genres is kept.
    m_catalogue = clGeneros();
    m_catalogue.CargarGeneros(m_station.folder().catalogueFile(r.Code));
    m_model.clear();
    // The blocker keeps tab removal and insertion from calling showTab on a half-built bar;
    // showTab(0) is called explicitly afterwards.
    const QSignalBlocker block(m_xTabs);
    while (m_xTabs->count() > 0)
        m_xTabs->removeTab(0);
    for (const clEstrucGenero& g : m_catalogue) {
        const int tab = m_xTabs->addTab(g.sNombre.trimmed());
        m_xTabs->setTabData(tab, g.CodGenero);
    }
    m_xTabs->setCurrentIndex(-1);
    m_btX->setEnabled(false);
    if (m_xTabs->count() > 0) {
        m_xTabs->setCurrentIndex(0);
        showTab(0);
    }
}

void BrowserWindow::showTab(int index)
{
    // Tabs are 0-based while catalogue items are 1-based. A missing genre, or one without a type,
    // empties the list.
    const clEstrucGenero* g = index >= 0 ? m_catalogue.Item(index + 1) : nullptr;
    const auto type = g ? g->type() : std::nullopt;
    if (!type) {
        m_model.clear();
        return;
    }
    // The library and revision shown are recorded so that followLibrary reloads only when one of
    // them changes.
    m_libraryShown = m_station.Biblio.get();
    m_revisionShown = m_station.Biblio ? m_station.Biblio->revision() : 0;
    m_model.show(m_serverCode, m_serverPath, g->CodGenero, *type);
    // The texts share the list's width; the length keeps the width of eight letters D.
    const int d = m_lstMp3s->fontMetrics().horizontalAdvance(QStringLiteral("DDDDDDDD"));
    QHeaderView* header = m_lstMp3s->header();
    header->setStretchLastSection(false);
    // Music shows two text columns (artist, title) and other genres one. The length column follows
    // them at a fixed width.
    const int texts = *type == GenreType::Music ? 2 : 1;
    for (int c = 0; c < texts; ++c)
        header->setSectionResizeMode(c, QHeaderView::Stretch);
    header->setSectionResizeMode(texts, QHeaderView::Fixed);
    header->resizeSection(texts, d);
    m_btX->setEnabled(false);
}

std::optional<GenreType> BrowserWindow::shownType() const
{
    return m_model.type();
}

void BrowserWindow::followLibrary()
{
    const quint64 revision = m_station.Biblio ? m_station.Biblio->revision() : 0;
    // Nothing is reloaded when neither the library nor its revision changed, or when no genre is
    // shown.
    if ((m_station.Biblio.get() == m_libraryShown && revision == m_revisionShown) || !m_model.type())
        return;
    m_libraryShown = m_station.Biblio.get();
    m_revisionShown = revision;
    m_model.reload();
}

bool BrowserWindow::search(const QString& text)
{
    const QString wanted = text.trimmed();
    m_lbSearch->clear();
    if (wanted.isEmpty() || !shownType())
        return false;
    // From the row after the selected one, in the order the list shows, round to the top.
    const int rows = m_sorted->rowCount();
    const QModelIndex current = m_lstMp3s->currentIndex();
    // The search starts at the view row after the current one and wraps round. With 5 rows and
    // current view row 3, it visits 4, 0, 1, 2, 3, so the current row is tested last.
    const int start = current.isValid() ? current.row() + 1 : 0;
    for (int k = 0; k < rows; ++k) {
        const int viewRow = (start + k) % rows;
        // matches works on model rows, so each view row is mapped back first.
        const int row = m_sorted->mapToSource(m_sorted->index(viewRow, 0)).row();
        if (m_model.matches(row, wanted)) {
            selectRow(row);
            return true;
        }
    }
    // The not-found message names the trimmed text.
    m_lbSearch->setText(m_text(OwnText::NotFound).arg(wanted));
    return false;
}

void BrowserWindow::play()
{
    const int row = currentRow();
    if (!m_audio || row < 0)
        return;
    const QString path = m_model.pathAt(row);
    if (!FileExists(path))
        return;         // a missing file is shown red and does not play
    if (!m_cueOutput) { // what the air's output plays is on air
        showMessage(this, m_text, QStringLiteral("Error"), m_text(OwnText::NoCueDevice),
                    QMessageBox::Critical);
        return;
    }
    m_graph.reset(); // the previous pre-listen ends
    m_graph = std::make_unique<audio::MediaGraph>(*m_audio, *m_cueOutput);
    if (m_graph->RenderFile(path)) {
        m_graph->Run();
        QString what = m_model.index(row, 0).data().toString();
        // More than two columns means music, so the label reads "artist - title"; otherwise it
        // shows the name alone.
        if (m_model.columnCount() > 2)
            what += QStringLiteral(" - ") + m_model.index(row, 1).data().toString();
        m_playingText = QStringLiteral("▶ ") + m_text(OwnText::PreListening).arg(what);
        showPlaying();
        m_playingTimer->start();
    }
}

void BrowserWindow::showPlaying()
{
    // The text shows only while a graph exists and has not finished; otherwise the label is
    // cleared and the timer stops.
    const bool playing = m_graph && !m_graph->finished();
    m_lbPlaying->setText(playing ? m_playingText : QString());
    if (!playing)
        m_playingTimer->stop();
}

void BrowserWindow::stop()
{
    if (m_graph)
        m_graph->StopWhenReady();
    // The graph is dropped after its stop request, and showPlaying then clears the label.
    m_graph.reset();
    showPlaying();
}

void BrowserWindow::askRemove()
{
    const int row = currentRow();
    // Needs both a selected row and a shown tab.
    if (row < 0 || m_xTabs->currentIndex() < 0)
        return;
    // Permission is checked again here, even though the button is hidden from those without it.
    if (!m_actor.may(Permission::Importer)) {
        showMessage(this, m_text, windowTitle(), m_text(OwnText::NotAllowed), QMessageBox::Warning);
        return;
    }
    const std::optional<AudioRef> ref = m_model.refAt(row);
    if (!ref)
        return;
    const QString text = m_text(TextId::AskRemoveIt) + QLatin1Char('\n') +
                         m_model.index(row, 0).data().toString() + QStringLiteral(" - ") +
                         m_model.index(row, 1).data().toString();
    // The audio is copied into the callback because the answer may arrive after the list has
    // changed.
    const AudioRef wanted = *ref;
    askYesNo(this, m_text, windowTitle(), text, [this, wanted](bool yes) {
        // The answer is dropped if the list has moved to another server or genre in the meantime.
        if (!yes || m_model.server() != wanted.server || m_model.genre() != wanted.genre)
            return;
        // The row is found again by its audio: the list may have changed while the question stood.
        const int row = m_model.rowOf(wanted.id);
        if (row >= 0)
            removeRow(row);
    });
}

bool BrowserWindow::removeRow(int row)
{
    const std::optional<AudioRef> ref = m_model.refAt(row);
    const auto type = m_model.type();
    if (!ref || !type)
        return false;
    // Each removal opens its own connection. A failure to open shows the reason and leaves the
    // list as it was.
    LibraryDb db(m_station.folder(), m_station.config());
    OpenFailure failure;
    if (!db.open(failure)) {
        showMessage(this, m_text, windowTitle(),
                    libraryText(m_text, LibraryText::AudioNotRemoved).arg(m_text(failure)),
                    QMessageBox::Warning);
        return false;
    }
    QString error, auditError;
    bool notAllowed = false;
    // The description passed to removeAudio is "artist - title (path)" for music and "name (path)"
    // otherwise.
    QString described = m_model.index(row, 0).data().toString();
    if (m_model.columnCount() > 2)
        described += QStringLiteral(" - ") + m_model.index(row, 1).data().toString();
    described += QStringLiteral(" (") + m_model.pathAt(row) + QLatin1Char(')');
    // notAllowed tells a refused removal apart from other failures, so each gets its own message.
    if (!removeAudio(db, *ref, *type, described,
                     m_actor.libraryEditor(m_station.folder(), m_station.clock().now()), &notAllowed, &error,
                     &auditError)) {
        showMessage(this, m_text, windowTitle(),
                    notAllowed ? m_text(OwnText::NotAllowed)
                               : libraryText(m_text, LibraryText::AudioNotRemoved).arg(error),
                    QMessageBox::Warning);
        return false;
    }
    // The row leaves the model only after the removal succeeds. A failed audit write is still a
    // removal; it is only reported.
    m_model.removeAudioAt(row);
    m_btX->setEnabled(m_model.rowCount() > 0);
    if (!auditError.isEmpty())
        showMessage(this, m_text, windowTitle(),
                    m_text(OwnText::AuditNotWritten) + QLatin1Char('\n') + auditError, QMessageBox::Warning);
    return true;
}

QWidget* BrowserWindow::openSheet()
{
    const int row = currentRow();
    // Only music rows open a sheet, and never while one is already open.
    if (row < 0 || shownType() != GenreType::Music || m_sheet)
        return nullptr;
    const std::optional<AudioRef> ref = m_model.refAt(row);
    if (!ref)
        return nullptr;
    QWidget* sheet = openPropertySheet(m_station, *ref, m_actor, this);
    if (!sheet)
        return nullptr;
    m_sheet = sheet;
    // The list stays disabled while the sheet is open, so the current row remains the audio being
    // edited until sheetClosed re-enables it.
    m_lstMp3s->setEnabled(false);
    connect(sheet, &QObject::destroyed, this, &BrowserWindow::sheetClosed);
    return sheet;
}

void BrowserWindow::sheetClosed()
{
    m_lstMp3s->setEnabled(true);
    const int row = currentRow();
    // The current row is refreshed from the model, since the sheet may have changed its audio.
    if (row >= 0)
        m_model.rowChanged(row);
}

} // namespace kelvaro::ui
