// A day's as-run log from any bytes; every item read writes the same line back.
#include "FuzzInput.h"

#include "onair/AsRunFile.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const StationFolder& s = fuzz::station();
    const std::optional<AsRunFile::Day> day =
        AsRunFile::read(fuzz::write(s.asRunFile(QDate(2026, 3, 2)), data, size));
    if (!day)
        return 0;
    for (const AsRunItem& item : day->items) {
        const std::optional<AsRunItem> again = AsRunItem::fromLine(item.line());
        fuzz::expect(again.has_value(), "an item's line is an item");
        fuzz::expect(again->line() == item.line(), "an item's line reads back the same");
        item.json();
    }
    return 0;
}
