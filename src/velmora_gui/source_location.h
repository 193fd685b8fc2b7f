// Where a call was made from: std::source_location, or the compiler built-ins
// behind it where the standard library cannot offer it to this compiler.
#pragma once

#if __has_include(<source_location>)
#include <source_location>
#endif

namespace velmora_gui {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
public:
    static constexpr SourceLocation current(const char *file = __builtin_FILE(),
                                            const char *function = __builtin_FUNCTION(),
                                            unsigned line = __builtin_LINE()) noexcept
    {
        SourceLocation where;
        where._file = file;
        where._function = function;
        where._line = line;
        return where;
    }
    constexpr const char *file_name() const noexcept { return _file; }
    constexpr const char *function_name() const noexcept { return _function; }
    constexpr unsigned line() const noexcept { return _line; }
    constexpr unsigned column() const noexcept { return 0; }

private:
    const char *_file = "";
    const char *_function = "";
    unsigned _line = 0;
};
#endif

} // namespace velmora_gui
