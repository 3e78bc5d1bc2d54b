// kelvaro.conf from any bytes: the station's configuration always comes out usable.
#include "FuzzInput.h"

#include "storage/StationConfig.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const StationFolder& s = fuzz::station();
    // Only the configuration file is written; StationConfig::load then finds it through the same
    // station folder.
    fuzz::write(s.configFile(), data, size);
    const StationConfig c = StationConfig::load(s);
    // Whatever the file held, load must give a positive timeout, a port from 1 to 65535, a mount
    // starting with '/' and a loudness target between kMinTarget and kMaxTarget.
    fuzz::expect(c.database.timeoutSeconds > 0, "a database timeout");
    fuzz::expect(c.stream.port >= 1 && c.stream.port <= 65535, "a stream port");
    fuzz::expect(c.stream.mount.startsWith(QLatin1Char('/')), "a mount beginning with /");
    fuzz::expect(c.loudness.targetLufs >= LoudnessConfig::kMinTarget &&
                     c.loudness.targetLufs <= LoudnessConfig::kMaxTarget,
                 "a loudness target in range");
    return 0;
}
