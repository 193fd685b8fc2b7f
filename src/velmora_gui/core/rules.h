// 変換ルール定義.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <array>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace velmora_gui::core {

// The stored and exchanged form of a rule: "type" first, then the parameters in
// the kind's order, so the map must keep insertion order.
using RuleDict = nlohmann::ordered_json;

// The seven rule kinds, in kind order.
enum class RuleType {
    RENAME_COLUMN,
    DROP_COLUMN,
    REORDER_COLUMNS,
    REPLACE_TEXT,
    REGEX_REPLACE,
    TRIM_WHITESPACE,
    ADD_CONSTANT_COLUMN,
};

// Kind to Japanese label, walked in kind order.
inline constexpr std::array<std::pair<RuleType, QStringView>, 7> RULE_LABELS{{
    {RuleType::RENAME_COLUMN, u"列名変更"},
    {RuleType::DROP_COLUMN, u"不要列削除"},
    {RuleType::REORDER_COLUMNS, u"列順変更"},
    {RuleType::REPLACE_TEXT, u"文字列置換"},
    {RuleType::REGEX_REPLACE, u"正規表現置換"},
    {RuleType::TRIM_WHITESPACE, u"空白トリム"},
    {RuleType::ADD_CONSTANT_COLUMN, u"固定値列追加"},
}};

QString rule_label(RuleType type);
// The kind's text value, e.g. "rename_column".
QString rule_type_value(RuleType type);
// Exact match on the seven text values; throws std::invalid_argument otherwise.
RuleType rule_type_from_value(QStringView value);

// A parameter is a text or a list of texts.
using ParamValue = std::variant<QString, QStringList>;

// Parameter map that keeps insertion order.
class RuleParams {
public:
    using Entry = std::pair<QString, ParamValue>;

    RuleParams() = default;
    RuleParams(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, else appends.
    void insert(const QString &key, ParamValue value);
    // Null when the key is absent.
    const ParamValue *find(QStringView key) const;

    // Readers for the rule operations, which rely on every key of their kind being
    // present: a missing key, or a value of the other class, throws std::out_of_range.
    const QString &text(QStringView key) const;
    const QStringList &list(QStringView key) const;

    bool empty() const { return _entries.empty(); }
    qsizetype size() const { return qsizetype(_entries.size()); }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

    friend bool operator==(const RuleParams &, const RuleParams &) = default;

private:
    std::vector<Entry> _entries;
};

// 変換ルール.
struct TransformRule {
    RuleType type;
    RuleParams params;

    // "type" with the kind's text value, then the entries of params in order.
    RuleDict to_dict() const;
    // One line for the rule list and the log; never shows search texts, patterns,
    // replacements or constant values.
    QString display_text() const;

    friend bool operator==(const TransformRule &, const TransformRule &) = default;
};

// 辞書からルールを作る。
//
// Throws ValidationError at the first failing key; never changes `data`.
TransformRule rule_from_dict(const RuleDict &data);

// Validation messages.
inline constexpr QStringView INVALID_RULE_TYPE_MESSAGE = u"ルール種別が不正です。";
inline constexpr QStringView REQUIRED_TEXT_SUFFIX = u" は必須です。";
inline constexpr QStringView REQUIRED_LIST_SUFFIX = u" は1件以上必要です。";

// The text form of a JSON value in a rule dictionary: a text is itself, a number
// its JSON text and an integer beyond 64 bits its digits (see json_scalar_text),
// true and false "true" and "false". Null, arrays and objects have none
// (std::nullopt), so they count as missing.
std::optional<QString> json_text_form(const nlohmann::ordered_json &value);

} // namespace velmora_gui::core
