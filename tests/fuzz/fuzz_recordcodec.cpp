// The record codec: every field type read from any bytes, and the slot scanner over any file.
#include "FuzzInput.h"

#include "storage/RecordCodec.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    RecordReader r{QByteArrayView(input)};
    while (r.position() < input.size() && !r.overrun()) {
        switch (quint8(input[r.position()]) % 5) {
        case 0:
            r.single();
            break;
        case 1:
            r.long32();
            break;
        case 2:
            r.byte();
            break;
        case 3:
            r.fixedText(1 + quint8(input[r.position()]) % 40);
            break;
        default:
            r.varText();
        }
    }
    // Two texts and a Long a record, as the programme files and the server table hold them.
    ReadDamage damage;
    const slotfile::ParseRecord<QString> parse = [](QByteArrayView slot, int, QString* why, int* used) {
        RecordReader rr(slot);
        const QString a = rr.varText();
        const QString b = rr.varText();
        rr.long32();
        if (rr.overrun() || !slotfile::textProblem(a + b, QStringLiteral("text")).isEmpty()) {
            if (why)
                *why = QStringLiteral("no record");
            return std::optional<QString>();
        }
        if (used)
            *used = rr.position();
        return std::optional<QString>(a + b);
    };
    int slotCount = 0;
    const auto records = slotfile::readRecords(input, QStringLiteral("input"), &damage, parse, &slotCount);
    int last = 0;
    for (const auto& [number, text] : records) {
        fuzz::expect(number > last, "record numbers rise");
        last = number;
    }
    fuzz::expect(records.size() <= (input.size() + slotfile::kSlotSize - 1) / slotfile::kSlotSize + 1,
                 "no more records than slots");
    return 0;
}
