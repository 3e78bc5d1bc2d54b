#pragma once
// frmLang: asks for the language on the first start. Closing it without "Ok" chooses nothing.

#include <QDialog>

#include <optional>

class QListWidget;
class QPushButton;

namespace kelvaro::ui {

class LanguageWindow : public QDialog
{
    Q_OBJECT
public:
    explicit LanguageWindow(QWidget* parent = nullptr);
    // 1000 or 2000 once confirmed.
    std::optional<int> chosen() const { return m_chosen; }

    QListWidget* list() const { return m_list; }
    QPushButton* okButton() const { return m_ok; }

private:
    QListWidget* m_list;
    QPushButton* m_ok;
    std::optional<int> m_chosen;
};

} // namespace kelvaro::ui
