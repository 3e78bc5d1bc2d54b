// An MP3 file's header and ID3v1 tag from any bytes, as the importer and the property sheet read
// them.
#include "FuzzInput.h"

#include "library/Mp3Reader.h"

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
    fuzz::expect(Mp3Reader::findSync(fuzz::bytes(data, size)) == sheet.Header().toLongLong(),
                 "the buffered scan finds the header the file scan finds");
    return 0;
}
