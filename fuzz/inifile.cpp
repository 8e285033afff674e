// Reads any bytes as a configuration file, writes what was read and reads that
// again: the program must get back exactly what it saved, in the same encoding.
#include "app/inifile.h"

#include <cstdint>
#include <cstdlib>

using namespace qor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile ini;
    ini.parseBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString text = ini.toText();
    const QByteArray saved = ini.toBytes();
    IniFile again;
    again.parseBytes(saved);
    if (again.toText() != text || again.toBytes() != saved)
        abort();
    IniFile parsed;
    parsed.parse(text);
    if (parsed.toText() != text)
        abort();
    return 0;
}
