// Reads any bytes as a configuration file, writes what was read and reads that
// again: the program must get back exactly what it saved.
#include "app/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace qor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // In memory where there is such a place: saving syncs the file to disk.
    static QTemporaryDir dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
                             + QStringLiteral("/qor-fuzz-ini-XXXXXX"));
    static const QString in = dir.filePath(QStringLiteral("in.ini"));
    static const QString out = dir.filePath(QStringLiteral("out.ini"));
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    IniFile ini;
    if (!ini.load(in))
        abort();
    const QString text = ini.toText();
    if (!ini.save(out))
        abort();
    IniFile again;
    if (!again.load(out) || again.toText() != text)
        abort();
    IniFile parsed;
    parsed.parse(text);
    if (parsed.toText() != text)
        abort();
    return 0;
}
