// The logging.ini reader on arbitrary bytes: a checked configuration or
// LoggingConfigError. Every formatter of a configuration that was accepted renders
// a record. Nothing is applied, so no handler opens a file.
#include "fuzz_support.h"

#include "velmora_gui/logging_config.h"
#include "velmora_gui/logging_utils.h"

using namespace velmora_gui;
using namespace velmora_gui::logging_detail;
using velmora_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = velmora_fuzz::write_scratch(QStringLiteral("logging.ini"), data, size);
    // Built on the first run and kept, which works because the scratch folder stays the same for
    // the life of the process.
    static const QHash<QString, QString> defaults{
        {QStringLiteral("log_file"), velmora_fuzz::scratch_path(QStringLiteral("log/app.log"))}};

    LoggingConfig config;
    try {
        config = read_logging_config(path, defaults);
    } catch (const LoggingConfigError &error) {
        // The path must appear in the text whatever the reason for the refusal was.
        check(QString::fromUtf8(error.what()).contains(path), "the error names the file", error.what());
        return 0;
    }

    // The message itself holds percent signs and a placeholder, so a renderer that expanded its
    // own output a second time would meet them here.
    const QString message = QStringLiteral("100% 完了 %s %(name)s");
    RecordFields record;
    record.levelno = 40;
    record.levelname = u"ERROR";
    record.name = u"velmora_gui";
    record.message = message;
    record.created = 1766100000.25;
    record.process = 4242;
    record.thread = 7;
    for (const FormatterConfig &formatter : config.formatters) {
        try {
            // Compiling and rendering share one try block, so an invalid_argument from either
            // breaks the contract: the reader should have refused such a formatter already.
            const LineFormat format(formatter.format, formatter.datefmt, formatter.style, formatter.validate);
            QString line;
            format.render(line, record);
        } catch (const std::invalid_argument &error) {
            velmora_fuzz::broken("an accepted formatter compiles", error.what());
        }
    }
    for (const HandlerConfig &handler : config.handlers) {
        // A handler may leave its formatter empty; a name that is given must match a formatter in
        // the same configuration exactly.
        if (handler.formatter.isEmpty())
            continue;
        bool found = false;
        for (const FormatterConfig &formatter : config.formatters)
            found = found || formatter.name == handler.formatter;
        check(found, "a handler's formatter exists", handler.formatter);
    }
    for (const HandlerConfig &handler : config.handlers) {
        // Handlers that do not write to a file are skipped, because their filename carries no
        // promise.
        if (handler.to_file())
            check(!handler.filename.contains(QChar(0)), "a file name holds no NUL", handler.name);
    }
    return 0;
}
