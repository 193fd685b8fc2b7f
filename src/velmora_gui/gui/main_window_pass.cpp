/*
 * Runs the conversion rules over the loaded CSV files and writes the converted tables. A pre-check
 * and a real run share _run_transform_session, which reads the files one after another, applies
 * _rules and leaves one entry per file in _job_results. A real run validates the output folder
 * before that pass and afterwards hands the entries to _save_job_results. The log path travels
 * inside TransformSummary, so the save can go on writing to the log that the pass began. A
 * VelmoraError fails one file and the loop goes on; other exceptions leave the method.
 */
#include "velmora_gui/gui/main_window.h"

#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/csv_writer.h"
#include "velmora_gui/core/text.h"
#include "velmora_gui/errors.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <filesystem>
#include <system_error>

namespace velmora_gui::gui {

namespace {

constexpr QStringView NO_TARGETS = u"先に対象CSVを読み込んでください。";
constexpr QStringView NO_RULES = u"変換ルールを1件以上設定してください。";
constexpr QStringView NO_OUTPUT_FOLDER = u"出力フォルダを指定してください。";
constexpr QStringView NO_INPUT_FOLDER = u"先に入力フォルダを読み込んでください。";
constexpr QStringView SAME_FOLDERS = u"入力フォルダと出力フォルダは同じにできません。";
constexpr QStringView NOTHING_TO_SAVE = u"保存する結果がありません。";
constexpr QStringView RUN_LABEL = u"実行";
constexpr QStringView PRE_CHECK_LABEL = u"事前チェック";

// Stored as text in TransformJobResult::status and compared with current_status(), so both the
// counting and the messages depend on these exact spellings.
constexpr QStringView SUCCESS = u"success";
constexpr QStringView SKIP = u"skip";
constexpr QStringView FAILURE = u"failure";

// Ends the recording however the scope is left, so that an error that is not ours
// leaves no recording behind for later status lines to keep appending to.
class RecordingScope {
public:
    // Starts nothing itself: the recording must already be open when the guard is built, through
    // _start_status_session in the pass or _current_log_path in the save.
    explicit RecordingScope(MainWindow &window) : _window(window) {}
    ~RecordingScope() { _window._end_status_session(); }
    RecordingScope(const RecordingScope &) = delete;
    RecordingScope &operator=(const RecordingScope &) = delete;

private:
    MainWindow &_window;
};

QString file_name_of(const QString &path) { return QFileInfo(path).fileName(); }

// "成功 2 件 / スキップ 0 件 / 失敗 1 件"
QString counts_text(const TransformSummary &summary)
{
    return QStringLiteral("成功 %1 件 / スキップ %2 件 / 失敗 %3 件")
        .arg(summary.success_count)
        .arg(summary.skip_count)
        .arg(summary.failure_count);
}

// The path made absolute from the working folder, with "." and ".." steps and
// trailing separators dropped and every link followed. Components are resolved one
// by one, so a step past a missing folder still resolves the links behind it; what
// does not exist stays as written.
std::filesystem::path resolved_path(const QString &text)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overload reports a failure instead of throwing; the text as given is then
    // used in place of the absolute path.
    fs::path absolute = fs::absolute(fs::path(QDir::fromNativeSeparators(text).toStdU16String()), error);
    if (error)
        absolute = fs::path(QDir::fromNativeSeparators(text).toStdU16String());
    // Rebuilt from the root one component at a time: "/data/in/../out/" without links goes through
    // "/data", "/data/in", back to "/data", and ends as "/data/out".
    fs::path result = absolute.root_path();
    for (const fs::path &part : absolute.relative_path()) {
        // A trailing separator shows up as an empty last component, and appending it would make
        // "out/" differ from "out".
        if (part.empty() || part == ".")
            continue;
        // The links before this step are already followed, so the parent taken is that of the
        // link's target, as the file system itself would do it.
        if (part == "..") {
            result = result.parent_path();
            continue;
        }
        result /= part;
        // canonical() fails for a component that does not exist, and the joined path is then kept,
        // so an output folder not yet created can still be compared.
        if (fs::path real = fs::canonical(result, error); !error)
            result = std::move(real);
    }
    return result;
}

bool same_folder(const QString &a, const QString &b)
{
    const QString first = QString::fromStdU16String(resolved_path(a).u16string());
    const QString second = QString::fromStdU16String(resolved_path(b).u16string());
#ifdef Q_OS_WIN
    // Windows treats folder names that differ in case alone as the same folder by default, so
    // "C:/Data" and "c:/data" must match here.
    return first.compare(second, Qt::CaseInsensitive) == 0;
#else
    return first == second;
#endif
}

// The output folder text joined with the file name, in the platform's separators.
QString output_file_path(const QString &output_dir, const QString &file_name)
{
    QString folder = QDir::fromNativeSeparators(output_dir);
    // A folder such as "/" already ends in a separator and must not get a second one; "C:/out" and
    // "a.csv" become "C:/out/a.csv" before the conversion to native separators.
    if (!folder.endsWith(u'/'))
        folder.append(u'/');
    return QDir::toNativeSeparators(folder.append(file_name));
}

} // namespace

void MainWindow::_run_transform()
{
    const QString label = PRE_CHECK_LABEL.toString();
    // No summary means that the session has already warned and run nothing, so no completion box
    // follows.
    if (const std::optional<TransformSummary> summary = _run_transform_session(label))
        _show_completion_dialog(label, *summary);
}

// Both refusals come before the recording starts and before _job_results is cleared, so a refused
// call leaves the earlier results as they were.
std::optional<TransformSummary> MainWindow::_run_transform_session(const QString &action_label)
{
    if (_target_files.isEmpty()) {
        _warn(NO_TARGETS.toString());
        return std::nullopt;
    }
    if (_rules.empty()) {
        _warn(NO_RULES.toString());
        return std::nullopt;
    }
    const QString log_path = _start_status_session(action_label);
    // Destroyed after the return value has been computed, so the closing lines from
    // _refresh_result_summary still belong to the recording.
    const RecordingScope recording(*this);
    _append_status(QString(action_label).append(u"開始"));
    _job_results.clear();
    // Holds the table of the first file that was both read and converted, which need not be the
    // first file in the list.
    std::optional<core::DataFrame> first_source;

    for (const QString &path : _target_files) {
        const QString file_name = file_name_of(path);
        _append_status(QStringLiteral("処理中: ").append(file_name));
        std::optional<core::DataFrame> source;
        std::optional<std::pair<core::DataFrame, core::TransformReport>> result;
        QString failure;
        try {
            source = core::load_csv({path, _encoding_combo->currentData().toString()});
            // _source_frame outlives a pass that ends early, so it stays alive to the end:
            // when the first file still reads as that table, it is shared rather than
            // kept twice, a whole table of memory on a large file.
            if (!first_source && *source == _source_frame)
                source = _source_frame;
            // The source is not moved in, because it may be kept below as the new _source_frame.
            // The callback passes detail lines on while the rules are running.
            result = core::apply_rules_with_report(*source, _rules,
                                                   [this](const QString &line) { _append_detail_status(line); });
        } catch (const VelmoraError &error) {
            // An empty user message cannot happen: the message stands in for it.
            failure = error.user_message();
        }
        // An unset result covers a failed read and a failed rule alike; the remaining files are
        // still processed.
        if (!result) {
            // The frame is left unset, which is how _save_job_results recognises a file that has
            // nothing to write.
            _job_results.push_back({.source_path = path, .error_message = failure, .status = FAILURE.toString()});
            _append_status(QStringLiteral("失敗: ").append(file_name).append(u" / ").append(failure));
            continue;
        }
        if (!first_source)
            first_source = std::move(*source);
        // Read before the report is moved into the job in the next statement.
        const bool has_skip = result->second.has_skip();
        // The reference is used within this iteration alone, before another append could move the
        // stored entries.
        TransformJobResult &job = _job_results.emplace_back(TransformJobResult{
            .source_path = path,
            .frame = std::move(result->first),
            .report = std::move(result->second),
            .status = (has_skip ? SKIP : SUCCESS).toString(),
        });
        _append_status(_job_status_message(file_name, job.current_status()));
        _append_rule_report_lines(file_name, *job.report);
    }

    // The rule dialog takes its column choices from this table. When no file succeeded it becomes
    // an empty frame, and _add_rule then asks for a CSV to be loaded first.
    _source_frame = first_source ? std::move(*first_source) : core::DataFrame();
    return _refresh_result_summary(action_label, log_path);
}

// Writes one count line per rule, followed by that rule's detail lines, with the file name in
// front of each so that lines of different files can be told apart.
void MainWindow::_append_rule_report_lines(const QString &file_name, const core::TransformReport &report)
{
    const QString prefix = QString(file_name).append(u" / ");
    QString line;
    for (const core::RuleExecutionReport &rule_report : report.rule_reports) {
        _append_status(QString(prefix)
                           .append(rule_report.label())
                           .append(u": ")
                           .append(QString::number(rule_report.applied_count))
                           .append(u"件適用 / ")
                           .append(QString::number(rule_report.skipped_count))
                           .append(u"件スキップ"));
        // One buffer for every detail line, the prefix written once: a large file has
        // a line per changed cell.
        const core::LineList &details = rule_report.detail_lines;
        line = prefix;
        // For "a.csv" the prefix "a.csv / " has 8 characters; truncating to 8 removes the previous
        // detail and leaves the prefix ready for the next one.
        for (qsizetype i = 0; i < details.size(); ++i) {
            line.truncate(prefix.size());
            line.append(details.view(i));
            _append_detail_status(line);
        }
    }
}

// Turns "success" and "a.csv" into "成功: a.csv". A status outside the three known words is shown
// unchanged.
QString MainWindow::_job_status_message(const QString &file_name, const QString &status) const
{
    QString label = status;
    if (status == SUCCESS)
        label = QStringLiteral("成功");
    else if (status == SKIP)
        label = QStringLiteral("スキップあり");
    else if (status == FAILURE)
        label = QStringLiteral("失敗");
    return label.append(u": ").append(file_name);
}

// Counts from the stored jobs, so the figures follow current_status(): statuses success, success
// and failure give 2, 0 and 1. A status that is neither failure nor skip counts as a success.
TransformSummary MainWindow::_refresh_result_summary(const QString &action_label, const QString &log_path)
{
    TransformSummary summary{0, 0, 0, log_path};
    for (const TransformJobResult &job : _job_results) {
        const QString status = job.current_status();
        if (status == FAILURE)
            ++summary.failure_count;
        else if (status == SKIP)
            ++summary.skip_count;
        else
            ++summary.success_count;
    }
    _append_status(QString(action_label).append(u"結果: ").append(counts_text(summary)));
    _append_status(QStringLiteral("詳細ログ: ").append(file_name_of(log_path)));
    return summary;
}

void MainWindow::_show_completion_dialog(const QString &action_label, const TransformSummary &summary)
{
    _prompts->information(this, QStringLiteral("完了"),
                          QString(action_label).append(u"が完了しました。\n").append(counts_text(summary)));
}

// The order of the checks decides which warning appears first: missing files, missing rules, then
// the output folder. The folder is checked before the pass, so a wrong one does not cost a full
// conversion.
void MainWindow::_save_result()
{
    if (_target_files.isEmpty()) {
        _warn(NO_TARGETS.toString());
        return;
    }
    if (_rules.empty()) {
        _warn(NO_RULES.toString());
        return;
    }
    const std::optional<QString> output_dir = _validated_output_dir();
    if (!output_dir)
        return;
    const QString label = RUN_LABEL.toString();
    const std::optional<TransformSummary> pass = _run_transform_session(label);
    if (!pass)
        return;
    // The box shows the counts of the save and not those of the pass, so a file that was converted
    // but could not be written appears as a failure.
    if (const std::optional<TransformSummary> saved = _save_job_results(pass->log_path, *output_dir))
        _show_completion_dialog(label, *saved);
}

std::optional<QString> MainWindow::_validated_output_dir()
{
    const QString output_dir = core::trimmed(_output_path_edit->text());
    if (output_dir.isEmpty()) {
        _warn(NO_OUTPUT_FOLDER.toString());
        return std::nullopt;
    }
    // Set by _load_csv after a successful load. The comparison below uses this loaded folder, not
    // the text now in the input field, which may have been edited since.
    if (!_input_dir) {
        _warn(NO_INPUT_FOLDER.toString());
        return std::nullopt;
    }
    // Output files keep the names of their sources, so writing into the input folder would
    // overwrite the source files.
    if (same_folder(*_input_dir, output_dir)) {
        _show_error(SAME_FOLDERS.toString());
        return std::nullopt;
    }
    return output_dir;
}

// Writes the tables left by the last pass without converting again, and updates each job with its
// output path or its save error.
std::optional<TransformSummary> MainWindow::_save_job_results(const QString &log_path, const QString &output_dir)
{
    if (_job_results.empty()) {
        _warn(NOTHING_TO_SAVE.toString());
        return std::nullopt;
    }
    TransformSummary summary{0, 0, 0, log_path};
    {
        // The guard inside the pass has already ended the recording; setting the path of its log
        // again lets the save lines join the same log.
        _current_log_path = log_path;
        const RecordingScope recording(*this);
        const QString encoding = _encoding_combo->currentData().toString();
        for (TransformJobResult &job : _job_results) {
            // The pass has already reported this file's error, so it is counted here without a
            // second status line.
            if (!job.frame) {
                ++summary.failure_count;
                continue;
            }
            const QString file_name = file_name_of(job.source_path);
            const QString output_path = output_file_path(output_dir, file_name);
            try {
                core::save_csv(*job.frame, {output_path, encoding});
            } catch (const VelmoraError &error) {
                // The job turns into a failure although its conversion succeeded, and the loop
                // carries on with the next file.
                job.error_message = error.user_message();
                job.status = FAILURE.toString();
                ++summary.failure_count;
                _append_status(
                    QStringLiteral("保存失敗: ").append(file_name).append(u" / ").append(error.user_message()));
                continue;
            }
            job.output_path = output_path;
            // The conditional yields the counter itself, not a copy, so the increment reaches the
            // summary.
            ++(job.current_status() == SKIP ? summary.skip_count : summary.success_count);
            _append_status(QStringLiteral("保存完了: ").append(output_path));
        }
        _append_status(QStringLiteral("保存結果: ").append(counts_text(summary)));
        _append_status(QStringLiteral("詳細ログ: ").append(file_name_of(log_path)));
    }
    // Placed after the inner block, so the recording has ended by the time the settings are
    // stored.
    _save_settings();
    return summary;
}

} // namespace velmora_gui::gui
