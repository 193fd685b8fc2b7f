/*
 * Converts transformation rules between their JSON form and typed parameters, and words them for
 * display. One table, kind_specs, ties each rule type to its stored name and to the keys it takes;
 * both directions of the conversion use it. rule_from_dict finds the type first, then reads that
 * type's keys through a helper chosen by key class, so a rule it returns has all its keys with the
 * expected value type. RuleParams keeps the parameters in insertion order, which to_dict carries
 * over into the JSON. Faults in the input surface as ValidationError, while asking a rule for a
 * parameter it lacks throws std::out_of_range.
 */
#include "velmora_gui/core/rules.h"

#include "velmora_gui/core/json_file.h"
#include "velmora_gui/core/text.h"
#include "velmora_gui/errors.h"

#include <stdexcept>

namespace velmora_gui::core {
namespace {

using json = nlohmann::ordered_json;

// Decides how rule_from_dict reads a key: the required classes trim and refuse an empty result,
// the optional one keeps the text as it is and accepts its absence.
enum class KeyClass { RequiredText, RequiredList, OptionalText };

struct KeySpec {
    QStringView key;
    KeyClass cls;
};

// One rule type: its enum value, the name stored under "type" and its parameters. Changing `value`
// or a key makes rules already stored under the old word unreadable or incomplete.
struct KindSpec {
    RuleType type;
    QStringView value;
    std::vector<KeySpec> keys;
};

const std::array<KindSpec, 7> &kind_specs()
{
    using enum KeyClass;
    // The order of the keys here is the order in which they are checked, inserted into the rule
    // and written by to_dict.
    static const std::array<KindSpec, 7> specs{{
        {RuleType::RENAME_COLUMN, u"rename_column",
         {{u"source_column", RequiredText}, {u"new_name", RequiredText}}},
        {RuleType::DROP_COLUMN, u"drop_column", {{u"target_columns", RequiredList}}},
        {RuleType::REORDER_COLUMNS, u"reorder_columns", {{u"ordered_columns", RequiredList}}},
        {RuleType::REPLACE_TEXT, u"replace_text",
         {{u"target_column", RequiredText}, {u"from_text", RequiredText}, {u"to_text", OptionalText}}},
        {RuleType::REGEX_REPLACE, u"regex_replace",
         {{u"target_column", RequiredText}, {u"pattern", RequiredText}, {u"replacement", OptionalText}}},
        {RuleType::TRIM_WHITESPACE, u"trim_whitespace", {{u"target_columns", RequiredList}}},
        {RuleType::ADD_CONSTANT_COLUMN, u"add_constant_column",
         {{u"new_column", RequiredText}, {u"value", OptionalText}}},
    }};
    return specs;
}

const KindSpec &spec_of(RuleType type)
{
    for (const KindSpec &kind : kind_specs())
        if (kind.type == type)
            return kind;
    throw std::invalid_argument("unknown rule type");
}

// The pointer leads into `data` and is valid only as long as `data` lives unchanged. Null means
// the key is missing; a key holding JSON null gives a pointer to that null.
const json *find_key(const json &data, QStringView key)
{
    auto it = data.find(to_utf8(key));
    return it == data.end() ? nullptr : &*it;
}

QString _required_str(const json &data, QStringView key)
{
    QString text;
    // A missing key, null, a list and an object all end as empty text and so fail like a blank
    // string. Numbers and booleans are accepted through their text form.
    if (const json *value = find_key(data, key))
        text = trimmed(json_text_form(*value).value_or(QString()));
    if (text.isEmpty())
        throw ValidationError(key.toString().append(REQUIRED_TEXT_SUFFIX));
    return text;
}

// Accepts a JSON list or one comma-separated string. "a, ,b" gives a and b, while the list item
// "x,y" stays one name because items are not split. Blank items are dropped, duplicates and order
// are kept, and other value types count as no items.
QStringList _required_str_list(const json &data, QStringView key)
{
    QStringList items;
    const json *value = find_key(data, key);
    if (value && value->is_array()) {
        for (const json &item : *value) {
            QString text = trimmed(json_text_form(item).value_or(QString()));
            if (!text.isEmpty())
                items.append(std::move(text));
        }
    } else if (value && value->is_string()) {
        // Only the ASCII comma separates; full-width and ideographic commas do not.
        const QString joined = from_utf8(value->get_ref<const std::string &>());
        for (QStringView piece : QStringView(joined).split(u',')) {
            piece = trimmed_view(piece);
            if (!piece.isEmpty())
                items.append(piece.toString());
        }
    }
    if (items.isEmpty())
        throw ValidationError(key.toString().append(REQUIRED_LIST_SUFFIX));
    return items;
}

// Not trimmed, since spaces can be meant in a replacement or constant value. A missing key, null,
// a list or an object gives empty text.
QString optional_str(const json &data, QStringView key)
{
    const json *value = find_key(data, key);
    return value ? json_text_form(*value).value_or(QString()) : QString();
}

// Items of a list parameter for display: only a list shows anything.
QStringList _as_str_list(const ParamValue *value)
{
    QStringList items;
    if (const auto *list = value ? std::get_if<QStringList>(value) : nullptr) {
        for (const QString &item : *list)
            if (!trimmed_view(item).isEmpty())
                items.append(item);
    }
    return items;
}

// The lenient counterpart of RuleParams::text for display: a missing parameter or one holding a
// list gives empty text and no exception.
QString single_text(const RuleParams &params, QStringView key)
{
    const ParamValue *value = params.find(key);
    const auto *text = value ? std::get_if<QString>(value) : nullptr;
    return text ? *text : QString();
}

} // namespace

QString rule_label(RuleType type)
{
    for (const auto &[kind, label] : RULE_LABELS)
        if (kind == type)
            return label.toString();
    return QString();
}

QString rule_type_value(RuleType type)
{
    return spec_of(type).value.toString();
}

// The comparison is exact, letter case included. The exception type matters: rule_from_dict
// catches std::invalid_argument to turn it into a ValidationError.
RuleType rule_type_from_value(QStringView value)
{
    for (const KindSpec &kind : kind_specs())
        if (kind.value == value)
            return kind.type;
    throw std::invalid_argument("not a rule type: " + to_utf8(value));
}

// Goes through insert, so a key given twice keeps its first position and takes its last value.
RuleParams::RuleParams(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
        insert(entry.first, entry.second);
}

// Replaces the value of a known key in place, otherwise appends, so keys stay unique and keep
// their order. A linear search is enough for the few parameters of a rule.
void RuleParams::insert(const QString &key, ParamValue value)
{
    for (Entry &entry : _entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    _entries.emplace_back(key, std::move(value));
}

// The pointer may dangle after the next insert, because a new entry can make the vector move its
// contents.
const ParamValue *RuleParams::find(QStringView key) const
{
    for (const Entry &entry : _entries)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

// For callers that rely on the parameter being there: a missing key and one holding a list throw
// alike. The reference lives no longer than the entry it points to.
const QString &RuleParams::text(QStringView key) const
{
    const ParamValue *value = find(key);
    if (const auto *text = value ? std::get_if<QString>(value) : nullptr)
        return *text;
    throw std::out_of_range("rule has no text parameter " + to_utf8(key));
}

const QStringList &RuleParams::list(QStringView key) const
{
    const ParamValue *value = find(key);
    if (const auto *list = value ? std::get_if<QStringList>(value) : nullptr)
        return *list;
    throw std::out_of_range("rule has no list parameter " + to_utf8(key));
}

RuleDict TransformRule::to_dict() const
{
    RuleDict dict = RuleDict::object();
    // Written first so that "type" leads the object; ordered_json keeps the order of insertion.
    dict["type"] = to_utf8(rule_type_value(type));
    for (const auto &[key, value] : params) {
        if (const auto *text = std::get_if<QString>(&value)) {
            dict[to_utf8(key)] = to_utf8(*text);
        } else {
            // Lists are written as JSON arrays, not as joined text, so a column name containing a
            // comma survives being read back.
            RuleDict items = RuleDict::array();
            for (const QString &item : std::get<QStringList>(value))
                items.push_back(to_utf8(item));
            dict[to_utf8(key)] = std::move(items);
        }
    }
    return dict;
}

// Label, colon and the columns concerned, for example source and new name as "a -> b" or a list as
// "a, b". Texts and patterns being replaced are not shown. Missing parameters leave their place
// empty, so an incomplete rule can be shown too.
QString TransformRule::display_text() const
{
    QString part;
    switch (type) {
    case RuleType::RENAME_COLUMN:
        part = single_text(params, u"source_column") + QStringLiteral(" -> ") + single_text(params, u"new_name");
        break;
    case RuleType::DROP_COLUMN:
    case RuleType::TRIM_WHITESPACE:
        part = _as_str_list(params.find(u"target_columns")).join(QStringLiteral(", "));
        break;
    case RuleType::REORDER_COLUMNS:
        part = _as_str_list(params.find(u"ordered_columns")).join(QStringLiteral(", "));
        break;
    case RuleType::REPLACE_TEXT:
    case RuleType::REGEX_REPLACE:
        part = single_text(params, u"target_column");
        break;
    case RuleType::ADD_CONSTANT_COLUMN:
        part = single_text(params, u"new_column");
        break;
    }
    return rule_label(type) + QStringLiteral(": ") + part;
}

// Null, lists and objects have no text form and give nullopt, which keeps them apart from an empty
// string. The callers here turn nullopt into empty text.
std::optional<QString> json_text_form(const json &value)
{
    switch (value.type()) {
    case json::value_t::string:
        return from_utf8(value.get_ref<const std::string &>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
    case json::value_t::boolean:
    case json::value_t::binary:
        return from_utf8(json_scalar_text(value));
    default:
        return std::nullopt;
    }
}

TransformRule rule_from_dict(const RuleDict &data)
{
    RuleType type;
    // Input that is no object, a missing or non-text "type" and an unknown name all become the
    // same ValidationError; the caught exception is passed along so that the exact cause is not
    // lost.
    try {
        if (!data.is_object())
            throw std::invalid_argument("rule dictionary is not an object");
        auto it = data.find("type");
        if (it == data.end())
            throw std::invalid_argument("rule dictionary has no \"type\"");
        if (!it->is_string())
            throw std::invalid_argument("rule \"type\" is not a text");
        type = rule_type_from_value(from_utf8(it->get_ref<const std::string &>()));
    } catch (const std::invalid_argument &) {
        throw ValidationError(INVALID_RULE_TYPE_MESSAGE.toString(), QString(), std::current_exception());
    }

    TransformRule rule{type, {}};
    // Only the keys listed for the type are read, so others in `data` are ignored and do not come
    // back from to_dict. The first bad key throws, and no half-filled rule gets out.
    for (const KeySpec &key_spec : spec_of(type).keys) {
        const QString key = key_spec.key.toString();
        switch (key_spec.cls) {
        case KeyClass::RequiredText:
            rule.params.insert(key, _required_str(data, key_spec.key));
            break;
        case KeyClass::RequiredList:
            rule.params.insert(key, _required_str_list(data, key_spec.key));
            break;
        case KeyClass::OptionalText:
            // Inserted even when empty, so that a rule without, say, "replacement" still answers
            // text() with empty text where a missing entry would throw.
            rule.params.insert(key, optional_str(data, key_spec.key));
            break;
        }
    }
    return rule;
}

} // namespace velmora_gui::core
