// Any settings file loads without crashing, and what it yields saves and loads back unchanged.
#include "settings/settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// Removed when the fuzzer exits normally; fuzz.sh gives it a temporary folder of its own for the other cases.
QString scratch_file(const char* name)
{
    static const QTemporaryDir directory;
    return directory.filePath(QLatin1String(name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = scratch_file("stats.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const StoredSettings loaded = load_settings(path);
    const Settings settings{loaded.geometry.value_or(QRect(200, 200, 450, 520)), loaded.url.value_or("h"),
                            loaded.puerto.value_or("p"), loaded.tipo.value_or("t")};
    save_settings(path, settings);
    const StoredSettings reloaded = load_settings(path);
    if (reloaded.geometry != settings.geometry || reloaded.url != settings.url || reloaded.puerto != settings.puerto
        || reloaded.tipo != settings.tipo)
        std::abort();
    return 0;
}
