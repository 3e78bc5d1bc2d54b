// The settings records: ops.dat, dtsrv.dat and weather.dat from any bytes.
#include "FuzzInput.h"

#include "storage/SettingsFiles.h"

#include <cmath>

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const StationFolder& s = fuzz::station();
    ReadDamage damage;
    Settings settings;
    // Whatever bytes ops.dat held, LoadOps must leave the byte settings at most 10 and the block
    // length a finite number from 15 to 60.
    LoadOps(settings, fuzz::write(s.opsFile(), data, size), &damage);
    fuzz::expect(settings.CrossFadeSeconds <= 10 && settings.JinglesPerIdent <= 10, "byte settings in range");
    fuzz::expect(std::isfinite(settings.BlockMinutes) && settings.BlockMinutes >= 15 &&
                     settings.BlockMinutes <= 60,
                 "block length in range");
    // toBytes must give exactly kRecordSize bytes, so a loaded record can always be saved whole.
    fuzz::expect(settings.toBytes().size() == Settings::kRecordSize, "the record writes back whole");

    ServerTable table;
    // The server table takes the MainServerCode that LoadOps just read from the same input, so the
    // ops file must be loaded first.
    LoadServers(table, fuzz::write(s.serversFile(), data, size), settings.MainServerCode, &damage);
    fuzz::expect(table.ServerCount >= 0 && table.ServerCount <= ServerTable::kMaxServers,
                 "at most ten servers");
    // Servers are numbered from 1 through ServerCount; each one counted must have a name and fit
    // its slot.
    for (int i = 1; i <= table.ServerCount; ++i)
        fuzz::expect(!table.at(i).Name.isEmpty() && table.at(i).fits(), "servers in use fit their slot");

    WeatherSettings weather;
    LoadWeather(weather, fuzz::write(s.weatherFile(), data, size), &damage);
    // The location code must come out nine characters long, as the seed's "ARBA0009 " with its
    // trailing space.
    fuzz::expect(weather.LocationCode.size() == 9, "location code of nine");
    return 0;
}
