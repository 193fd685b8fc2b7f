// load_settings on arbitrary bytes: a record, or JsonValueError or JsonTypeError.
// A loaded record saves and loads back equal.
#include "fuzz_support.h"

#include "velmora_gui/core/json_file.h"
#include "velmora_gui/settings.h"

using namespace velmora_gui;
using velmora_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = velmora_fuzz::write_scratch(QStringLiteral("settings.json"), data, size);
    AppSettings settings;
    try {
        settings = load_settings(path);
    } catch (const core::JsonValueError &) {
        return 0;
    } catch (const core::JsonTypeError &) {
        return 0;
    }
    const QString copy = velmora_fuzz::scratch_path(QStringLiteral("copy.json"));
    save_settings(settings, copy);
    check(load_settings(copy) == settings, "save then load gives the same settings");
    return 0;
}
