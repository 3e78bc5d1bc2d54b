/*
 * Keeps the whole format list in memory with one selected index and a pending flag. Every genre
 * edit rebuilds the selected format's comma-joined rotation through setRotation and marks it
 * pending. save writes the full list through SalvaFMT and clears pending only on success.
 * Selecting another format and deleting both save before they move on.
 */
#include "FormatEditor.h"

#include "base/Cp1252.h"

namespace kelvaro {

namespace {
constexpr int kRecordText = 128 - 4; // two 2-byte lengths
}

void FormatEditor::load()
{
    LoadFmts(m_path, m_formats);
    m_selected = -1;
    m_pending = false;
}

QStringList FormatEditor::names() const
{
    QStringList n;
    for (const FmtRec& f : m_formats)
        n.append(f.sNombre);
    return n;
}

bool FormatEditor::select(int index, SaveError* error)
{
    if (index == m_selected)
        return true;
    const bool saved = !m_pending || save(error);
    // An out-of-range index, such as a row past the list, selects nothing (-1).
    m_selected = index >= 0 && index < m_formats.size() ? index : -1;
    return saved;
}

void FormatEditor::setRotation(const QStringList& genres)
{
    // Needs a valid selection; every caller checks m_selected first.
    m_formats[m_selected].sGeneros = genres.join(QLatin1Char(','));
    m_pending = true;
}

bool FormatEditor::dropGenre(const QString& name, QString* error)
{
    if (m_selected < 0)
        return false;
    QStringList genres = genresIn();
    genres.append(name);
    const FmtRec& f = m_formats[m_selected];
    // Both texts are measured as CP1252 bytes: a 10-byte name leaves 114 bytes for the
    // comma-joined genres, the new one included.
    if (cp1252::encode(genres.join(QLatin1Char(','))).size() + cp1252::encode(f.sNombre).size() >
        kRecordText) {
        if (error)
            *error = m_texts(OwnText::FormatFull).arg(f.sNombre.trimmed());
        return false;
    }
    setRotation(genres);
    return true;
}

bool FormatEditor::removeGenre(int row)
{
    QStringList genres = genresIn();
    if (m_selected < 0 || row < 0 || row >= genres.size())
        return false;
    genres.removeAt(row);
    setRotation(genres);
    return true;
}

int FormatEditor::moveUp(int row)
{
    QStringList genres = genresIn();
    if (m_selected < 0 || row <= 0 || row >= genres.size())
        return -1;
    genres.swapItemsAt(row, row - 1);
    setRotation(genres);
    return row - 1;
}

int FormatEditor::moveDown(int row)
{
    QStringList genres = genresIn();
    if (m_selected < 0 || row < 0 || row + 1 >= genres.size())
        return -1;
    genres.swapItemsAt(row, row + 1);
    setRotation(genres);
    return row + 1;
}

bool FormatEditor::newFormat(const QString& typed, std::optional<SaveError>* refused)
{
    // Typed "Rock" becomes "Rock" followed by six spaces; an all-space text stays blank after
    // trimming and is refused.
    const QString name = FmtRec::paddedName(typed);
    if (name.trimmed().isEmpty())
        return false;
    if (std::optional<SaveError> problem = checkFormatName(typed.left(10))) { // the part stored
        if (refused)
            *refused = std::move(problem);
        return false;
    }
    // A new format starts with no genres and becomes the selection.
    m_formats.append({QString(), name, false});
    m_selected = int(m_formats.size()) - 1;
    m_pending = true;
    return true;
}

bool FormatEditor::deleteSelected(SaveError* error)
{
    if (m_selected < 0)
        return false;
    m_formats[m_selected].deleted = true;
    if (!save(error))
        return false;
    // SalvaFMT leaves the marked record out, so reloading drops it and clears the selection; after
    // a failed save nothing is reloaded.
    load();
    return true;
}

bool FormatEditor::save(SaveError* error)
{
    if (!SalvaFMT(m_path, m_formats, error))
        return false;
    m_pending = false;
    return true;
}

} // namespace kelvaro
