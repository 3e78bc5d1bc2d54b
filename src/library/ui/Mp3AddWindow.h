#pragma once
// Mp3Add, the importer's file picker: the audio files of the folder of the genre's type, those
// the library holds already marked (and passed over unless asked for), several chosen at once,
// with or without their tags; and EsperaProceso, the progress window of the reading (Cancel keeps
// what was read).

#include "station/Texts.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;

namespace kelvaro::ui {

class ClickLabel;

class Mp3AddWindow : public QDialog
{
    Q_OBJECT
public:
    // letter: the genre's type letter (M, C, S, V); names: the folder's files; inLibrary: whether
    // the library holds one of them.
    Mp3AddWindow(const QString& genreName, QChar letter, const QStringList& names, Texts texts,
                 const std::function<bool(const QString&)>& inLibrary = {}, QWidget* parent = nullptr);

    QListWidget* files() const { return m_lstFiles; }
    QCheckBox* withTag() const { return m_chkIdTag; }
    QCheckBox* addAgain() const { return m_chkAgain; }
    QStringList chosen() const;

Q_SIGNALS:
    void addRequested(const QStringList& names, bool withTag, bool again);

private:
    QListWidget* m_lstFiles;
    QCheckBox* m_chkIdTag;
    QCheckBox* m_chkAgain;
    ClickLabel* m_lbAdd;
};

class WaitWindow : public QDialog
{
    Q_OBJECT
public:
    WaitWindow(Texts texts, QWidget* parent = nullptr);
    void setProgress(int done, int total);

Q_SIGNALS:
    void cancelRequested();

private:
    Texts m_text;
    QLabel* m_lbPorc;
    QProgressBar* m_bar;
};

} // namespace kelvaro::ui
