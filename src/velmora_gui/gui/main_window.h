// The main window: input folders, rule list, presets, pre-check and run.
#pragma once

#include "velmora_gui/core/dataframe.h"
#include "velmora_gui/core/rules.h"
#include "velmora_gui/core/transform_engine.h"
#include "velmora_gui/gui/prompts.h"
#include "velmora_gui/settings.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QListWidget;
class QLineEdit;
class QPoint;
class QPushButton;
class QSplitter;
class QTextEdit;

namespace velmora_gui::gui {

// One choice of the encoding selector: what it shows, and the codec name that goes
// into the read and write options and the settings.
struct EncodingChoice {
    QStringView label;
    QStringView codec;
};

inline constexpr std::array<EncodingChoice, 4> ENCODINGS{{
    {u"UTF-8", u"utf-8"},
    {u"UTF-8 with BOM", u"utf-8-sig"},
    {u"CP932", u"cp932"},
    {u"Shift_JIS", u"shift_jis"},
}};

// The outcome of one target file of a pass; the writing of a run updates it in place.
struct TransformJobResult {
    QString source_path;
    // The engine's result; none when the file failed in the pass.
    std::optional<core::DataFrame> frame{};
    // The user message of the error that failed the file, in the pass or when written.
    QString error_message{};
    std::optional<QString> output_path{};
    std::optional<core::TransformReport> report{};
    // The stored status word: "success", "skip" or "failure".
    QString status = QStringLiteral("success");

    // "failure" when an error is recorded, else "skip" when the report skipped
    // something, else the stored status.
    QString current_status() const
    {
        if (!error_message.isEmpty())
            return QStringLiteral("failure");
        if (report && report->has_skip())
            return QStringLiteral("skip");
        return status;
    }
    bool is_success() const { return current_status() == u"success"; }
};

// The counts of a pass or of the writing of a run.
struct TransformSummary {
    qsizetype success_count;
    qsizetype skip_count;
    qsizetype failure_count;
    // The run log file that the pass recorded into.
    QString log_path;
};

// The only top-level window. It owns the user's work (source table, rules, targets,
// job results, settings) and does everything in its handlers on the GUI thread.
//
// Each area below lists its operations, then the private helpers of that area. The
// operations are public so that tests drive them headless; the state is private and
// reached by tests through MainWindowTestAccess. Every modal box, chooser, text input,
// menu and dialog goes through prompts().
class MainWindow : public QMainWindow {
    Q_OBJECT
    friend class MainWindowTestAccess;

public:
    // `prompts` null: the real Qt boxes. A box may already open during construction
    // (unreadable settings, a preset that fails to load), so tests pass theirs here.
    explicit MainWindow(std::unique_ptr<Prompts> prompts = nullptr);
    ~MainWindow() override;

    Prompts &prompts() { return *_prompts; }
    void set_prompts(std::unique_ptr<Prompts> prompts);

    // ---- Construction and settings ----
public:
    QString _window_title() const;
    void _build_ui();
    // Copies _settings into the widgets; the folder texts as stored, untrimmed.
    void _load_settings_into_ui();
    // Selects the item whose data equals `value`, else the first item.
    void _set_combo_value(QComboBox *combo, const QString &value);
    // Builds the settings from the widgets, keeps them and writes them; a failed write
    // is shown as an error and changes nothing else.
    void _save_settings();

private:
    // Runs a handler so that no exception leaves it into Qt's event loop: anything
    // the handler did not deal with itself is shown as an error.
    void _guarded(const std::function<void()> &handler);

    // ---- Status pane, message boxes and run log ----
public:
    // The status pane (as plain text), the program log and, while recording, the run log.
    void _append_status(const QString &message);
    // The program log and, while recording, the run log; never the pane.
    void _append_detail_status(const QString &message);
    // Appends one stamped line to the run log while recording, else does nothing.
    // Throws std::runtime_error when the file cannot be written.
    void _write_log_line(const QString &message);
    // log/ under the application folder, created when missing.
    QString _log_dir();
    // Starts a recording block headed by `label` in log/app.log and returns its path.
    QString _start_status_session(const QString &label);
    void _end_status_session();
    // A warning box titled "確認"; not logged.
    void _warn(const QString &message);
    // Logged at error level, then a critical box titled "エラー".
    void _show_error(const QString &message);
    // The text that follows a fixed message when a failure is reported: a program
    // error's user message, else the error's own description.
    static QString _error_description(const std::exception &error);

private:
    // Helpers of this area.

    // ---- Input folder and target list ----
public:
    void _select_csv();
    void _select_save_path();
    void _load_csv();
    void _refresh_target_list();

private:
    // Helpers of this area.

    // ---- Rule list ----
public:
    void _add_rule();
    void _edit_rule();
    void _remove_rule();
    void _move_rule_up();
    void _move_rule_down();
    void _move_rule(int offset);
    // Refills the list from _rules; makes `selected_row` current when given.
    void _refresh_rule_list(std::optional<int> selected_row = std::nullopt);

private:
    // Helpers of this area.

    // ---- Pass and save ----
public:
    void _run_transform();
    // None when a precondition fails.
    std::optional<TransformSummary> _run_transform_session(const QString &action_label);
    void _append_rule_report_lines(const QString &file_name, const core::TransformReport &report);
    QString _job_status_message(const QString &file_name, const QString &status) const;
    TransformSummary _refresh_result_summary(const QString &action_label, const QString &log_path);
    void _show_completion_dialog(const QString &action_label, const TransformSummary &summary);
    void _save_result();
    // None after a message was shown.
    std::optional<QString> _validated_output_dir();
    // None when there is no job result.
    std::optional<TransformSummary> _save_job_results(const QString &log_path, const QString &output_dir);

private:
    // Helpers of this area.

    // ---- Presets ----
public:
    // data/presets under the application folder; creates nothing.
    QString _preset_dir() const;
    void _load_presets();
    void _load_selected_preset(int index);
    void _show_preset_menu(const QPoint &position);
    void _rename_preset_file();
    void _delete_preset_file();
    void _save_preset_file();
    void _load_initial_preset();

private:
    // Helpers of this area.

    // ---- State ----
    std::unique_ptr<Prompts> _prompts;

    core::DataFrame _source_frame;
    std::vector<core::TransformRule> _rules;
    AppSettings _settings;
    std::optional<QString> _input_dir;
    QStringList _target_files;
    std::vector<TransformJobResult> _job_results;
    bool _preset_loading = false;
    std::optional<QString> _current_log_path;

    // ---- Widgets (owned by the window through Qt's parent tree) ----
    QLineEdit *_path_edit = nullptr;
    QPushButton *_browse_button = nullptr;
    QLineEdit *_output_path_edit = nullptr;
    QPushButton *_output_browse_button = nullptr;
    QComboBox *_encoding_combo = nullptr;
    QPushButton *_load_button = nullptr;
    QComboBox *_preset_combo = nullptr;
    QPushButton *_save_preset_button = nullptr;
    QSplitter *_main_splitter = nullptr;
    QListWidget *_target_list = nullptr;
    QListWidget *_rule_list = nullptr;
    QPushButton *_add_rule_button = nullptr;
    QPushButton *_edit_rule_button = nullptr;
    QPushButton *_move_up_button = nullptr;
    QPushButton *_move_down_button = nullptr;
    QPushButton *_remove_rule_button = nullptr;
    QPushButton *_run_button = nullptr;
    QPushButton *_save_button = nullptr;
    QTextEdit *_status_log = nullptr;
};

} // namespace velmora_gui::gui
