#include "velmora_gui/core/preset_service.h"

#include "velmora_gui/core/json_file.h"
#include "velmora_gui/core/text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <stdio.h>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace velmora_gui::core {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// ".json" in any ASCII letter case.
bool has_json_extension(QStringView file_name)
{
    static constexpr QStringView extension = u".json";
    if (file_name.size() < extension.size())
        return false;
    const QStringView tail = file_name.last(extension.size());
    for (qsizetype i = 0; i < extension.size(); ++i) {
        char16_t c = tail[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != extension[i].unicode())
            return false;
    }
    return true;
}

bool is_separator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// Renames without ever replacing, copying or following a link under `to`: the
// system refuses any entry there, a dangling link included, in the same step, so
// nothing can slip in between a check and the rename. Returns the errno, 0 on success.
int rename_without_replacing(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Windows' rename never replaces an existing file.
    return ::_wrename(reinterpret_cast<const wchar_t *>(from.utf16()), reinterpret_cast<const wchar_t *>(to.utf16())) == 0
        ? 0
        : errno;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only a kernel or file system without the flag goes on to the second way.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // link() refuses an existing name just as atomically; where the file system has
    // no hard links it fails, and the file stays where it is.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
#endif
}

} // namespace

QStringList list_presets(const QString &directory)
{
    const QDir dir(directory);
    if (directory.isEmpty() || !dir.exists())
        return {};
    // Files (links to files too) but not System, which holds broken links, fifos
    // and sockets; Hidden so that dot files are listed like any other.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    std::vector<std::pair<std::string, QString>> names; // UTF-8 bytes sort in code-point order
    for (const QString &file : files)
        if (has_json_extension(file))
            names.emplace_back(to_utf8(file.chopped(5)), file.chopped(5));
    std::ranges::sort(names, {}, &std::pair<std::string, QString>::first);
    QStringList result;
    result.reserve(qsizetype(names.size()));
    for (auto &[key, name] : names)
        result.append(std::move(name));
    return result;
}

bool is_safe_preset_name(QStringView name)
{
    return std::ranges::none_of(trimmed_view(name), [](QChar c) { return is_separator(c) || c.category() == QChar::Other_Control; });
}

QString preset_path(const QString &directory, const QString &name)
{
    if (!is_safe_preset_name(name)) {
        // Quoted as JSON text, so that control characters show as escapes.
        throw std::invalid_argument("preset name " + json(to_utf8(name)).dump(-1, ' ', false, json::error_handler_t::replace)
                                    + " cannot be used: it holds \"/\", \"\\\" or a control character");
    }
    const QString file = trimmed(name).append(u".json");
    if (directory.isEmpty())
        return file;
    QString path = directory;
#ifdef Q_OS_WIN
    const bool ends_in_separator = is_separator(path.back());
#else
    const bool ends_in_separator = path.back() == u'/';
#endif
    if (!ends_in_separator)
        path.append(u'/');
    return path.append(file);
}

bool entry_exists(const QString &path)
{
    std::error_code unknown;
    return fs::exists(fs::symlink_status(fs_path(path), unknown));
}

QString rename_preset(const QString &directory, const QString &old_name, const QString &new_name)
{
    const QString old_path = preset_path(directory, old_name);
    const QString new_path = preset_path(directory, new_name);
    if (const int error = rename_without_replacing(old_path, new_path))
        throw fs::filesystem_error("cannot rename preset file", fs_path(old_path), fs_path(new_path),
                                   std::error_code(error, std::generic_category()));
    return new_path;
}

void delete_preset(const QString &directory, const QString &name)
{
    const fs::path file = fs_path(preset_path(directory, name));
    // std::filesystem::remove would also take an empty folder named like a preset.
    if (fs::is_directory(file))
        throw fs::filesystem_error("cannot delete preset file", file, std::make_error_code(std::errc::is_a_directory));
    if (!fs::remove(file))
        throw fs::filesystem_error("cannot delete preset file", file,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
}

void save_preset(const QString &path, const std::vector<TransformRule> &rules)
{
    json items = json::array();
    for (const TransformRule &rule : rules)
        items.push_back(rule.to_dict());
    json preset = json::object();
    preset["schema_version"] = SCHEMA_VERSION;
    preset["rules"] = std::move(items);
    write_json_file(path, preset);
}

std::vector<TransformRule> load_preset(const QString &path)
{
    const json preset = read_json_object(path);
    const auto items = preset.find("rules");
    if (items == preset.end())
        return {};
    if (!items->is_array()) {
        throw JsonTypeError(to_utf8(QDir::toNativeSeparators(path)) + ": \"rules\" must be a list of rules, not "
                            + describe_json_value(*items));
    }
    std::vector<TransformRule> rules;
    rules.reserve(items->size());
    for (const json &item : *items)
        rules.push_back(rule_from_dict(item));
    return rules;
}

} // namespace velmora_gui::core
