// An MP3 file's header and ID3v1 tag from any bytes, as the importer and the property sheet read
// them.
#include "FuzzInput.h"

#include "audio/AudioContainer.h"
#include "library/Mp3Reader.h"

#include <algorithm>
#include <cstring>

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::write(fuzz::station().path(QStringLiteral("fuzz.mp3")), data, size);
    cls_IdTag sheet;
    sheet.setMp3File(path);
    fuzz::expect(sheet.Title().size() <= 30 && sheet.Artist().size() <= 30, "tag texts of at most 30");
    fuzz::expect(sheet.Segun2() >= 0, "a length not negative");
    fuzz::expect(sheet.BitStr().isEmpty() || sheet.BitStr().size() == 32, "a header of 32 bits");
    cMpeg_Id3v1Tag importer;
    importer.setArchivoMp3(path);
    fuzz::expect(importer.Segun2() == sheet.Segun2(), "both views read the same header");
    // The header is looked for after the ID3v2 tags (none when a tag runs past the end).
    const QByteArray bytes = fuzz::bytes(data, size);
    bool pastEnd = false;
    const int64_t tagEnd = audio::id3v2TagsEnd(
        [&bytes](int64_t offset, unsigned char* into, size_t n) -> size_t {
            if (offset < 0 || offset >= bytes.size())
                return 0;
            const size_t got = std::min<size_t>(n, size_t(bytes.size() - offset));
            std::memcpy(into, bytes.constData() + offset, got);
            return got;
        },
        bytes.size(), &pastEnd);
    const qint64 inBuffer = pastEnd ? 0 : Mp3Reader::findSync(bytes.mid(tagEnd));
    fuzz::expect((inBuffer ? tagEnd + inBuffer : 0) == sheet.Header().toLongLong(),
                 "the buffered scan finds the header the file scan finds");
    return 0;
}
