#pragma once
// frmGuide: the operator's guide page of the station, in the current language.

#include "station/Texts.h"

#include <QWidget>

class QTextBrowser;

namespace kelvaro {
class StationFolder;
}

namespace kelvaro::ui {

class GuideWindow : public QWidget
{
    Q_OBJECT
public:
    GuideWindow(const StationFolder& station, const Texts& texts, QWidget* parent = nullptr);
    QTextBrowser* view() const { return m_view; }

private:
    QTextBrowser* m_view;
};

} // namespace kelvaro::ui
