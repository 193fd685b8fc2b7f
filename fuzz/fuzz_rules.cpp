// apply_rules_with_report over a small table, with rules decoded from the input:
// every kind, arbitrary parameter values of every JSON shape, arbitrary patterns
// and templates. rule_from_dict either rejects a dictionary with ValidationError or
// makes a rule; the engine then never throws, never changes its source, and
// reports every rule.
#include "fuzz_support.h"

#include "velmora_gui/core/rules.h"
#include "velmora_gui/core/transform_engine.h"
#include "velmora_gui/errors.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

using namespace velmora_gui;
using namespace velmora_gui::core;
using velmora_fuzz::check;
using json = nlohmann::ordered_json;

namespace {

// Characters that the input's bytes from 0x80 up stand for: white space that trims
// and some that does not, Japanese text, full-width forms, a character outside the
// BMP and the characters of the quoted text form.
const char16_t SPECIAL[] = u"\u3000\u00A0\u200B\uFEFF\u2028\u0085\u1680\u202F\t\r\n\v\f"
                           u"あいう列名値ｱｲｳＡＢ０１２，、＄＼"
                           u"\"'\\,;:.*+?()[]{}|^$<>";

// Turns each consumed byte into one character, so max_length bounds the characters; the UTF-16
// length can reach twice that, since 0xFF yields a surrogate pair. Surrogates come in whole pairs,
// which keeps the later conversion to UTF-8 lossless.
QString text(FuzzedDataProvider &in, size_t max_length)
{
    const std::string bytes = in.ConsumeRandomLengthString(max_length);
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x80 stand for themselves, NUL and other control characters included. From
        // 0x80 up they index SPECIAL: 0x80 gives U+3000, 0x81 gives U+00A0, and higher ones wrap
        // round. The size is reduced by one to leave out the array's terminating NUL.
        if (b < 0x80)
            out.append(QChar(b));
        else if (b == 0xFF)
            out.append(QString::fromUtf16(u"\U0001F600"));
        else
            out.append(QChar(SPECIAL[(b - 0x80) % (std::size(SPECIAL) - 1)]));
    }
    return out;
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}

struct Names {
    std::vector<QString> known; // the table's names and those rules add
    QString pick(FuzzedDataProvider &in)
    {
        // The list must not be empty, or size() - 1 would wrap. The fuzz target starts it with
        // three names and afterwards only appends.
        return known[in.ConsumeIntegralInRange<size_t>(0, known.size() - 1)];
    }
};

// A column name as a user would give it: mostly one that exists, sometimes padded
// or unknown.
QString column(FuzzedDataProvider &in, Names &names)
{
    // Two of the four cases return a known name unchanged. Once the input is used up the provider
    // returns the lower bound, so the choice falls to case 0 and then to the first known name.
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
    case 1:
        return names.pick(in);
    case 2:
        return QStringLiteral(" ").append(names.pick(in)).append(u'\u3000');
    default:
        return text(in, 8);
    }
}

// Half of the cases give a string and the rest the other JSON shapes. It never gives a list, so
// the deepest nesting that value() can build is a one-entry object inside a list.
json scalar(FuzzedDataProvider &in, Names &names, bool name_like)
{
    switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0:
        return in.ConsumeIntegral<int64_t>();
    case 1:
        return in.ConsumeFloatingPoint<double>();
    case 2:
        return in.ConsumeBool();
    case 3:
        return nullptr;
    case 4:
        return json::object({{utf8(text(in, 4)), utf8(text(in, 4))}});
    default:
        return utf8(name_like ? column(in, names) : text(in, 40));
    }
}

json value(FuzzedDataProvider &in, Names &names, bool name_like)
{
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: { // a list, of names mostly
        json items = json::array();
        // Three items in four are name strings; the fourth may be any scalar, so lists of mixed
        // types occur too.
        for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
            items.push_back(in.ConsumeIntegralInRange(0, 3) == 0 ? scalar(in, names, true)
                                                                  : json(utf8(column(in, names))));
        return items;
    }
    case 1: { // a comma-separated text of names
        QString joined;
        // A separator follows every name, the last one included, so the text ends in an empty
        // part: two rounds can give "id,名前 , ". Zero rounds give an empty string.
        for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
            joined.append(column(in, names)).append(in.ConsumeBool() ? u"," : u" , ");
        return utf8(joined);
    }
    default:
        return scalar(in, names, name_like);
    }
}

// The flag decides how a value is drawn: true takes it from column(), so that it often matches the
// table, and false takes free text.
struct KindKeys {
    const char *type;
    std::vector<std::pair<const char *, bool>> keys; // key, holds column names
};

// rule_dict() relies on there being seven entries: it takes kind % 7 as the index and gives 7 and
// 8 special meanings. A new kind needs those numbers moved along with it.
const KindKeys KINDS[] = {
    {"rename_column", {{"source_column", true}, {"new_name", true}}},
    {"drop_column", {{"target_columns", true}}},
    {"reorder_columns", {{"ordered_columns", true}}},
    {"replace_text", {{"target_column", true}, {"from_text", false}, {"to_text", false}}},
    {"regex_replace", {{"target_column", true}, {"pattern", false}, {"replacement", false}}},
    {"trim_whitespace", {{"target_columns", true}}},
    {"add_constant_column", {{"new_column", true}, {"value", false}}},
};

json rule_dict(FuzzedDataProvider &in, Names &names)
{
    // 0 to 6 choose a real kind. 7 puts an arbitrary scalar in "type" and borrows the keys of
    // entry 0, as 7 % 7 = 0. 8 returns a bare scalar.
    const int kind = in.ConsumeIntegralInRange(0, 8);
    if (kind == 8) // not a rule dictionary at all
        return scalar(in, names, false);
    json dict = json::object();
    const KindKeys &keys = KINDS[kind % 7];
    // For a real kind the type is left out when the first flag is true and the second false, about
    // one time in four, so dictionaries without a type are covered.
    if (kind == 7)
        dict["type"] = scalar(in, names, false);
    else if (!in.ConsumeBool() || in.ConsumeBool())
        dict["type"] = keys.type;
    for (const auto &[key, holds_names] : keys.keys) {
        // Mostly a plain text, the shape a rule dialog gives.
        if (in.ConsumeIntegralInRange(0, 7) == 0)
            continue;
        // One value in three may take any JSON shape. The others are plain strings, without which
        // few rules would get past validation and reach the engine.
        dict[key] = in.ConsumeIntegralInRange(0, 2) == 0 ? value(in, names, holds_names)
                                                          : json(utf8(holds_names ? column(in, names) : text(in, 40)));
    }
    // The extra key is random text of up to 8 characters. It is usually unknown to the rule, but
    // it can equal a short one such as "type" or "value" and then replaces that entry.
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        dict[utf8(text(in, 8))] = value(in, names, false);
    return dict;
}

// The label is the prefix that ties a line to its rule, so both kinds of line must start with it.
// Detail lines may be absent, summary lines may not.
void check_report(const RuleExecutionReport &report)
{
    const QString label = report.label();
    for (qsizetype i = 0; i < report.detail_lines.size(); ++i)
        check(report.detail_lines.view(i).startsWith(label), "detail lines begin with the label",
              report.detail_lines.at(i));
    for (const QString &line : report.summary_lines)
        check(line.startsWith(label), "summary lines begin with the label", line);
    check(!report.summary_lines.isEmpty(), "every rule has a count summary line");
    check(report.applied_count >= 0 && report.skipped_count >= 0, "counts are not negative");
}

// Takes the row count of the source table, since rules may change columns but not rows. The number
// of columns is left open: a result with none passes if it still reports the right row count.
void check_table(const DataFrame &frame, qsizetype rows)
{
    check(frame.row_count() == rows, "rules keep every row");
    for (qsizetype col = 0; col < frame.column_count(); ++col)
        check(frame.column(col).size() == rows, "every column has every row");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);

    Names names{{QStringLiteral("id"), QStringLiteral("名前"), QStringLiteral(" note ")}};
    const qsizetype rows = in.ConsumeIntegralInRange(0, 5);
    // The row count is fixed up front, and each column below is built with exactly that many
    // cells. With zero rows the columns exist but are empty.
    DataFrame source(rows);
    for (const QString &name : names.known) {
        StringColumnBuilder cells;
        for (qsizetype row = 0; row < rows; ++row)
            cells.append(text(in, 24));
        source.append_column(name, cells.finish());
    }

    std::vector<TransformRule> rules;
    // Stops after at most six dictionaries or when the bytes run out, whichever comes first. The
    // rule list may stay empty, and the engine is then run with no rules.
    for (int n = in.ConsumeIntegralInRange(1, 6); n > 0 && in.remaining_bytes() > 0; --n) {
        const json dict = rule_dict(in, names);
        // Copied before the call so that the check at the end of the loop body can compare, for
        // accepted and rejected dictionaries alike.
        const json before = dict;
        try {
            TransformRule rule = rule_from_dict(dict);
            check(rule_from_dict(rule.to_dict()) == rule, "a rule survives its dictionary form",
                  QString::fromStdString(dict.dump(-1, ' ', true) + " -> " + rule.to_dict().dump(-1, ' ', true)));
            // Every string parameter joins the known names, not just column names. A later rule
            // can thus address a column that an earlier one renamed or added, while the old names
            // stay and lead to missing columns. This has to happen before the rule is moved away.
            for (const auto &entry : rule.params)
                if (const auto *name = std::get_if<QString>(&entry.second))
                    names.known.push_back(*name);
            rules.push_back(std::move(rule));
        } catch (const ValidationError &error) {
            check(error.message() == INVALID_RULE_TYPE_MESSAGE || error.message().endsWith(REQUIRED_TEXT_SUFFIX)
                      || error.message().endsWith(REQUIRED_LIST_SUFFIX),
                  "validation message", error.message());
        }
        check(dict == before, "rule_from_dict leaves its input alone");
    }

    const DataFrame original = source;
    qsizetype progress_lines = 0;
    // No try block surrounds the call, so an exception from the engine ends the run as a crash.
    const auto [result, report] = apply_rules_with_report(source, rules, [&](const QString &) { ++progress_lines; });
    check(source == original, "the engine never changes its source");
    // Skipped rules count as well: six rules give six reports even if none of them changed a cell.
    check(report.rule_reports.size() == rules.size(), "one report per rule");
    check(progress_lines >= qsizetype(rules.size()), "one progress line per rule at least");
    for (const RuleExecutionReport &rule_report : report.rule_reports)
        check_report(rule_report);
    check_table(result, rows);
    return 0;
}
