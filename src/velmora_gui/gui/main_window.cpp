#include "velmora_gui/gui/main_window.h"

#include "velmora_gui/core/file_io.h"
#include "velmora_gui/core/regular_file.h"
#include "velmora_gui/core/text.h"
#include "velmora_gui/errors.h"
#include "velmora_gui/logging_utils.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStringEncoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace velmora_gui::gui {

namespace {

constexpr QStringView SETTINGS_READ_FAILED = u"設定ファイルの読込に失敗しました。既定の設定で起動します。";
constexpr QStringView SETTINGS_SAVE_FAILED = u"設定ファイルの保存に失敗しました。";
constexpr QStringView UNEXPECTED_FAILURE = u"処理中にエラーが発生しました。";
constexpr QStringView UNKNOWN_FAILURE = u"原因不明のエラーです。";

struct TimeStamp {
    qint64 second = -1;
    QString text;
    QByteArray utf8;
};

// Made once per second: a run writes a line per changed or skipped cell, and local
// time costs a time-zone lookup (glibc reads /etc/localtime again) and a locale
// format on every call.
const TimeStamp &current_time_stamp()
{
    static TimeStamp stamp;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (now != stamp.second) {
        stamp.text = QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        stamp.utf8 = stamp.text.toUtf8();
        stamp.second = now;
    }
    return stamp;
}

QString time_stamp() { return current_time_stamp().text; }

// Opened and closed for every write, so that nothing is held or buffered between
// lines. Straight through the C library: QFile's open adds two stat calls and a seek
// per line, which a run with a line per changed or skipped cell pays millions of
// times. Text mode (Windows) gives the platform's line end.
#ifndef Q_OS_WIN
bool take_back(int fd, off_t size) { return ::ftruncate(fd, size) == 0; }
#endif

void append_to_file(const QString &path, QByteArrayView bytes)
{
    const auto failure = [&](const char *what, const std::string &reason) {
        return std::runtime_error(QStringLiteral("cannot %1 the run log %2: %3")
                                      .arg(QString::fromLatin1(what), QDir::toNativeSeparators(path),
                                           QString::fromLocal8Bit(reason.c_str()))
                                      .toStdString());
    };
#ifdef Q_OS_WIN
    const int fd = ::_wopen(reinterpret_cast<const wchar_t *>(path.utf16()),
                            _O_WRONLY | _O_APPEND | _O_CREAT | _O_TEXT | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    // The run log keeps its path for the whole run: encoded once, not per line.
    static QString encoded_for;
    static QByteArray encoded;
    if (encoded.isEmpty() || path != encoded_for) {
        encoded = QFile::encodeName(path);
        encoded_for = path;
    }
    // Never waits: a named pipe or a device there is refused, not written.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
#endif
    std::error_code code;
    if (fd < 0) {
        code = std::error_code(errno, std::generic_category());
        // A named pipe without a reader refuses a writer that does not wait: say what it is.
        if (errno == ENXIO) {
            std::error_code ignored;
            if (const std::error_code kind = core::kind_error(std::filesystem::status(core::fs_path(path), ignored).type()))
                code = kind;
        }
    } else {
        const std::filesystem::file_type type = core::type_of(fd, code);
        if (!code)
            code = core::kind_error(type);
    }
    if (code) {
        if (fd >= 0)
            ::close(fd);
        throw failure("open", code.message());
    }
#ifndef Q_OS_WIN
    // A line the disk takes only in part is taken back, so that the next writer of
    // the file (a program log handler may share it) does not continue half a line.
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
#endif
    for (qsizetype done = 0; done < bytes.size();) {
        const auto count = ::write(fd, bytes.constData() + done, unsigned(bytes.size() - done));
        if (count <= 0) {
            const int error = errno;
#ifndef Q_OS_WIN
            // The write's own reason is the one reported, whether or not this succeeds.
            if (done > 0 && sized)
                take_back(fd, before.st_size);
#endif
            ::close(fd);
            throw failure("write", std::strerror(error));
        }
        done += count;
    }
    if (::close(fd) != 0)
        throw failure("write", std::strerror(errno));
}

void append_to_file(const QString &path, const QString &text) { append_to_file(path, QByteArrayView(text.toUtf8())); }

QLabel *new_label(const QString &text) { return new QLabel(text); }

QPushButton *button(const QString &text, const QString &object_name)
{
    auto *result = new QPushButton(text);
    result->setObjectName(object_name);
    return result;
}

// A pane of the splitter: a plain widget with a vertical layout.
QVBoxLayout *pane(QWidget *widget, const QString &object_name, int bottom_margin)
{
    widget->setObjectName(object_name);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, bottom_margin);
    layout->setSpacing(4);
    return layout;
}

QListWidget *list_widget(const QString &object_name, int minimum_height)
{
    auto *list = new QListWidget;
    list->setObjectName(object_name);
    list->setMinimumHeight(minimum_height);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return list;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<Prompts> prompts)
    : QMainWindow(nullptr), _prompts(prompts ? std::move(prompts) : std::make_unique<QtPrompts>())
{
    // An unreadable or rejected settings file must not keep the program from starting:
    // the user is told, and the defaults stand until the next save replaces the file.
    try {
        _settings = load_settings();
    } catch (const std::exception &error) {
        _show_error(SETTINGS_READ_FAILED.toString().append(_error_description(error)));
    }
    setWindowTitle(_window_title());
    resize(900, 620);
    setMinimumSize(760, 520);
    _build_ui();
    // Below what the panes need, buttons would be drawn over the lists and the status
    // pane cut off; how much that is depends on the fonts.
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()));
    _guarded([this] { _load_presets(); });
    _load_settings_into_ui();
    _guarded([this] { _load_initial_preset(); });
    _preset_combo->setToolTip(QStringLiteral("保存済みプリセットを選択して読込できます。"));
    _save_preset_button->setToolTip(QStringLiteral("現在のルールを名前付きで保存します。"));
}

MainWindow::~MainWindow() = default;

void MainWindow::set_prompts(std::unique_ptr<Prompts> prompts)
{
    _prompts = prompts ? std::move(prompts) : std::make_unique<QtPrompts>();
}

QString MainWindow::_window_title() const { return QStringLiteral("Velmora"); }

void MainWindow::_build_ui()
{
    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("central"));
    setCentralWidget(central);
    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(8);

    auto *top_box = new QGroupBox(QStringLiteral("入力"));
    top_box->setObjectName(QStringLiteral("top_box"));
    auto *top = new QGridLayout(top_box);
    top->setContentsMargins(8, 12, 8, 8);
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(6);
    _path_edit = new QLineEdit;
    _path_edit->setObjectName(QStringLiteral("path_edit"));
    _browse_button = button(QStringLiteral("入力フォルダ選択"), QStringLiteral("browse_button"));
    _output_path_edit = new QLineEdit;
    _output_path_edit->setObjectName(QStringLiteral("output_path_edit"));
    _output_browse_button = button(QStringLiteral("出力フォルダ選択"), QStringLiteral("output_browse_button"));
    _encoding_combo = new QComboBox;
    _encoding_combo->setObjectName(QStringLiteral("encoding_combo"));
    _encoding_combo->setMaximumWidth(180);
    for (const EncodingChoice &choice : ENCODINGS)
        _encoding_combo->addItem(choice.label.toString(), choice.codec.toString());
    _load_button = button(QStringLiteral("CSV読込"), QStringLiteral("load_button"));
    top->addWidget(new_label(QStringLiteral("入力フォルダ")), 0, 0);
    top->addWidget(_path_edit, 0, 1);
    top->addWidget(_browse_button, 0, 2);
    top->addWidget(new_label(QStringLiteral("出力フォルダ")), 1, 0);
    top->addWidget(_output_path_edit, 1, 1);
    top->addWidget(_output_browse_button, 1, 2);
    top->addWidget(new_label(QStringLiteral("入力文字コード")), 2, 0);
    top->addWidget(_encoding_combo, 2, 1, Qt::AlignLeft);
    top->addWidget(_load_button, 2, 2);
    root->addWidget(top_box);

    auto *preset_row = new QHBoxLayout;
    preset_row->setSpacing(6);
    _preset_combo = new QComboBox;
    _preset_combo->setObjectName(QStringLiteral("preset_combo"));
    _preset_combo->setMinimumWidth(220);
    _save_preset_button = button(QStringLiteral("プリセット保存"), QStringLiteral("save_preset_button"));
    preset_row->addWidget(new_label(QStringLiteral("プリセット")));
    preset_row->addWidget(_preset_combo);
    preset_row->addWidget(_save_preset_button);
    preset_row->addStretch(1);
    root->addLayout(preset_row);

    _main_splitter = new QSplitter(Qt::Vertical);
    _main_splitter->setObjectName(QStringLiteral("main_splitter"));
    _main_splitter->setChildrenCollapsible(false);
    _main_splitter->setHandleWidth(8);
    root->addWidget(_main_splitter, 1);

    auto *target_box = new QWidget;
    QVBoxLayout *target_layout = pane(target_box, QStringLiteral("target_box"), 4);
    _target_list = list_widget(QStringLiteral("target_list"), 72);
    target_layout->addWidget(new_label(QStringLiteral("対象ファイル一覧")));
    target_layout->addWidget(_target_list);

    auto *rule_box = new QWidget;
    QVBoxLayout *rule_layout = pane(rule_box, QStringLiteral("rule_box"), 4);
    _rule_list = list_widget(QStringLiteral("rule_list"), 96);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    _add_rule_button = button(QStringLiteral("ルール追加"), QStringLiteral("add_rule_button"));
    _edit_rule_button = button(QStringLiteral("ルール編集"), QStringLiteral("edit_rule_button"));
    _move_up_button = button(QStringLiteral("上へ"), QStringLiteral("move_up_button"));
    _move_down_button = button(QStringLiteral("下へ"), QStringLiteral("move_down_button"));
    _remove_rule_button = button(QStringLiteral("ルール削除"), QStringLiteral("remove_rule_button"));
    for (QPushButton *action : {_add_rule_button, _edit_rule_button, _move_up_button, _move_down_button,
                                _remove_rule_button})
        actions->addWidget(action);
    actions->addStretch(1);
    rule_layout->addWidget(new_label(QStringLiteral("変換ルール")));
    rule_layout->addWidget(_rule_list);
    rule_layout->addLayout(actions);

    auto *result_box = new QWidget;
    QVBoxLayout *result_layout = pane(result_box, QStringLiteral("result_box"), 0);
    auto *result_actions = new QHBoxLayout;
    _run_button = button(QStringLiteral("事前チェック"), QStringLiteral("run_button"));
    _save_button = button(QStringLiteral("実行"), QStringLiteral("save_button"));
    result_actions->addStretch(1);
    result_actions->addWidget(_run_button);
    result_actions->addWidget(_save_button);
    result_actions->addStretch(1);
    _status_log = new QTextEdit;
    _status_log->setObjectName(QStringLiteral("status_log"));
    _status_log->setReadOnly(true);
    _status_log->setMinimumHeight(96);
    result_layout->addLayout(result_actions);
    result_layout->addWidget(new_label(QStringLiteral("実行結果")));
    result_layout->addWidget(_status_log);

    _main_splitter->addWidget(target_box);
    _main_splitter->addWidget(rule_box);
    _main_splitter->addWidget(result_box);
    _main_splitter->setStretchFactor(0, 1);
    _main_splitter->setStretchFactor(1, 3);
    _main_splitter->setStretchFactor(2, 2);
    _main_splitter->setSizes({120, 280, 180});

    const auto on_click = [this](QPushButton *sender, void (MainWindow::*handler)()) {
        connect(sender, &QPushButton::clicked, this,
                [this, handler] { _guarded([this, handler] { (this->*handler)(); }); });
    };
    on_click(_browse_button, &MainWindow::_select_csv);
    on_click(_output_browse_button, &MainWindow::_select_save_path);
    on_click(_load_button, &MainWindow::_load_csv);
    on_click(_add_rule_button, &MainWindow::_add_rule);
    on_click(_edit_rule_button, &MainWindow::_edit_rule);
    on_click(_move_up_button, &MainWindow::_move_rule_up);
    on_click(_move_down_button, &MainWindow::_move_rule_down);
    on_click(_remove_rule_button, &MainWindow::_remove_rule);
    on_click(_run_button, &MainWindow::_run_transform);
    on_click(_save_button, &MainWindow::_save_result);
    connect(_preset_combo, &QComboBox::currentIndexChanged, this,
            [this](int index) { _guarded([this, index] { _load_selected_preset(index); }); });
    on_click(_save_preset_button, &MainWindow::_save_preset_file);
    _preset_combo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_preset_combo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { _guarded([this, &position] { _show_preset_menu(position); }); });
}

void MainWindow::_load_settings_into_ui()
{
    _path_edit->setText(_settings.input_folder);
    _output_path_edit->setText(_settings.output_folder);
    _set_combo_value(_encoding_combo, _settings.encoding);
    if (!_settings.last_preset.isEmpty()) {
        const int index = _preset_combo->findText(_settings.last_preset);
        if (index >= 0)
            _preset_combo->setCurrentIndex(index);
    }
}

void MainWindow::_set_combo_value(QComboBox *combo, const QString &value)
{
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

void MainWindow::_save_settings()
{
    _settings = AppSettings{
        .input_folder = core::trimmed(_path_edit->text()),
        .output_folder = core::trimmed(_output_path_edit->text()),
        .encoding = _encoding_combo->currentData().toString(),
        .last_preset = core::trimmed(_preset_combo->currentText()),
    };
    // The action that saves has already done its work; a settings file that cannot be
    // written is worth telling, not worth undoing that work for.
    try {
        save_settings(_settings);
    } catch (const std::exception &error) {
        _show_error(SETTINGS_SAVE_FAILED.toString().append(_error_description(error)));
    }
}

void MainWindow::_guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        _show_error(UNEXPECTED_FAILURE.toString().append(_error_description(error)));
    } catch (...) {
        _show_error(UNEXPECTED_FAILURE.toString().append(UNKNOWN_FAILURE));
    }
}

void MainWindow::_append_status(const QString &message)
{
    // As plain text: a message that looks like markup (a column named "<b>") must show
    // as it is. Follows the end like QTextEdit::append when the view was at the end.
    QScrollBar *scroll_bar = _status_log->verticalScrollBar();
    const bool at_end = scroll_bar->value() >= scroll_bar->maximum();
    QTextCursor cursor(_status_log->document());
    cursor.movePosition(QTextCursor::End);
    if (!_status_log->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(message);
    if (at_end)
        scroll_bar->setValue(scroll_bar->maximum());
    log_info(message);
    _write_log_line(message);
}

void MainWindow::_append_detail_status(const QString &message)
{
    log_info(message);
    _write_log_line(message);
}

void MainWindow::_write_log_line(const QString &message)
{
    if (!_current_log_path)
        return;
    // One buffer for every line, the message encoded straight into it: a run has a
    // line per changed or skipped cell.
    static QByteArray line;
    static QStringEncoder encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    const QByteArray &stamp = current_time_stamp().utf8;
    line.resize(stamp.size() + 1 + encoder.requiredSpace(message.size()) + 1);
    char *out = std::copy_n(stamp.constData(), stamp.size(), line.data());
    *out++ = ' ';
    out = encoder.appendToBuffer(out, message);
    if (encoder.hasError()) {
        // A lone surrogate: the encoder would write U+FFFD where toUtf8() writes '?'.
        encoder.resetState();
        const QByteArray bytes = message.toUtf8();
        out = std::copy_n(bytes.constData(), bytes.size(), line.data() + stamp.size() + 1);
    }
    *out++ = '\n';
    append_to_file(*_current_log_path, QByteArrayView(line.constData(), out - line.constData()));
}

QString MainWindow::_log_dir()
{
    const QString folder = resolve_app_dir() + QStringLiteral("/log");
    if (!QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("cannot create the log folder %1").arg(QDir::toNativeSeparators(folder)).toStdString());
    return folder;
}

QString MainWindow::_start_status_session(const QString &label)
{
    const QString path = _log_dir() + QStringLiteral("/app.log");
    append_to_file(path, QString());
    _current_log_path = path;
    // A header that cannot be written leaves no recording behind, so later status lines
    // do not keep failing on the same file.
    try {
        append_to_file(path, QStringLiteral("\n[%1] ===== %2 =====\n").arg(time_stamp(), label));
    } catch (...) {
        _current_log_path.reset();
        throw;
    }
    return path;
}

void MainWindow::_end_status_session() { _current_log_path.reset(); }

void MainWindow::_warn(const QString &message) { _prompts->warning(this, QStringLiteral("確認"), message); }

void MainWindow::_show_error(const QString &message)
{
    log_error(message);
    _prompts->critical(this, QStringLiteral("エラー"), message);
}

QString MainWindow::_error_description(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const VelmoraError *>(&error))
        return own->user_message();
    return QString::fromUtf8(error.what());
}

} // namespace velmora_gui::gui
