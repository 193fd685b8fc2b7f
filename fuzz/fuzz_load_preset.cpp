// load_preset on arbitrary bytes: a rule list, or JsonValueError, JsonTypeError or
// the ValidationError of a stored rule, whose message quotes only an excerpt of the
// file. A loaded list saves and loads back equal; a file with a NUL byte never loads.
#include "fuzz_support.h"

#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/errors.h"

#include <cstring>

using namespace velmora_gui;
using namespace velmora_gui::core;
using velmora_fuzz::check;

namespace {

// The path, the position and the reason, with at most 80 characters of the file.
void check_short(const char *message, const QString &path)
{
    check(std::strlen(message) <= size_t(path.toUtf8().size()) + 600, "message quotes an excerpt", QString::fromUtf8(message).left(1000));
}

bool is_validation_message(const QString &message)
{
    return message == INVALID_RULE_TYPE_MESSAGE || message.endsWith(REQUIRED_TEXT_SUFFIX)
           || message.endsWith(REQUIRED_LIST_SUFFIX);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = velmora_fuzz::write_scratch(QStringLiteral("preset.json"), data, size);
    std::vector<TransformRule> rules;
    try {
        rules = load_preset(path);
    } catch (const JsonValueError &error) {
        check_short(error.what(), path);
        return 0;
    } catch (const JsonTypeError &error) {
        check_short(error.what(), path);
        return 0;
    } catch (const ValidationError &error) {
        check(is_validation_message(error.message()), "validation message", error.message());
        check(error.user_message() == error.message(), "validation user message", error.user_message());
        return 0;
    }

    check(std::memchr(data, 0, size) == nullptr, "a NUL byte never loads");
    for (const TransformRule &rule : rules) {
        check(rule_from_dict(rule.to_dict()) == rule, "a rule survives its dictionary form");
        (void)rule.display_text();
    }
    const QString copy = velmora_fuzz::scratch_path(QStringLiteral("copy.json"));
    save_preset(copy, rules);
    check(load_preset(copy) == rules, "save then load gives the same rules");
    return 0;
}
