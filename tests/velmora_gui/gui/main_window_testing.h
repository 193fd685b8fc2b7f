// Test support for the main window and its rule dialog: access to the window's state
// and widgets, a window built with scripted prompts, the dialog's fields, the test's
// own application folder, a capture of the program log (the standard error stream of
// the built-in configuration) and the texts the window shows and records.
#pragma once

#include "scripted_prompts.h"

#include "velmora_gui/core/rules.h"
#include "velmora_gui/core/text.h"
#include "velmora_gui/gui/main_window.h"
#include "velmora_gui/gui/rule_dialog.h"
#include "velmora_gui/logging_utils.h"
#include "velmora_gui/test_support.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace velmora_gui::gui {

// The window's private state and widgets, by reference.
class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(MainWindow &window) : _w(window) {}

    core::DataFrame &source_frame() { return _w._source_frame; }
    std::vector<core::TransformRule> &rules() { return _w._rules; }
    AppSettings &settings() { return _w._settings; }
    std::optional<QString> &input_dir() { return _w._input_dir; }
    QStringList &target_files() { return _w._target_files; }
    std::vector<TransformJobResult> &job_results() { return _w._job_results; }
    bool &preset_loading() { return _w._preset_loading; }
    std::optional<QString> &current_log_path() { return _w._current_log_path; }

    QLineEdit *path_edit() { return _w._path_edit; }
    QPushButton *browse_button() { return _w._browse_button; }
    QLineEdit *output_path_edit() { return _w._output_path_edit; }
    QPushButton *output_browse_button() { return _w._output_browse_button; }
    QComboBox *encoding_combo() { return _w._encoding_combo; }
    QPushButton *load_button() { return _w._load_button; }
    QComboBox *preset_combo() { return _w._preset_combo; }
    QPushButton *save_preset_button() { return _w._save_preset_button; }
    QSplitter *main_splitter() { return _w._main_splitter; }
    QListWidget *target_list() { return _w._target_list; }
    QListWidget *rule_list() { return _w._rule_list; }
    QPushButton *add_rule_button() { return _w._add_rule_button; }
    QPushButton *edit_rule_button() { return _w._edit_rule_button; }
    QPushButton *move_up_button() { return _w._move_up_button; }
    QPushButton *move_down_button() { return _w._move_down_button; }
    QPushButton *remove_rule_button() { return _w._remove_rule_button; }
    QPushButton *run_button() { return _w._run_button; }
    QPushButton *save_button() { return _w._save_button; }
    QTextEdit *status_log() { return _w._status_log; }

    // Runs `handler` as the window runs its connected handlers.
    void guarded(const std::function<void()> &handler) { _w._guarded(handler); }

private:
    MainWindow &_w;
};

namespace testing {

// The plain file helpers, found with the window ones.
using velmora_gui::testing::read_bytes;
using velmora_gui::testing::write_bytes;

// A window whose boxes are answered by `prompts`; `script` fills in answers before
// construction, since construction may already ask.
struct TestWindow {
    explicit TestWindow(const std::function<void(ScriptedPrompts &)> &script = {})
    {
        auto scripted = std::make_unique<ScriptedPrompts>();
        if (script)
            script(*scripted);
        prompts = scripted.get();
        window = std::make_unique<MainWindow>(std::move(scripted));
    }

    MainWindowTestAccess access() { return MainWindowTestAccess(*window); }

    ScriptedPrompts *prompts = nullptr;
    std::unique_ptr<MainWindow> window;
};

// The texts of a list's items, top to bottom.
inline QStringList item_texts(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

// The texts of a selector's entries, in order.
inline QStringList combo_items(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// The lines of the status pane; none when it is empty.
inline QStringList pane_lines(MainWindowTestAccess access)
{
    const QString text = access.status_log()->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// Chooses the encoding whose codec name is `codec`.
inline void select_encoding(MainWindowTestAccess access, const QString &codec)
{
    access.encoding_combo()->setCurrentIndex(access.encoding_combo()->findData(codec));
}

// The rule of one JSON rule object.
inline core::TransformRule rule_of(const char *json) { return core::rule_from_dict(core::RuleDict::parse(json)); }

// The rules of a JSON list of rule objects.
inline std::vector<core::TransformRule> rules_of(const QString &json)
{
    std::vector<core::TransformRule> rules;
    for (const core::RuleDict &dict : core::RuleDict::parse(core::to_utf8(json)))
        rules.push_back(core::rule_from_dict(dict));
    return rules;
}

// The rule dialog's widgets, found by role, for tests that act as the user.
struct RuleDialogForm {
    explicit RuleDialogForm(QDialog *shown)
        : dialog(qobject_cast<RuleDialog *>(shown)), form(shown->findChild<QFormLayout *>("form")),
          type(shown->findChild<QComboBox *>("type_combo")), column(shown->findChild<QComboBox *>("target_column")),
          list(shown->findChild<QListWidget *>("multi_columns")),
          button_row(shown->findChild<QWidget *>("multi_button_row")),
          up(shown->findChild<QPushButton *>("multi_move_up_button")),
          down(shown->findChild<QPushButton *>("multi_move_down_button")),
          value1(shown->findChild<QLineEdit *>("value1")), value2(shown->findChild<QLineEdit *>("value2")),
          help(shown->findChild<QLabel *>("help_label")), buttons(shown->findChild<QDialogButtonBox *>("button_box"))
    {
    }
    explicit RuleDialogForm(RuleDialog &shown) : RuleDialogForm(static_cast<QDialog *>(&shown)) {}

    QString label(QWidget *field) const
    {
        auto *label = qobject_cast<QLabel *>(form->labelForField(field));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // A row counts as shown when its field and its label (if any) are not hidden.
    bool shown(QWidget *field) const
    {
        QWidget *label = form->labelForField(field);
        return !field->isHidden() && (!label || !label->isHidden());
    }
    QStringList entries() const { return item_texts(list); }
    QStringList selected() const
    {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->isSelected())
                texts.append(list->item(row)->text());
        return texts;
    }
    // Selects in the order given, as a user clicking them would.
    void select(const QStringList &names) const
    {
        for (const QString &name : names)
            list->findItems(name, Qt::MatchExactly).value(0)->setSelected(true);
    }
    // Presses OK as the user would; the result is the dialog's, as exec() would give.
    int ok() const
    {
        buttons->button(QDialogButtonBox::Ok)->click();
        return dialog->result();
    }

    RuleDialog *dialog;
    QFormLayout *form;
    QComboBox *type;
    QComboBox *column;
    QListWidget *list;
    QWidget *button_row;
    QPushButton *up;
    QPushButton *down;
    QLineEdit *value1;
    QLineEdit *value2;
    QLabel *help;
    QDialogButtonBox *buttons;
};

// A widget as a fault message names it: its object name, else its text, else its class.
inline QString widget_name(const QWidget *widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return QString::fromLatin1(widget->metaObject()->className());
}

// Where the shown widgets of `top` do not fit: two shown children of one layout or
// splitter that intersect, one that reaches outside its parent, or one squeezed below
// the minimum its layout would give it (for a widget whose height follows its width,
// wrapped text, the height it needs at its width). Empty when everything fits.
inline QStringList layout_faults(QWidget *top)
{
    QStringList faults;
    QList<QWidget *> parents = top->findChildren<QWidget *>();
    parents.prepend(top);
    for (const QWidget *parent : parents) {
        if (!parent->isVisible() || (!parent->layout() && !qobject_cast<const QSplitter *>(parent)))
            continue;
        QList<QWidget *> shown;
        for (QObject *child : parent->children())
            if (auto *widget = qobject_cast<QWidget *>(child); widget && widget->isVisible() && !widget->isWindow())
                shown.append(widget);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (!parent->rect().contains(shown[i]->geometry()))
                faults.append(widget_name(shown[i]) + QStringLiteral(" reaches outside ") + widget_name(parent));
            const QSize minimum = QWidgetItem(shown[i]).minimumSize();
            const int minimum_height =
                shown[i]->hasHeightForWidth() ? shown[i]->heightForWidth(shown[i]->width()) : minimum.height();
            if (shown[i]->width() < minimum.width() || shown[i]->height() < minimum_height)
                faults.append(widget_name(shown[i]) + QStringLiteral(" is squeezed below its minimum"));
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    faults.append(widget_name(shown[i]) + QStringLiteral(" overlaps ") + widget_name(shown[j]));
        }
    }
    return faults;
}

// The files of the test's application folder that the window reads and writes.
inline const QString SETTINGS_FILE = QStringLiteral("data/settings.json");
inline const QString LOG_FILE = QStringLiteral("log/app.log");

inline QString app_path(const QString &relative) { return resolve_app_dir() + u'/' + relative; }

// Removes data/ and log/ of the test's application folder.
inline void reset_app_dir()
{
    QDir(app_path(QStringLiteral("data"))).removeRecursively();
    QDir(app_path(QStringLiteral("log"))).removeRecursively();
    QFile::remove(app_path(QStringLiteral("data")));
    QFile::remove(app_path(QStringLiteral("log")));
}

// Writes `bytes` to the file at `relative` under the application folder, creating its folder.
inline void write_app_file(const QString &relative, const QByteArray &bytes)
{
    write_bytes(app_path(relative), bytes);
}

// The bytes of the file at `relative` under the application folder, as read_bytes gives them.
inline QByteArray read_app_file(const QString &relative)
{
    return read_bytes(app_path(relative));
}

// A clean application folder and a new temporary folder for every test function:
// start() belongs in init(), finish() in cleanup().
class TestFolders {
public:
    void start()
    {
        reset_app_dir();
        _temp = std::make_unique<QTemporaryDir>();
        QVERIFY(_temp->isValid());
    }
    void finish()
    {
        _temp.reset();
        reset_app_dir();
    }

    // The temporary folder.
    QString path() const { return _temp->path(); }

private:
    std::unique_ptr<QTemporaryDir> _temp;
};

// The time stamp of a program log line and of a run log line, as a pattern.
inline const QString STAMP = QStringLiteral(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)");

// One run log block headed by `label` with `messages`, as a pattern of its whole text.
inline QString block_pattern(const QString &label, const QStringList &messages)
{
    QString pattern = QStringLiteral("\\n\\[%1\\] ===== %2 =====\\n").arg(STAMP, QRegularExpression::escape(label));
    for (const QString &message : messages)
        pattern.append(STAMP).append(u' ').append(QRegularExpression::escape(message)).append(QStringLiteral("\\n"));
    return pattern;
}

// Fails the test unless `pattern` matches the whole of `text`.
inline void verify_whole_match(const QString &text, const QString &pattern)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    QVERIFY2(expression.match(text).hasMatch(),
             qPrintable(QStringLiteral("text:\n%1\npattern:\n%2").arg(text, pattern)));
}

// Sends the standard error stream into a temporary file while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        _file = std::tmpfile();
        _saved = ::dup(STDERR_FILENO);
        ::dup2(::fileno(_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
        std::fclose(_file);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Everything written so far, as UTF-8.
    QString text() const
    {
        std::fflush(stderr);
        struct stat info {};
        ::fstat(::fileno(_file), &info);
        QByteArray bytes(qsizetype(info.st_size), '\0');
        const ssize_t read = ::pread(::fileno(_file), bytes.data(), size_t(bytes.size()), 0);
        bytes.truncate(read < 0 ? 0 : qsizetype(read));
        return QString::fromUtf8(bytes);
    }

    // Whether a program log line at `level` ("INFO", "ERROR") ends in `message`.
    bool has_line(const QString &level, const QString &message) const
    {
        return text().contains(u' ' + level + QStringLiteral(" velmora_gui ") + message + u'\n');
    }

    // The messages of the program log lines at `level`, in order.
    QStringList messages(const QString &level) const
    {
        QStringList found;
        const QRegularExpression line(QStringLiteral("^%1 %2 velmora_gui (.*)$").arg(STAMP, level),
                                      QRegularExpression::MultilineOption);
        for (const QRegularExpressionMatch &match : line.globalMatch(text()))
            found.append(match.captured(1));
        return found;
    }

private:
    std::FILE *_file = nullptr;
    int _saved = -1;
};

} // namespace testing
} // namespace velmora_gui::gui
