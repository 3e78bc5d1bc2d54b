/*
 * Builds a window that shows the station's local guide page in a QTextBrowser and picks the page
 * by the text table's language.
 */
#include "GuideWindow.h"

#include "station/WindowNames.h"
#include "storage/StationFolder.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kelvaro::ui {

GuideWindow::GuideWindow(const StationFolder& station, const Texts& texts, QWidget* parent) : QWidget(parent)
{
    setObjectName(windowname::frmGuide);
    setWindowTitle(texts(TextId::QuickGuide));
    m_view = new QTextBrowser(this);
    m_view->setOpenLinks(false); // a local page; links are not followed anywhere
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // guidePage is passed true for any base other than Spanish.
    m_view->setSource(QUrl::fromLocalFile(station.guidePage(texts.base() != TextTable::kSpanish)));
    resize(620, 480);
}

} // namespace kelvaro::ui
