// A server's genre catalogue from any bytes; what was read writes back and reads again the same.
#include "FuzzInput.h"

#include "library/GenreCatalog.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const StationFolder& s = fuzz::station();
    clGeneros c;
    ReadDamage damage;
    c.CargarGeneros(fuzz::write(s.catalogueFile(QStringLiteral("Srv-01")), data, size), &damage);
    QStringList codes;
    for (const clEstrucGenero& g : c) {
        fuzz::expect(g.CodGenero.size() == 6 && g.bTipo <= 3, "codes of six, types 0 to 3");
        codes << g.CodGenero + g.sNombre;
    }
    const QString again = s.catalogueFile(QStringLiteral("Srv-02"));
    if (!c.Salvar(again))
        return 0; // texts a slot cannot hold: refused, never half written
    clGeneros back;
    ReadDamage none;
    back.CargarGeneros(again, &none);
    QStringList read;
    for (const clEstrucGenero& g : back)
        read << g.CodGenero + g.sNombre;
    fuzz::expect(read == codes, "a saved catalogue reads back with the same codes");
    fuzz::expect(none.isEmpty(), "a saved catalogue has no damage");
    return 0;
}
