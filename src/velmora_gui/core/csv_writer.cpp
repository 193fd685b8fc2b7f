#include "velmora_gui/core/csv_writer.h"

#include "velmora_gui/core/codecs.h"
#include "velmora_gui/core/file_io.h"
#include "velmora_gui/errors.h"

#include <QIODevice>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora_gui::core {

namespace {

constexpr auto SAVE_FAILED_MESSAGE = u"CSV 保存に失敗しました: ";
constexpr auto SAVE_FAILED_USER_MESSAGE = u"CSV の保存に失敗しました。";

// Builds the file's text a block of records at a time and hands each block, encoded,
// to the device: the whole text never exists at once as UTF-16, nor encoded unless
// the device keeps it (a save in place, see replace_file).
// Every field quoted, "" for a quote inside, CR LF after every record. Written
// through a raw pointer; only a long cell makes the buffer grow.
class CsvWriter {
public:
    static constexpr qsizetype BLOCK = 1 << 18; // UTF-16 units per block, about

    // After the first block, `rest` encodes: a byte-order mark goes in front of the
    // first block only.
    CsvWriter(QIODevice &device, const TextCodec &first, const TextCodec &rest)
        : _device(device), _codec(&first), _rest(rest)
    {
        _text.resize(BLOCK + 1024);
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
            if (_out - begin() >= BLOCK)
                flush();
        } else {
            *_out++ = u',';
        }
    }

    // Blocks end at record ends, so no character is split between two of them.
    // False once the device has refused a block.
    bool flush()
    {
        const QByteArray bytes = _codec->encode(QStringView(begin(), _out - begin()));
        _codec = &_rest;
        _out = begin();
        _ok = _ok && write_all(_device, bytes);
        return _ok;
    }
    bool ok() const { return _ok; }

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

    QIODevice &_device;
    const TextCodec *_codec;
    const TextCodec &_rest;
    QString _text;
    char16_t *_out = nullptr;
    bool _ok = true;
};

// A table without columns has no header to write: an empty file.
bool write_csv(QIODevice &device, const DataFrame &frame, const TextCodec &codec, const TextCodec &rest)
{
    const qsizetype width = frame.column_count();
    if (width == 0)
        return true;
    CsvWriter text(device, codec, rest);
    for (qsizetype col = 0; col < width; ++col)
        text.field(frame.column_name(col), col + 1 == width);
    for (qsizetype row = 0; row < frame.row_count() && text.ok(); ++row)
        for (qsizetype col = 0; col < width; ++col)
            text.field(frame.column(col).at(row), col + 1 == width);
    return text.flush();
}

} // namespace

void save_csv(const DataFrame &frame, const CsvSaveOptions &options)
{
    try {
        const TextCodec &codec = codec_for(options.encoding);
        const TextCodec &rest = options.encoding == u"utf-8-sig" ? codec_for(u"utf-8") : codec;
        // An unrepresentable character fails its block; the file that was there stays.
        replace_file(options.path, [&](QIODevice &device) { return write_csv(device, frame, codec, rest); });
    } catch (...) {
        throw CsvSaveError(QString::fromUtf16(SAVE_FAILED_MESSAGE) + options.path,
                           QString::fromUtf16(SAVE_FAILED_USER_MESSAGE), std::current_exception());
    }
}

} // namespace velmora_gui::core
