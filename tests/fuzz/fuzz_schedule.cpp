// A commercial schedule from any bytes; what was read writes back and reads again the same.
#include "FuzzInput.h"

#include "programming/ProgrammeFiles.h"

#include <QTime>

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const StationFolder& s = fuzz::station();
    ReadDamage damage;
    QList<PautaRec> blocks;
    // Blocks are kept only when their sBloque, trimmed, parses as HH:mm, e.g. "08:15";
    // commercials() is then called only to run it on each block.
    loadSchedule(fuzz::write(s.scheduleFile(QStringLiteral("fuzz")), data, size), blocks, &damage);
    for (const PautaRec& b : blocks) {
        fuzz::expect(QTime::fromString(b.sBloque.trimmed(), QStringLiteral("HH:mm")).isValid(),
                     "every block read has a time");
        b.commercials();
    }
    const QString again = s.scheduleFile(QStringLiteral("again"));
    // A schedule saveSchedule refuses ends the run without a failure, so only what was written is
    // read back.
    if (!saveSchedule(again, blocks))
        return 0;
    QList<PautaRec> back;
    // A fresh ReadDamage keeps the input's damage apart: any damage found in the second reading is
    // the saved file's own.
    ReadDamage none;
    loadSchedule(again, back, &none);
    fuzz::expect(back.size() == blocks.size() && none.isEmpty(), "a saved schedule reads back whole");
    // Blocks are compared by index, so the reread must keep the order as well as sBloque and
    // sItems.
    for (qsizetype i = 0; i < back.size(); ++i)
        fuzz::expect(back[i].sItems == blocks[i].sItems && back[i].sBloque == blocks[i].sBloque,
                     "a saved schedule reads back the same");
    return 0;
}
