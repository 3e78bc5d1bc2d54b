// The programme files: formats, hour blocks and the weekly programme from any bytes.
#include "FuzzInput.h"

#include "programming/ProgrammeFiles.h"

#include <QTime>

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const StationFolder& s = fuzz::station();
    ReadDamage damage;
    QList<FmtRec> formats;
    // The same bytes are written in turn as the format, block and weekly files, and one ReadDamage
    // gathers what all three readers report; rotation() is called only to see it survive any
    // format read.
    LoadFmts(fuzz::write(s.formatFile(QStringLiteral("Srv-01")), data, size), formats, &damage);
    for (const FmtRec& f : formats)
        f.rotation();

    QStringList lines;
    LoadBloques(fuzz::write(s.blocksFile(), data, size), lines, &damage);
    const QList<HourBlock> blocks = parseBlocks(lines);
    // Each line LoadBloques keeps must become one block, and each block's Desde and Hasta must be
    // five characters, as in "06:00".
    fuzz::expect(blocks.size() == lines.size(), "every block read is a block");
    for (const HourBlock& b : blocks)
        fuzz::expect(b.Desde.size() == 5 && b.Hasta.size() == 5, "spans of two times");
    // Noon is looked up only to run blockAt over whatever blocks came out.
    blockAt(blocks, QTime(12, 0));

    QStringList days;
    // Seven days are demanded only when LoadPrgDia reports success; a refused file may leave any
    // count.
    if (LoadPrgDia(fuzz::write(s.weeklyFile(), data, size), days, &damage))
        fuzz::expect(days.size() == 7, "a weekly programme read whole has seven days");
    return 0;
}
