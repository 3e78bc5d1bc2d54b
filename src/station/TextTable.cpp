/*
 * Loads the program's built-in text table from a Qt resource once per process and serves texts by
 * language base plus number, together with a fixed set of picture words in both languages.
 */
#include "TextTable.h"

#include <QFile>
#include <QStringList>

#include "CoreResources.h"

static void registerCoreResources()
{
    Q_INIT_RESOURCE(core);
}

namespace kelvaro {

void initCoreResources()
{
    // A function-local static is initialised once, even when several threads call at the same
    // time, so the resources are registered once however often this runs.
    static const bool done = (registerCoreResources(), true);
    Q_UNUSED(done);
}

TextTable::TextTable()
{
    initCoreResources();
    QFile f(QStringLiteral(":/kelvaro/texts.tsv"));
    // Without the resource the program has no texts at all, so a missing resource stops the
    // process.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("text table resource missing");
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        // Empty lines and lines starting with '#' are skipped.
        if (raw.isEmpty() || raw.startsWith('#'))
            continue;
        // n, name (the build's TextId), Spanish, English; blanks in the texts are kept.
        const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        // A line without exactly four tab-separated fields is dropped silently, so a text that
        // contains a tab is lost.
        if (fields.size() != 4)
            continue;
        // A number that does not parse becomes 0; for a number that appears twice, QHash::insert
        // replaces, so the later line wins.
        const int n = fields[0].toInt();
        m_texts.insert(kSpanish + n, fields[2]);
        m_texts.insert(kEnglish + n, fields[3]);
    }
}

const TextTable& TextTable::builtIn()
{
    // Built on the first call only; the private constructor makes this the only instance.
    static const TextTable table;
    return table;
}

QString TextTable::text(int base, int n) const
{
    // An id with no text gives the empty QString, which is how gaps in the numbering show.
    return m_texts.value(base + n);
}

QString TextTable::pictureWords(int base, int n)
{
    static const QHash<int, QString> words = {
        {1010, QStringLiteral("HABLAR")},      {1011, QStringLiteral("HABLAR")},
        {1012, QStringLiteral("ARTISTA")},     {1013, QStringLiteral("TEMA")},
        {1014, QStringLiteral("HORA SALIDA")}, {1015, QStringLiteral("EMISORA")},
        {1016, QStringLiteral("EMISORA")},     {1017, QStringLiteral("PAUTAS")},
        {1018, QStringLiteral("PAUTAS")},      {1019, QStringLiteral("USUARIOS")},
        {2010, QStringLiteral("TALK")},        {2011, QStringLiteral("TALK")},
        {2012, QStringLiteral("ARTIST")},      {2013, QStringLiteral("TITLE")},
        {2014, QStringLiteral("AT TIME")},     {2015, QStringLiteral("STATION")},
        {2016, QStringLiteral("STATION")},     {2017, QStringLiteral("SPOTS")},
        {2018, QStringLiteral("SPOTS")},       {2019, QStringLiteral("USERS")},
    };
    // Keys are base + n: base 2000 and n 13 give 2013, "TITLE"; an n outside 10..19 gives the
    // empty text.
    return words.value(base + n);
}

} // namespace kelvaro
