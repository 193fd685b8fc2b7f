#include "velmora_gui/core/csv_writer.h"

#include "velmora_gui/core/codecs.h"
#include "velmora_gui/core/file_io.h"
#include "velmora_gui/errors.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora_gui::core {

namespace {

constexpr auto SAVE_FAILED_MESSAGE = u"CSV 保存に失敗しました: ";
constexpr auto SAVE_FAILED_USER_MESSAGE = u"CSV の保存に失敗しました。";

// The whole file as text: every field quoted, "" for a quote inside, CR LF after
// every record. Written through a raw pointer into one buffer sized from the
// column totals; only doubled quotes can make it grow.
class CsvText {
public:
    explicit CsvText(qsizetype estimate)
    {
        _text.resize(estimate);
        _out = begin();
    }

    void field(QStringView value, bool last)
    {
        reserve(2 * value.size() + 4);
        *_out++ = u'"';
        for (;;) {
            const qsizetype quote = value.indexOf(u'"');
            const qsizetype length = quote < 0 ? value.size() : quote + 1;
            _out = std::copy_n(value.utf16(), length, _out);
            if (quote < 0)
                break;
            *_out++ = u'"';
            value = value.sliced(length);
        }
        *_out++ = u'"';
        if (last) {
            *_out++ = u'\r';
            *_out++ = u'\n';
        } else {
            *_out++ = u',';
        }
    }

    QString finish()
    {
        _text.truncate(_out - begin());
        return std::move(_text);
    }

private:
    char16_t *begin() { return reinterpret_cast<char16_t *>(_text.data()); }

    void reserve(qsizetype needed)
    {
        const qsizetype used = _out - begin();
        if (_text.size() - used >= needed)
            return;
        _text.resize(std::max(2 * _text.size(), used + needed));
        _out = begin() + used;
    }

    QString _text;
    char16_t *_out = nullptr;
};

QString csv_text(const DataFrame &frame)
{
    const qsizetype width = frame.column_count();
    const qsizetype rows = frame.row_count();
    // Two quotes and a separator per field, one more character per record for CR LF.
    qsizetype estimate = (rows + 1) * (3 * width + 1);
    for (qsizetype col = 0; col < width; ++col)
        estimate += frame.column_name(col).size() + frame.column(col).char_count();

    CsvText text(estimate);
    for (qsizetype col = 0; col < width; ++col)
        text.field(frame.column_name(col), col + 1 == width);
    for (qsizetype row = 0; row < rows; ++row)
        for (qsizetype col = 0; col < width; ++col)
            text.field(frame.column(col).at(row), col + 1 == width);
    return text.finish();
}

} // namespace

void save_csv(const DataFrame &frame, const CsvSaveOptions &options)
{
    try {
        const TextCodec &codec = codec_for(options.encoding);
        // Encoded before the file is touched: an unrepresentable character fails
        // here. A table without columns has no header to write: an empty file.
        const QByteArray bytes = frame.column_count() == 0 ? QByteArray() : codec.encode(csv_text(frame));
        replace_file(options.path, bytes);
    } catch (...) {
        throw CsvSaveError(QString::fromUtf16(SAVE_FAILED_MESSAGE) + options.path,
                           QString::fromUtf16(SAVE_FAILED_USER_MESSAGE), std::current_exception());
    }
}

} // namespace velmora_gui::core
