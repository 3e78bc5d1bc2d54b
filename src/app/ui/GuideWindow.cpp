#include "GuideWindow.h"

#include "station/TextTable.h"
#include "storage/PathResolver.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kelvaro::ui {

GuideWindow::GuideWindow(const QString& stationRoot, int languageBase, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmGuide"));
    setWindowTitle(TextTable::builtIn().text(languageBase, 209));
    m_view = new QTextBrowser(this);
    m_view->setOpenLinks(false); // a local page; links are not followed anywhere
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    const QString page =
        resolveCaseInsensitive(stationRoot + (languageBase == 1000 ? QStringLiteral("/readme_es.htm")
                                                                   : QStringLiteral("/readme_eng.htm")));
    m_view->setSource(QUrl::fromLocalFile(page));
    resize(620, 480);
}

} // namespace kelvaro::ui
