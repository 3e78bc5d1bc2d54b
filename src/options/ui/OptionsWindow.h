#pragma once
// OpcGenerales: the general options dialog. A tree of pages on the left (servers, sound outputs,
// programming types, end of break, music, database, users, languages, weather), the page on the
// right, Exit below. Every control goes through OptionsSession, which keeps the station's
// settings; closing (Exit, the close box, logout, the program's exit) writes what changed and
// stays open when a write fails (the operator may then close without saving).

#include "controls/ui/ClosesAsking.h"
#include "options/OptionsSession.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelvaro::ui {

class UpDownField;
class UsersPage;

class OptionsWindow : public QWidget, public ClosesAsking
{
    Q_OBJECT
public:
    enum class Page
    {
        Servers,
        Outputs,
        ProgrammingTypes,
        EndOfBreak,
        Music,
        Database,
        Users,
        Languages,
        Weather,
    };

    // generalOptions: the user may change the station's options (every page but users);
    // manageUsers: the users page is there.
    OptionsWindow(std::unique_ptr<OptionsSession> session, bool generalOptions, bool manageUsers,
                  QWidget* parent = nullptr);
    ~OptionsWindow() override;

    OptionsSession& session() { return *m_session; }
    void showPage(Page p);
    // The users page, when it is there (the users menu's user control).
    Q_INVOKABLE void showUsersPage() { showPage(Page::Users); }
    bool hasPage(Page p) const;
    Page currentPage() const;
    QTreeWidget* tree() const { return m_tree; }
    UsersPage* usersPage() const { return m_usersPage; }
    QListWidget* serverList() const { return m_servers; }
    QLabel* oneOutputWarning() const { return m_warning; }
    UpDownField* spinner(const QString& control) const;
    QComboBox* list(const QString& control) const;

    // The servers page's buttons, as the operator uses them.
    void addOrSaveServer();
    void editOrSaveServer();
    void removeServer();
    void makeMainServer();
    void pickFolder();

protected:
    void closeEvent(QCloseEvent* e) override;
    void prepareToClose(std::function<void(bool)> ready) override;

private:
    QWidget* page(Page p, const QString& caption, QWidget* content);
    QWidget* buildServers();
    QWidget* buildOutputs();
    QWidget* buildProgrammingTypes();
    QWidget* buildEndOfBreak();
    QWidget* buildMusic();
    QWidget* buildLanguages();
    QWidget* buildWeather();
    QWidget* buildDatabase();
    void warnMissingFolder(const QString& path);
    UpDownField* spinnerFor(const char* control, QWidget* parent);
    QComboBox* listFor(const char* control, QWidget* parent);
    QWidget* checkFor(const char* control, QWidget* parent);
    void refreshServers(int select = -1);
    void setServerFields(bool enabled);
    void showServer(int entry);
    ServerFields serverFields() const;
    void refreshCities();
    QString text(TextId id) const { return m_text(id); }

    enum class ServerState
    {
        Idle,
        Adding,
        Editing
    };

    std::unique_ptr<OptionsSession> m_session;
    Texts m_text;
    QTreeWidget* m_tree;
    QStackedWidget* m_pages;
    QList<std::pair<Page, QWidget*>> m_pageWidgets;
    UsersPage* m_usersPage = nullptr;
    QList<UpDownField*> m_spinners;
    QList<QComboBox*> m_lists;
    // Servers page
    QListWidget* m_servers = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_main = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_browse = nullptr;
    UpDownField* m_max = nullptr;
    ServerState m_serverState = ServerState::Idle;
    // Outputs page
    QLabel* m_warning = nullptr;
    // Weather page
    QComboBox* m_country = nullptr;
    QComboBox* m_city = nullptr;
    QRadioButton* m_imperial = nullptr;
    QRadioButton* m_metric = nullptr;
    QPushButton* m_weatherSave = nullptr;
};

} // namespace kelvaro::ui
