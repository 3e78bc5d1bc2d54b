#pragma once
// The numbered texts of the user interface in both languages (resources/texts.tsv): text n of
// the current language has id LanguageBase + n (1000 Spanish, 2000 English). Gaps in the
// numbering give empty texts. Windows and editors read them through Texts, by TextId.

#include <QHash>
#include <QString>

namespace kelvaro {

class TextTable
{
public:
    static constexpr int kSpanish = 1000;
    static constexpr int kEnglish = 2000;

    // The table built into the program.
    static const TextTable& builtIn();

    // The text with id base + n; empty when there is none.
    QString text(int base, int n) const;
    QString byId(int id) const { return m_texts.value(id); }
    int count() const { return int(m_texts.size()); }

    // Words drawn on picture n (10..19) in the language of base.
    static QString pictureWords(int base, int n);

private:
    TextTable();
    QHash<int, QString> m_texts;
};

} // namespace kelvaro
