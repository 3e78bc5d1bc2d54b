/*
 * Builds the property sheet dialog for one library audio, and the albums page that a cover search
 * opens. openPropertySheet loads the AudioSheet and an optional LibraryDb and hands both to
 * PropertySheetWindow, which fills its widgets from the sheet. The edit button switches the upper
 * group between read-only and editable, and leaving edit mode marks the window as changed. Cover
 * searches run through the window's own CoverSearch: its state and progress signals update the
 * wait label, its finished signal records a saved cover, and when albums were found the wait label
 * opens AlbumBrowser, whose picked signal hands the album number back to the search. Closing goes
 * through done, which asks about unsaved typed edits, and then finishClosing, which saves through
 * the sheet and aborts the search before the dialog really closes.
 */
#include "PropertySheetWindow.h"

#include "base/Logging.h"

#include "LibraryTexts.h"

#include "base/Helpers.h"
#include "controls/ui/ClickLabel.h"
#include "controls/ui/DialogFrame.h"
#include "controls/ui/Messages.h"
#include "controls/ui/Style.h"
#include "station/Station.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

namespace kelvaro::ui {

namespace {
// Side in pixels of the square cover label; pictures are scaled to 4 pixels less (146) so they fit
// inside it.
constexpr int kCoverSize = 150;

// A label that reads as a link, whatever stylesheet its pressed look sets.
void looksLikeLink(QLabel* label, bool link)
{
    // Underline and text colour are set on the font and palette directly. When link is false the
    // colour is taken back from the parent widget's palette, so the label must already have a
    // parent.
    QFont f = label->font();
    f.setUnderline(link);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, link ? QColor(0x6c, 0xb4, 0xff)
                                          : label->parentWidget()->palette().color(QPalette::WindowText));
    label->setPalette(p);
}
} // namespace

QWidget* openPropertySheet(Station& station, const AudioRef& ref, const Actor& actor, QWidget* opener)
{
    // A database is tried up front so the sheet can offer the play-over list; if it fails to open,
    // the pointer is reset to null and the sheet opens without it.
    auto db = std::make_unique<LibraryDb>(station.folder(), station.config());
    OpenFailure failure;
    if (!db->open(failure))
        db.reset(); // no play-over list; saving tries again and says why it cannot
    std::optional<AudioSheet> sheet;
    // Without station.Biblio no sheet is built, so the same "audio gone" warning appears as when
    // AudioSheet::open finds nothing.
    if (station.Biblio)
        sheet = AudioSheet::open(*station.Biblio, station.folder(), ref, db.get(),
                                 station.settings.PlayOverGenre);
    if (!sheet) {
        showMessage(opener, station.texts(), station.texts()(TextId::PropertySheet),
                    libraryText(station.texts(), LibraryText::AudioGone), QMessageBox::Warning);
        return nullptr;
    }
    // The window takes ownership of the sheet and the database and deletes itself when closed
    // (WA_DeleteOnClose), so the returned pointer is only usable while it is open.
    auto* w = new PropertySheetWindow(station, std::move(*sheet), std::move(db), actor, opener);
    w->show();
    return w;
}

namespace {
// The sheet's facts as the library words them (its own Spanish words), in the window's language.
QString shownInLanguage(QString text, const Texts& texts)
{
    // Only English needs rewriting; any other language returns the library's text unchanged. The
    // replacements are plain substring swaps in table order, e.g. "Duracion: 185 seg. " becomes
    // "Length: 185 s ".
    if (!texts.english())
        return text;
    static const std::pair<const char*, const char*> words[] = {{"Categoria Musical: ", "Music genre: "},
                                                                {"Duracion: ", "Length: "},
                                                                {" seg. ", " s "},
                                                                {"Frecuencia: ", "Frequency: "}};
    for (const auto& [es, en] : words)
        text.replace(QLatin1String(es), QLatin1String(en));
    return text;
}
} // namespace

// frmBrow ---------------------------------------------------------------------------------------

AlbumBrowser::AlbumBrowser(CoverSearch& search, Texts texts, QWidget* parent)
    : QTextBrowser(parent), m_search(search), m_text(texts)
{
    setObjectName(QStringLiteral("Web"));
    // The browser does not navigate by itself; every click arrives at anchorClicked and is handled
    // below.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only javascript:N links count. The path must parse as a whole number within 1…m_count,
        // so a stale or hand-made link such as javascript:0 or javascript:abc emits nothing.
        if (url.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) != 0)
            return;
        bool whole = false;
        const int n = url.path().toInt(&whole);
        if (whole && n >= 1 && n <= m_count)
            Q_EMIT picked(n);
    });
    // Each delivered thumbnail is stored under its URL, scaled to fit 120×120. Empty or
    // undecodable bytes store a null image, so loadResource answers that URL with nothing instead
    // of requesting it again.
    connect(&m_search, &CoverSearch::thumbnail, this, [this](const QUrl& url, const QByteArray& bytes) {
        QImage image;
        if (!bytes.isEmpty() && image.loadFromData(bytes))
            m_images.insert(url, image.scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        else
            m_images.insert(url, QImage());
        // setHtml rebuilds the document, which calls loadResource again for every image and now
        // finds the cached one.
        setHtml(m_html); // laid out again with the picture
    });
}

// Static, so the page can be built without a browser. Albums are numbered from 1, and the number
// is both the link target and the element id. arg fills %1…%5 in numeric order: %1 the thumbnail
// URL, %2 artist, %3 title, %4 and %5 the two captions, all HTML-escaped.
QString AlbumBrowser::page(const QList<FoundAlbum>& albums, const Texts& texts)
{
    QString html = QStringLiteral("<html><body bgcolor=silver style='color: black'>"
                                  "<h1 align=center style='color: black'>%1</h1><br>")
                       .arg(texts(OwnText::AlbumsCaption).toHtmlEscaped());
    for (int i = 1; i <= albums.size(); ++i) {
        const FoundAlbum& a = albums[i - 1];
        html += QStringLiteral("<a href='javascript:%1' id='album_%1'>%2</a><br>")
                    .arg(QString::number(i), texts(OwnText::SetCover).toHtmlEscaped());
        html +=
            QStringLiteral("<table cellspacing=0 cellpadding=2 border=0><tr valign=top><td>"
                           "<img width=120 height=120 src=\"%1\"></td><td>"
                           "<table cellspacing=0 cellpadding=0 border=0 style='font-size: 12px'>"
                           "<tr valign=top><td style='font-weight: bold; color: black'>%4&nbsp;</td>"
                           "<td style='color: dimgray'>%2</td></tr>"
                           "<tr valign=top><td style='font-weight: bold; color: black'>%5&nbsp;</td>"
                           "<td style='color: dimgray'>%3</td></tr></table></td></tr></table><hr>")
                .arg(a.thumbnailUrl.toHtmlEscaped(), a.artist.toHtmlEscaped(), a.title.toHtmlEscaped(),
                     texts(OwnText::AlbumArtist).toHtmlEscaped(), texts(OwnText::AlbumTitle).toHtmlEscaped());
    }
    return html + QStringLiteral("</body></html>");
}

void AlbumBrowser::setAlbums(const QList<FoundAlbum>& albums)
{
    // m_count bounds the numbers the link handler accepts, so it is set from the same list before
    // the page is shown.
    m_count = int(albums.size());
    m_html = page(albums, m_text);
    setHtml(m_html);
}

// Called by the document for each img tag. Non-image resources and images not yet fetched return
// an empty QVariant, which leaves the picture blank until the thumbnail slot lays the page out
// again.
QVariant AlbumBrowser::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return {};
    const auto found = m_images.constFind(name);
    if (found != m_images.constEnd())
        return found->isNull() ? QVariant() : QVariant(*found);
    // Every re-layout asks for the same images again; m_asked keeps each URL to one fetch request,
    // and an answered URL is found in m_images above.
    if (!m_asked.contains(name)) {
        m_asked.insert(name);
        m_search.fetchThumbnail(name); // never read from disk or run: only fetched over http(s)
    }
    return {};
}

// frmPropMusik ----------------------------------------------------------------------------------

PropertySheetWindow::PropertySheetWindow(Station& station, AudioSheet sheet, std::unique_ptr<LibraryDb> db,
                                         const Actor& actor, QWidget* parent)
    : QDialog(parent), m_station(station), m_sheet(std::move(sheet)), m_db(std::move(db)),
      m_search(CoverService::fromConfig(station.config())), m_text(station.texts()), m_actor(actor)
{
    setObjectName(QStringLiteral("frmPropMusik"));
    // The window deletes itself when closed; the caller of openPropertySheet does not delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_text(TextId::PropertySheet));
    auto* grid = new QGridLayout(this);

    // Every editable field lives in m_upper, so setEditing locks and unlocks them all with one
    // setEnabled call.
    m_upper = new QGroupBox(m_text(TextId::EditAudioInfo), this);
    auto* form = new QFormLayout(m_upper);
    m_txtArtista = new QLineEdit(m_sheet.artist(), m_upper);
    m_txtArtista->setObjectName(QStringLiteral("txtArtista"));
    m_txtTema = new QLineEdit(m_sheet.title(), m_upper);
    m_txtTema->setObjectName(QStringLiteral("txtTema"));
    m_txtAlbum = new QLineEdit(m_sheet.album(), m_upper);
    m_txtAlbum->setObjectName(QStringLiteral("txtAlbum"));
    auto* duracion = new QLabel(MinSec(m_sheet.seconds()), m_upper);
    duracion->setObjectName(QStringLiteral("Duracion"));
    m_udIntro = new QSpinBox(m_upper);
    m_udIntro->setObjectName(QStringLiteral("UDIntro"));
    m_udOutro = new QSpinBox(m_upper);
    m_udOutro->setObjectName(QStringLiteral("UDOutro"));
    for (QSpinBox* s : {m_udIntro, m_udOutro})
        s->setRange(0, qMax(0, m_sheet.seconds()));
    // A stored value outside 0 … length stays as it is until the operator changes it.
    m_udIntro->setRange(0, qMax(m_sheet.seconds(), m_sheet.intro()));
    m_udOutro->setRange(0, qMax(m_sheet.seconds(), m_sheet.outro()));
    // Values are set only after the ranges, otherwise setValue would clamp them to the earlier
    // maximum. With a length of 180 and a stored outro of 200 the range is 0…200, so 200 is kept.
    m_udIntro->setValue(m_sheet.intro());
    m_udOutro->setValue(m_sheet.outro());
    m_cboPisadores = new QComboBox(m_upper);
    m_cboPisadores->setObjectName(QStringLiteral("cboPisadores"));
    // Each item carries the play-over's file as its data; edits() reads that data, not the shown
    // name.
    for (const PlayOverEntry& p : m_sheet.playOvers())
        m_cboPisadores->addItem(p.name, p.file);
    // playOverIndex() is used as an index into this list, so the combo is filled in playOvers()
    // order first.
    if (m_sheet.playOverIndex() >= 0) {
        m_cboPisadores->setCurrentIndex(m_sheet.playOverIndex());
    } else if (!m_sheet.storedPlayOver().isEmpty()) {
        // A stored play-over the list does not hold stays until another is picked.
        m_cboPisadores->insertItem(0, m_sheet.storedPlayOver(), m_sheet.storedPlayOver());
        m_cboPisadores->setCurrentIndex(0);
    } else {
        m_cboPisadores->setCurrentIndex(-1);
    }
    // Records the starting selection. edits() reports a play-over only when the current index
    // differs from it, so an untouched combo never rewrites the stored value.
    m_playOverShown = m_cboPisadores->currentIndex();
    form->addRow(m_text(TextId::Artist).trimmed(), m_txtArtista);
    form->addRow(m_text(TextId::Title).trimmed(), m_txtTema);
    form->addRow(m_text(OwnText::AlbumField), m_txtAlbum);
    form->addRow(m_text(TextId::Length).trimmed(), duracion);
    form->addRow(m_text(OwnText::IntroField), m_udIntro);
    form->addRow(m_text(OwnText::OutroField), m_udOutro);
    form->addRow(m_text(TextId::PlayOvers), m_cboPisadores);
    auto* lbCatMus = new QLabel(shownInLanguage(m_sheet.categoryText(), m_text), m_upper);
    lbCatMus->setObjectName(QStringLiteral("lbCatMus"));
    form->addRow(lbCatMus);
    grid->addWidget(m_upper, 0, 0);

    m_lower = new QGroupBox(m_text(OwnText::AudioInfo), this);
    auto* lower = new QGridLayout(m_lower);
    m_imgAudio = new QLabel(m_lower);
    m_imgAudio->setObjectName(QStringLiteral("imgAudio"));
    m_imgAudio->setFixedSize(kCoverSize, kCoverSize);
    m_imgAudio->setAlignment(Qt::AlignCenter);
    m_imgAudio->setToolTip(m_text(OwnText::CoverTip));
    lower->addWidget(m_imgAudio, 0, 0, Qt::AlignTop);
    auto* lbMpeg = new QLabel(shownInLanguage(m_sheet.mpegText(), m_text), m_lower);
    lbMpeg->setObjectName(QStringLiteral("lbMpeg"));
    lower->addWidget(lbMpeg, 0, 1, Qt::AlignTop);
    m_lbBuscaCover = new ClickLabel(m_text(TextId::SearchCovers), m_lower);
    m_lbBuscaCover->setObjectName(QStringLiteral("lbBuscaCover"));
    m_lbBuscaCover->setCursor(Qt::PointingHandCursor);
    looksLikeLink(m_lbBuscaCover, true);
    m_lbQuitaCover = new ClickLabel(m_text(OwnText::RemoveCover), m_lower);
    m_lbQuitaCover->setObjectName(QStringLiteral("lbQuitaCover"));
    m_lbQuitaCover->setCursor(Qt::PointingHandCursor);
    looksLikeLink(m_lbQuitaCover, true);
    auto* coverLinks = new QHBoxLayout;
    coverLinks->addWidget(m_lbBuscaCover);
    coverLinks->addWidget(m_lbQuitaCover);
    coverLinks->addStretch();
    lower->addLayout(coverLinks, 1, 0, 1, 2);
    m_busy = new QProgressBar(m_lower);
    m_busy->setObjectName(QStringLiteral("indicator"));
    // A range of 0…0 makes the bar an indeterminate busy indicator; it stays hidden until a search
    // starts.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setMaximumHeight(10);
    m_busy->hide();
    lower->addWidget(m_busy, 2, 0, 1, 2);
    m_lbWait = new ClickLabel(QString(), m_lower);
    m_lbWait->setObjectName(QStringLiteral("lbWait"));
    m_lbWait->setWordWrap(true);
    // The wait label starts disabled; only a search ending with albums found makes it clickable
    // and link-styled.
    m_lbWait->setEnabled(false);
    lower->addWidget(m_lbWait, 3, 0, 1, 2);
    grid->addWidget(m_lower, 0, 1);

    auto* buttons = new QHBoxLayout;
    // The same button reads EditGenre while viewing and Save while editing; setEditing swaps the
    // text.
    m_btEditar = new QPushButton(m_text(TextId::EditGenre), this);
    m_btEditar->setObjectName(QStringLiteral("btEditar"));
    auto* btCerrar = new QPushButton(m_text(TextId::Exit), this);
    btCerrar->setObjectName(QStringLiteral("btCerrar"));
    buttons->addStretch();
    buttons->addWidget(m_btEditar);
    buttons->addWidget(btCerrar);
    grid->addLayout(buttons, 1, 0, 1, 2);

    // Shows the stored cover, or an empty frame if the path is empty, missing or not a loadable
    // picture.
    showCover(m_sheet.cover());
    // Starts read-only: m_upper is disabled and the button is labelled for editing.
    setEditing(false);
    connect(m_btEditar, &QPushButton::clicked, this, &PropertySheetWindow::toggleEdit);
    // Exit rejects, and reject still passes through the overridden done, so it gets the
    // unsaved-edits question and the save.
    connect(btCerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_lbBuscaCover, &ClickLabel::released, this, &PropertySheetWindow::startCoverSearch);
    connect(m_lbQuitaCover, &ClickLabel::released, this, [this] {
        // askYesNo answers through a callback, so the cover is removed only once "yes" arrives.
        askYesNo(this, m_text, windowTitle(), m_text(OwnText::AskRemoveCover), [this](bool yes) {
            if (yes)
                removeCover();
        });
    });
    // Without the library permission the sheet only shows.
    const bool mayEdit = m_actor.may(Permission::Importer);
    m_btEditar->setVisible(mayEdit);
    m_lbBuscaCover->setVisible(mayEdit);
    // This sets the remove link from whether the sheet names a cover at all, over what showCover
    // decided; it holds until showCover runs again.
    m_lbQuitaCover->setVisible(mayEdit && !m_sheet.cover().isEmpty());
    // A click opens the album list only while the search is in AlbumsFound; in any other state it
    // does nothing.
    connect(m_lbWait, &ClickLabel::released, this, [this] {
        if (m_search.state() == CoverSearch::State::AlbumsFound)
            showAlbums();
    });
    connect(&m_search, &CoverSearch::stateChanged, this, &PropertySheetWindow::onSearchState);
    // Download progress replaces the state text with received/total; a negative total is shown as
    // 0, e.g. "…\n2048/0".
    connect(&m_search, &CoverSearch::progress, this, [this](qint64 received, qint64 total) {
        m_lbWait->setText(m_text(OwnText::CoverDownloading) +
                          QStringLiteral("\n%1/%2").arg(received).arg(qMax<qint64>(total, 0)));
    });
    connect(&m_search, &CoverSearch::finished, this, &PropertySheetWindow::onSearchEnded);
    // The frame is given the opener's top-level window, or null when there is no parent.
    DialogFrame::frame(this, parent ? parent->window() : nullptr);
}

PropertySheetWindow::~PropertySheetWindow()
{
    // Aborting here ends any pending cover requests along with the window.
    m_search.abort();
}

void PropertySheetWindow::setEditing(bool editing)
{
    // Only switches the mode; nothing is saved here.
    m_editing = editing;
    m_upper->setEnabled(editing);
    m_btEditar->setText(m_text(editing ? TextId::Save : TextId::EditGenre));
}

void PropertySheetWindow::toggleEdit()
{
    // Leaving edit mode (pressing Save) only sets m_changed. Nothing is written until the window
    // closes, in finishClosing.
    if (m_editing)
        m_changed = true;
    setEditing(!m_editing);
}

void PropertySheetWindow::showCover(const QString& path)
{
    QPixmap picture;
    // An empty path, a missing file or an unreadable picture each clear the label and set the
    // "cover" style state to false.
    if (!path.isEmpty() && FileExists(path) && picture.load(path)) {
        m_imgAudio->setPixmap(
            picture.scaled(kCoverSize - 4, kCoverSize - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        style::setState(m_imgAudio, "cover", true);
    } else {
        m_imgAudio->clear();
        style::setState(m_imgAudio, "cover", false);
    }
    // A cover shown can always be searched again (a wrong one replaced) or taken away.
    const bool mayEdit = m_actor.may(Permission::Importer);
    m_lbBuscaCover->setVisible(mayEdit);
    // Here the remove link follows whether a picture actually loaded, not just whether a path was
    // given.
    m_lbQuitaCover->setVisible(mayEdit && !picture.isNull());
}

LibraryEditor PropertySheetWindow::editor() const
{
    // Each recording gets an editor stamped with the station clock's current time.
    return m_actor.libraryEditor(m_station.folder(), m_station.clock().now());
}

void PropertySheetWindow::removeCover()
{
    QString error;
    // A database that failed to open earlier is tried again; its open error, if any, goes into the
    // warning.
    if (!m_db) {
        auto db = std::make_unique<LibraryDb>(m_station.folder(), m_station.config());
        if (db->open(&error))
            m_db = std::move(db);
    }
    // Recording an empty path is how the cover is taken away. showCover(QString()) runs only on
    // success, so a failed removal leaves the picture shown.
    if (!m_db || !m_station.Biblio ||
        !m_sheet.recordCover(QString(), m_station.folder(), *m_db, *m_station.Biblio, editor(), &error)) {
        showMessage(this, m_text, windowTitle(),
                    libraryText(m_text, LibraryText::CoverNotRecorded).arg(error), QMessageBox::Warning);
        return;
    }
    showCover(QString());
}

void PropertySheetWindow::startCoverSearch()
{
    // A click while a search is busy, or from a user without the Importer permission, is ignored.
    if (m_search.busy() || !m_actor.may(Permission::Importer))
        return;
    m_lbBuscaCover->setEnabled(false);
    m_lbWait->setEnabled(false);
    m_imgAudio->clear();
    m_busy->show();
    // Artist and album come from the fields as currently typed, not from the sheet, and also name
    // the target cover file.
    m_search.search(m_txtArtista->text(), m_txtAlbum->text(),
                    coverFileFor(m_station.folder(), m_txtArtista->text(), m_txtAlbum->text()));
}

void PropertySheetWindow::onSearchState(CoverSearch::State s)
{
    QString text;
    switch (s) {
    case CoverSearch::State::Looking:
        text = m_text(OwnText::CoverLooking);
        break;
    case CoverSearch::State::Downloading:
        text = m_text(OwnText::CoverDownloading);
        break;
    case CoverSearch::State::AlbumsFound:
        // The album count fills the text's lowest-numbered placeholder.
        text = m_text(OwnText::CoverAlbumsFound).arg(m_search.albums().size());
        break;
    case CoverSearch::State::NotFound:
        text = m_text(OwnText::CoverNotFound);
        break;
    case CoverSearch::State::NoAlbum:
        text = m_text(OwnText::CoverNoAlbum);
        break;
    case CoverSearch::State::CannotReach:
        text = libraryText(m_text, LibraryText::CannotReach);
        break;
    case CoverSearch::State::ServiceError:
        text = libraryText(m_text, LibraryText::ServiceError);
        break;
    case CoverSearch::State::BadReply:
        text = libraryText(m_text, LibraryText::BadReply);
        break;
    case CoverSearch::State::BadImage:
        text = libraryText(m_text, LibraryText::BadImage);
        break;
    case CoverSearch::State::NotSaved:
        text = libraryText(m_text, LibraryText::CoverNotSaved);
        break;
    // Saved and Idle leave the text empty; onSearchEnded deals with a saved cover.
    case CoverSearch::State::Saved:
    case CoverSearch::State::Idle:
        break;
    }
    m_lbWait->setText(text);
    // The tooltip carries the search's detail() for whatever state the search is in.
    m_lbWait->setToolTip(m_search.detail());
}

void PropertySheetWindow::onSearchEnded()
{
    // The common ending: the indicator stops, the search link is usable again.
    m_busy->hide();
    m_lbBuscaCover->setEnabled(true);
    const CoverSearch::State s = m_search.state();
    // Only AlbumsFound leaves the wait label enabled and link-looking, which is what lets a click
    // open the album list.
    m_lbWait->setEnabled(s == CoverSearch::State::AlbumsFound);
    looksLikeLink(m_lbWait, s == CoverSearch::State::AlbumsFound);
    // A saved file is recorded in the library, retrying the database if needed. It is shown even
    // when recording fails, and the warning then gives the error.
    if (s == CoverSearch::State::Saved) {
        QString error;
        bool recorded = false;
        if (!m_db) {
            auto db = std::make_unique<LibraryDb>(m_station.folder(), m_station.config());
            if (db->open(&error))
                m_db = std::move(db);
        }
        if (m_db && m_station.Biblio)
            recorded = m_sheet.recordCover(m_search.savedPath(), m_station.folder(), *m_db, *m_station.Biblio,
                                           editor(), &error);
        m_lbWait->clear();
        showCover(m_search.savedPath());
        if (!recorded)
            showMessage(this, m_text, windowTitle(),
                        libraryText(m_text, LibraryText::CoverNotRecorded).arg(error), QMessageBox::Warning);
    } else {
        // Every other ending brings back the sheet's stored cover, since startCoverSearch cleared
        // the picture.
        showCover(m_sheet.cover());
    }
}

QDialog* PropertySheetWindow::showAlbums()
{
    // The album list is a window-modal child of this window and deletes itself when closed.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("frmBrow"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(m_text(OwnText::AlbumsCaption));
    auto* box = new QVBoxLayout(dialog);
    // The browser shares this window's CoverSearch, both for the albums it lists and for the
    // thumbnails it fetches.
    auto* web = new AlbumBrowser(m_search, m_text, dialog);
    web->setAlbums(m_search.albums());
    box->addWidget(web);
    connect(web, &AlbumBrowser::picked, this, [this, dialog](int n) {
        m_lbWait->setEnabled(false);
        m_lbWait->setText(m_text(OwnText::CoverDownloading));
        m_lbBuscaCover->setEnabled(false);
        m_busy->show();
        // AlbumBrowser emits only 1…album count, hence the n - 1. The cover file is named from the
        // typed artist and the picked album's title, not the album field.
        const FoundAlbum& a = m_search.albums().at(n - 1);
        m_search.pick(n, coverFileFor(m_station.folder(), m_txtArtista->text(), a.title));
        // Closing deletes the dialog, while the search goes on and reports through onSearchState
        // and onSearchEnded.
        dialog->close();
    });
    dialog->resize(420, 480);
    DialogFrame::frame(dialog, this);
    dialog->show();
    return dialog;
}

SheetEdits PropertySheetWindow::edits() const
{
    SheetEdits e;
    e.artist = m_txtArtista->text();
    e.title = m_txtTema->text();
    e.album = m_txtAlbum->text();
    e.intro = m_udIntro->value();
    e.outro = m_udOutro->value();
    // playOver stays nullopt when the selection is unchanged. A changed selection to no item gives
    // an empty string; otherwise it gives the item's file.
    if (m_cboPisadores->currentIndex() != m_playOverShown)
        e.playOver =
            m_cboPisadores->currentIndex() >= 0 ? m_cboPisadores->currentData().toString() : QString();
    return e;
}

bool PropertySheetWindow::typedEdits() const
{
    // Outside edit mode the fields are disabled, so nothing counts as typed.
    if (!m_editing)
        return false;
    const SheetEdits e = edits();
    return e.artist != m_sheet.artist() || e.title != m_sheet.title() || e.album != m_sheet.album() ||
           e.intro != m_sheet.intro() || e.outro != m_sheet.outro() || e.playOver.has_value();
}

void PropertySheetWindow::done(int r)
{
    // The question is skipped once closing without saving is decided (m_closing) or a save is
    // already due (m_changed).
    if (!m_closing && !m_changed && typedEdits()) {
        // Edits typed and not saved yet: asked, never thrown away unasked.
        askYesNo(this, m_text, windowTitle(), m_text(TextId::AskSaveChanges), [this, r](bool save) {
            if (save)
                m_changed = true;
            else
                m_closing = true;
            // done runs again after the answer; with m_changed or m_closing now set it goes
            // straight to finishClosing.
            done(r);
        });
        // Returning keeps the dialog open until the answer arrives.
        return;
    }
    finishClosing(r);
}

void PropertySheetWindow::finishClosing(int r)
{
    // Closes without saving when closing is already decided, when edit mode was never left with
    // Save, or when there is no library.
    if (m_closing || !m_changed || !m_station.Biblio) {
        m_search.abort();
        QDialog::done(r);
        return;
    }
    QString error;
    // A database not opened earlier is tried once more; its failure text becomes the save error.
    if (!m_db) {
        auto db = std::make_unique<LibraryDb>(m_station.folder(), m_station.config());
        OpenFailure failure;
        if (db->open(failure))
            m_db = std::move(db);
        else
            error = m_text(failure);
    }
    SheetSaveResult saved;
    if (m_db)
        saved = m_sheet.save(edits(), *m_db, *m_station.Biblio, editor());
    else
        saved.dbError = error;
    // A database error keeps the window open unless the operator chooses to close without saving,
    // which re-enters with m_closing set and takes the early exit. notAllowed replaces the error
    // with the NotAllowed text.
    if (!saved.dbError.isEmpty()) {
        askCloseWithoutSaving(this, m_text, windowTitle(),
                              saved.notAllowed
                                  ? m_text(OwnText::NotAllowed)
                                  : libraryText(m_text, LibraryText::SheetNotSaved).arg(saved.dbError),
                              [this, r](bool close) {
                                  if (!close)
                                      return;
                                  m_closing = true;
                                  finishClosing(r);
                              });
        return;
    }
    // Audit and tag problems do not stop the close, since the edits were saved. They are only
    // reported, on the opener's window, because this one is closing.
    if (!saved.auditError.isEmpty())
        showMessage(parentWidget() ? parentWidget()->window() : nullptr, m_text, windowTitle(),
                    m_text(OwnText::AuditNotWritten) + QLatin1Char('\n') + saved.auditError,
                    QMessageBox::Warning);
    if (saved.tagFailure) {
        // The system's own words are English: they go to the log, the operator reads the cause.
        qCWarning(lcLibrary).noquote() << "the tag was not written:" << saved.tagError;
        // A copy is changed so the message names the file as the cause while saved stays as
        // returned.
        SaveError shown = *saved.tagFailure;
        shown.cause = SaveError::Cause::File; // a tag is written into the file alone
        showMessage(parentWidget() ? parentWidget()->window() : nullptr, m_text, windowTitle(),
                    libraryText(m_text, LibraryText::TagNotWritten).arg(m_text(shown)), QMessageBox::Warning);
    }
    // m_closing makes any later done call skip both the question and the save.
    m_closing = true;
    m_search.abort();
    QDialog::done(r);
}

} // namespace kelvaro::ui
