// A text that no file can hold (an unpaired surrogate, pasted in) reaches the rule or
// the settings as it is; the save that would change it refuses, says why, and leaves
// the file as it was.
#include "main_window_testing.h"

#include <QtTest>

using namespace velmora_gui;
using namespace velmora_gui::gui;
using namespace velmora_gui::gui::testing;

namespace {

// The preset name "p" queued for the save prompt below must lead to this path, or the test would
// compare a file that the save does not touch.
const QString PRESET_FILE = QStringLiteral("data/presets/p.json");

// The table has one row and one column named c, the column that the replace rule is pointed at.
// The row count given to the frame matches the single cell.
core::DataFrame one_column_table()
{
    core::StringColumnBuilder cells;
    cells.append(QStringLiteral("x"));
    core::DataFrame frame(1);
    frame.append_column(QStringLiteral("c"), cells.finish());
    return frame;
}

} // namespace

class TestMainWindowUnwritableText : public QObject {
    Q_OBJECT

    TestFolders _folders;

private slots:
    void init() { _folders.start(); }
    void cleanup() { _folders.finish(); }

    void preset_save_refuses_it()
    {
        const QByteArray old_preset(R"({"schema_version": 1, "rules": []})");
        write_app_file(PRESET_FILE, old_preset);
        TestWindow test;
        MainWindowTestAccess access = test.access();
        access.source_frame() = one_column_table();
        const QString pasted = QStringLiteral("a") + QChar(0xD800);
        // Queued before the click, because the rule dialog opens and is answered inside click():
        // the new rule is checked straight afterwards.
        test.prompts->dialogs.push_back([&](QDialog *dialog) {
            RuleDialogForm form(dialog);
            form.type->setCurrentIndex(3); // 文字列置換
            form.column->setEditText(QStringLiteral("c"));
            form.value1->setText(pasted);
            return form.ok();
        });
        access.add_rule_button()->click();
        QCOMPARE(access.rules().size(), size_t(1));
        QCOMPARE(access.rules()[0].params.text(u"from_text"), pasted);

        test.prompts->texts.push_back(QStringLiteral("p"));
        // The file p.json already exists here, so an answer to a question is queued along with the
        // name.
        test.prompts->questions.push_back(QMessageBox::Yes);
        access.save_preset_button()->click();
        const auto errors = test.prompts->of_kind(QStringLiteral("critical"));
        QCOMPARE(errors.size(), size_t(1));
        // The message counts characters from 1: "a" is character 1 and the lone surrogate is
        // character 2.
        QCOMPARE(errors[0].text, QStringLiteral("プリセット保存に失敗しました。%1: the text at /rules/0/from_text holds an "
                                                "unpaired surrogate U+D800 at character 2, which UTF-8 cannot encode")
                                     .arg(QDir::toNativeSeparators(app_path(PRESET_FILE))));
        QCOMPARE(read_app_file(PRESET_FILE), old_preset);
    }

    void settings_save_refuses_it()
    {
        TestWindow test;
        MainWindowTestAccess access = test.access();
        // The first save runs while the text can still be written, which gives a file to compare
        // with after the refused save.
        test.window->_save_settings();
        const QByteArray old_settings = read_app_file(SETTINGS_FILE);
        access.path_edit()->setText(QStringLiteral("/入力") + QChar(0xDC00));
        test.window->_save_settings();
        const auto errors = test.prompts->of_kind(QStringLiteral("critical"));
        QCOMPARE(errors.size(), size_t(1));
        // "/", "入" and "力" are characters 1 to 3, so the surrogate is reported at 4.
        QCOMPARE(errors[0].text, QStringLiteral("設定ファイルの保存に失敗しました。%1: the text at /input_folder holds an "
                                                "unpaired surrogate U+DC00 at character 4, which UTF-8 cannot encode")
                                     .arg(QDir::toNativeSeparators(app_path(SETTINGS_FILE))));
        QCOMPARE(read_app_file(SETTINGS_FILE), old_settings);
    }
};

QTEST_MAIN(TestMainWindowUnwritableText)
#include "test_main_window_unwritable_text.moc"
