// The program's entry: logging first, then the window and the event loop.
#include "velmora_gui/gui/main_window.h"
#include "velmora_gui/gui/prompts.h"
#include "velmora_gui/logging_utils.h"

#include <QApplication>
#include <QString>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// QApplication keeps references to these for its whole life.
int g_argc = 0;
char **g_argv = nullptr;

// Why logging could not be configured; shown once the application object exists.
std::optional<QString> g_logging_failure;

void run()
{
    std::unique_ptr<QApplication> owned;
    if (QApplication::instance() == nullptr)
        owned = std::make_unique<QApplication>(g_argc, g_argv);
    if (g_logging_failure)
        velmora_gui::gui::QtPrompts().critical(nullptr, QStringLiteral("エラー"), *g_logging_failure);
    velmora_gui::gui::MainWindow window;
    window.show();
    QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    g_argc = argc;
    g_argv = argv;
    // A write past a file size limit or into a closed pipe then fails with EFBIG or
    // EPIPE and is reported like a full disk; the program goes on.
    velmora_gui::ignore_write_signals();
    try {
        velmora_gui::configure_logging();
    } catch (const std::exception &error) {
        // The reason on a line of its own: it is English and may be long.
        g_logging_failure = QStringLiteral("ログ設定の読込に失敗しました。標準のログ設定で続行します。\n")
                                .append(velmora_gui::gui::MainWindow::_error_description(error));
        const QByteArray line = g_logging_failure->toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        velmora_gui::configure_builtin_logging();
    }
    run();
    return 0;
}
