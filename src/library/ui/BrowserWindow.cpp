#include "BrowserWindow.h"

#include "LibraryTexts.h"
#include "PropertySheetWindow.h"

#include "controls/ui/ClickLabel.h"
#include "controls/ui/Messages.h"
#include "audio/MediaGraph.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "base/Helpers.h"
#include "storage/LibraryDb.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

BrowserWindow::BrowserWindow(Station& station, audio::AudioSystem* audio, QWidget* parent)
    : QWidget(parent), m_station(station), m_audio(audio), m_model(station.Biblio), m_text(station.texts())
{
    setObjectName(windowname::frmMp3Browser);
    setWindowTitle(m_text(TextId::BrowserCaption));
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
    m_lstMp3s->setModel(&m_model);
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

    auto* bottom = new QHBoxLayout;
    auto* btPlay = new QToolButton(this);
    btPlay->setObjectName(QStringLiteral("BtPlay"));
    btPlay->setText(QStringLiteral("▶"));
    btPlay->setToolTip(m_text(TextId::PlaySong));
    auto* btStop = new QToolButton(this);
    btStop->setObjectName(QStringLiteral("BtStop"));
    btStop->setText(QStringLiteral("■"));
    btStop->setToolTip(m_text(TextId::StopSong));
    btPlay->setEnabled(m_audio != nullptr);
    btStop->setEnabled(m_audio != nullptr);
    m_txtBuscar = new QLineEdit(this);
    m_txtBuscar->setObjectName(QStringLiteral("txtBuscar"));
    auto* btBusca = new QPushButton(m_text(TextId::Search), this);
    btBusca->setObjectName(QStringLiteral("BtBusca"));
    auto* btEdit = new ClickLabel(m_text(TextId::EditSong), this);
    btEdit->setObjectName(QStringLiteral("BtEdit"));
    m_btX = new ClickLabel(m_text(TextId::RemoveSong), this);
    m_btX->setObjectName(QStringLiteral("BtX"));
    m_btX->setEnabled(false);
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

    connect(m_cboServers, &QComboBox::currentIndexChanged, this, &BrowserWindow::chooseServer);
    connect(m_xTabs, &QTabBar::currentChanged, this, &BrowserWindow::showTab);
    connect(&m_model, &AudioListModel::missingFound, m_lbError, &QWidget::show);
    connect(m_lstMp3s, &QTreeView::clicked, this, [this] { m_btX->setEnabled(m_model.rowCount() > 0); });
    connect(m_lstMp3s, &QTreeView::doubleClicked, this, [this] { openSheet(); });
    connect(btBusca, &QPushButton::clicked, this, [this] { search(m_txtBuscar->text()); });
    connect(m_txtBuscar, &QLineEdit::returnPressed, this, [this] { search(m_txtBuscar->text()); });
    connect(btPlay, &QToolButton::clicked, this, &BrowserWindow::play);
    connect(btStop, &QToolButton::clicked, this, &BrowserWindow::stop);
    connect(m_btX, &ClickLabel::released, this, &BrowserWindow::askRemove);
    connect(btOut, &ClickLabel::released, this, [this] { closeWorkingWindow(this); });

    // The importer adds to the library or puts a new one in place after a save: the list follows.
    auto* follow = new QTimer(this);
    follow->setInterval(1000);
    connect(follow, &QTimer::timeout, this, &BrowserWindow::followLibrary);
    follow->start();

    for (int i = 1; i <= station.servers.ServerCount; ++i)
        m_cboServers->addItem(station.servers.at(i).Name.trimmed());
    m_cboServers->setCurrentIndex(-1);
    for (int i = 1; i <= station.servers.ServerCount; ++i)
        if (station.servers.at(i).Code.trimmed() == station.settings.MainServerCode.trimmed()) {
            m_cboServers->setCurrentIndex(i - 1);
            break;
        }
    resize(700, 460);
}

BrowserWindow::~BrowserWindow()
{
    if (m_sheet)
        m_sheet->close();
    if (m_graph)
        m_graph->Stop();
}

void BrowserWindow::chooseServer(int index)
{
    if (index < 0 || index >= m_station.servers.ServerCount)
        return;
    const ServerRecord& r = m_station.servers.at(index + 1);
    m_serverCode = r.Code;
    m_serverPath = r.Path;
    m_catalogue = clGeneros();
    m_catalogue.CargarGeneros(m_station.folder().catalogueFile(r.Code));
    m_model.clear();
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
    const clEstrucGenero* g = index >= 0 ? m_catalogue.Item(index + 1) : nullptr;
    const auto type = g ? g->type() : std::nullopt;
    if (!type) {
        m_model.clear();
        return;
    }
    m_libraryShown = m_station.Biblio.get();
    m_revisionShown = m_station.Biblio ? m_station.Biblio->revision() : 0;
    m_model.show(m_serverCode, m_serverPath, g->CodGenero, *type);
    // The texts share the list's width; the length keeps the width of eight letters D.
    const int d = m_lstMp3s->fontMetrics().horizontalAdvance(QStringLiteral("DDDDDDDD"));
    QHeaderView* header = m_lstMp3s->header();
    header->setStretchLastSection(false);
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
    if ((m_station.Biblio.get() == m_libraryShown && revision == m_revisionShown) || !m_model.type())
        return;
    m_libraryShown = m_station.Biblio.get();
    m_revisionShown = revision;
    m_model.reload();
}

bool BrowserWindow::search(const QString& text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty() || shownType() != GenreType::Music)
        return false;
    const int row = m_model.find(wanted);
    if (row < 0)
        return false;
    const QModelIndex i = m_model.index(row, 0);
    m_lstMp3s->scrollTo(i);
    m_lstMp3s->setCurrentIndex(i);
    return true;
}

void BrowserWindow::play()
{
    const QModelIndex current = m_lstMp3s->currentIndex();
    if (!m_audio || !current.isValid())
        return;
    const QString path = m_model.pathAt(current.row());
    if (!FileExists(path))
        return;      // a missing file is shown red and does not play
    m_graph.reset(); // the previous pre-listen ends
    m_graph = std::make_unique<audio::MediaGraph>(*m_audio);
    if (m_graph->RenderFile(path))
        m_graph->Run();
}

void BrowserWindow::stop()
{
    if (m_graph)
        m_graph->StopWhenReady();
}

void BrowserWindow::askRemove()
{
    const QModelIndex current = m_lstMp3s->currentIndex();
    if (!current.isValid() || m_xTabs->currentIndex() < 0)
        return;
    const std::optional<AudioRef> ref = m_model.refAt(current.row());
    if (!ref)
        return;
    const QString text = m_text(TextId::AskRemoveIt) + QLatin1Char('\n') +
                         m_model.index(current.row(), 0).data().toString() + QStringLiteral(" - ") +
                         m_model.index(current.row(), 1).data().toString();
    const AudioRef wanted = *ref;
    askYesNo(this, m_text, windowTitle(), text, [this, wanted](bool yes) {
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
    LibraryDb db(m_station.folder(), m_station.config());
    OpenFailure failure;
    if (!db.open(failure)) {
        showMessage(this, m_text, windowTitle(),
                    libraryText(m_text, LibraryText::AudioNotRemoved).arg(m_text(failure)),
                    QMessageBox::Warning);
        return false;
    }
    QString error;
    if (!db.deleteAudioById(*type, ref->id, &error)) {
        showMessage(this, m_text, windowTitle(), libraryText(m_text, LibraryText::AudioNotRemoved).arg(error),
                    QMessageBox::Warning);
        return false;
    }
    m_model.removeAudioAt(row);
    m_btX->setEnabled(m_model.rowCount() > 0);
    return true;
}

QWidget* BrowserWindow::openSheet()
{
    const QModelIndex current = m_lstMp3s->currentIndex();
    if (!current.isValid() || shownType() != GenreType::Music || m_sheet)
        return nullptr;
    const std::optional<AudioRef> ref = m_model.refAt(current.row());
    if (!ref)
        return nullptr;
    QWidget* sheet = openPropertySheet(m_station, *ref, this);
    if (!sheet)
        return nullptr;
    m_sheet = sheet;
    m_lstMp3s->setEnabled(false);
    connect(sheet, &QObject::destroyed, this, &BrowserWindow::sheetClosed);
    return sheet;
}

void BrowserWindow::sheetClosed()
{
    m_lstMp3s->setEnabled(true);
    const QModelIndex current = m_lstMp3s->currentIndex();
    if (current.isValid())
        m_model.rowChanged(current.row());
}

} // namespace kelvaro::ui
