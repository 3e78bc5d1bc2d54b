#pragma once
// Mp3Add, the importer's file picker: the MP3 and WAV files of the folder of the genre's type,
// several chosen at once, with or without their ID3 tags; and EsperaProceso, the progress window
// of the reading (Cancel keeps what was read).

#include "station/Texts.h"

#include <QDialog>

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
    // letter: the genre's type letter (M, C, S, V); names: the folder's files.
    Mp3AddWindow(const QString& genreName, QChar letter, const QStringList& names, Texts texts,
                 QWidget* parent = nullptr);

    QListWidget* files() const { return m_lstFiles; }
    QCheckBox* withTag() const { return m_chkIdTag; }
    QStringList chosen() const;

Q_SIGNALS:
    void addRequested(const QStringList& names, bool withTag);

private:
    QListWidget* m_lstFiles;
    QCheckBox* m_chkIdTag;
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
