#pragma once
// frmGuide: the operator's guide page of the station, in the current language.

#include <QWidget>

class QTextBrowser;

namespace kelvaro::ui {

class GuideWindow : public QWidget
{
    Q_OBJECT
public:
    GuideWindow(const QString& stationRoot, int languageBase, QWidget* parent = nullptr);
    QTextBrowser* view() const { return m_view; }

private:
    QTextBrowser* m_view;
};

} // namespace kelvaro::ui
