#include "velmora_gui/core/csv_loader.h"

#include "velmora_gui/core/codecs.h"
#include "velmora_gui/core/file_io.h"
#include "velmora_gui/core/regular_file.h"
#include "velmora_gui/errors.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora_gui::core {

namespace {

constexpr auto MISSING_FOLDER_MESSAGE = u"入力フォルダが存在しません。";
constexpr auto LOAD_FAILED_MESSAGE = u"CSV 読込に失敗しました: ";
constexpr auto LOAD_FAILED_USER_MESSAGE =
    u"CSV の読込に失敗しました。ファイル形式、内容、文字コードを確認してください。";

namespace fs = std::filesystem;

QString from_fs_path(const fs::path &path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

// The extension runs from the last full stop; a leading full stop alone makes
// none (".csv" is a name, not an extension). ASCII case only, so that no
// Unicode case folding lets a look-alike through.
bool has_csv_extension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || name.size() - dot != 4)
        return false;
    const QStringView extension = name.sliced(dot + 1);
    const char16_t wanted[] = u"csv";
    for (qsizetype i = 0; i < 3; ++i) {
        char16_t c = extension[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != wanted[i])
            return false;
    }
    return true;
}

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what);
}

// Collects one header field.
struct TextSink {
    QString text;
    void append_part(QStringView part) { text.append(part); }
    void append_part(QChar c) { text.append(c); }
};

// Reads the field at `p` into `sink` and returns where it ends: at a comma, a
// line end or the end of the text. A field that opens with a double quote runs
// to its closing quote ("" inside stands for one); whatever follows up to the
// next separator is appended, its quotes as ordinary characters. A quoted field
// still open at the end of the text fails in the `last` part of the text, and
// gives null in any other, where the next part goes on with it.
template <typename Sink>
const char16_t *read_field(const char16_t *p, const char16_t *end, Sink &sink, bool last)
{
    if (p != end && *p == u'"') {
        ++p;
        for (;;) {
            const qsizetype quote = QStringView(p, end).indexOf(u'"');
            if (quote < 0) {
                if (!last)
                    return nullptr;
                fail("a quoted field is not closed at the end of the file");
            }
            sink.append_part(QStringView(p, quote));
            p += quote + 1;
            if (p == end || *p != u'"')
                break;
            sink.append_part(QChar(u'"'));
            ++p;
        }
    }
    const char16_t *stop = p;
    while (stop != end && *stop != u',' && *stop != u'\n' && *stop != u'\r')
        ++stop;
    if (stop != p)
        sink.append_part(QStringView(p, stop));
    return stop;
}

// Steps over the line end (LF, CR LF or a lone CR) at `p`, if any.
const char16_t *skip_line_end(const char16_t *p, const char16_t *end)
{
    if (p != end && *p == u'\r')
        ++p;
    if (p != end && *p == u'\n')
        ++p;
    return p;
}

// At the start of a record every line-end character ends an empty line.
const char16_t *skip_blank_lines(const char16_t *p, const char16_t *end)
{
    while (p != end && (*p == u'\n' || *p == u'\r'))
        ++p;
    return p;
}

// Empty names become "Unnamed: <position>". Then, left to right, a name seen n
// times before becomes "<name>.<n>", and that name is checked the same way in
// its turn: a, a, a.1 reads as a, a.1, a.1.1.
QStringList column_names(QStringList names)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].isEmpty())
            names[i] = QStringLiteral("Unnamed: %1").arg(i);
    QHash<QString, qsizetype> counts;
    for (QString &name : names) {
        qsizetype count = counts.value(name);
        while (count > 0) {
            counts[name] = count + 1;
            name = name + u'.' + QString::number(count);
            count = counts.value(name);
        }
        counts[name] = count + 1;
    }
    return names;
}

// Reads records as their text arrives, part by part, so that neither the file's
// bytes nor its whole text are held at once: only the columns grow.
class CsvParser {
public:
    // Reads the records of `part`. Unless `last`, a record that the part's end cuts
    // off inside a quoted field waits for the next part.
    void feed(QStringView part, bool last)
    {
        QString joined;
        if (!_carry.isEmpty()) {
            joined = std::move(_carry);
            joined.append(part);
            part = joined;
        }
        _carry = QString();
        const char16_t *p = part.utf16();
        const char16_t *const end = p + part.size();
        if (!_header_read) {
            p = skip_blank_lines(p, end);
            if (p == end) {
                if (last)
                    fail("the file has no header record");
                return;
            }
            const char16_t *const start = p;
            QStringList header;
            for (;;) {
                TextSink field;
                p = read_field(p, end, field, last);
                if (!p) {
                    _carry = QStringView(start, end).toString();
                    return;
                }
                header.append(std::move(field.text));
                if (p == end || *p != u',')
                    break;
                ++p;
            }
            p = skip_line_end(p, end);
            _header = std::move(header);
            _columns.resize(size_t(_header.size()));
            _header_read = true;
        }
        const qsizetype width = _header.size();
        for (;;) {
            p = skip_blank_lines(p, end);
            if (p == end)
                break;
            const char16_t *const start = p;
            qsizetype col = 0;
            for (;;) {
                if (col == width)
                    fail("data row " + std::to_string(_rows + 1) + " has more fields than the header ("
                         + std::to_string(width) + ")");
                StringColumnBuilder &column = _columns[size_t(col++)];
                p = read_field(p, end, column, last);
                if (!p) { // cut off: taken back, and read again with the next part
                    for (StringColumnBuilder &builder : _columns)
                        builder.truncate(_rows);
                    _carry = QStringView(start, end).toString();
                    return;
                }
                column.end_cell();
                if (p == end || *p != u',')
                    break;
                ++p;
            }
            for (; col < width; ++col)
                _columns[size_t(col)].end_cell();
            ++_rows;
            p = skip_line_end(p, end);
        }
    }

    // Characters of a record that a part's end cut off, waiting for more text.
    qsizetype waiting() const { return _carry.size(); }

    DataFrame finish()
    {
        const QStringList names = column_names(std::move(_header));
        DataFrame frame(_rows);
        for (qsizetype col = 0; col < names.size(); ++col)
            frame.append_column(names[col], _columns[size_t(col)].finish());
        return frame;
    }

private:
    bool _header_read = false;
    QStringList _header;
    std::vector<StringColumnBuilder> _columns;
    qsizetype _rows = 0;
    QString _carry;
};

// Reads the file a block at a time and hands its text on in parts that end after a
// line feed: in all four encodings byte 0x0A is a line feed and nothing else, so no
// character is split between two parts.
DataFrame read_csv(const QString &path, const TextCodec &codec)
{
    constexpr qint64 BLOCK = 4 << 20;
    // The name can lead to a named pipe or a device by now: refused, never waited on.
    std::error_code code;
    const int fd = open_regular_file(path, code);
    if (fd < 0)
        fail("cannot open the file: " + code.message());
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    CsvParser parser;
    QByteArray pending;
    qsizetype offset = 0; // of pending's first byte in the file
    for (;;) {
        const QByteArray block = file.read(BLOCK);
        if (file.error() != QFileDevice::NoError)
            fail("cannot read the file: " + file.errorString().toStdString());
        pending.append(block);
        const bool last = block.isEmpty() || file.atEnd();
        const qsizetype cut = last ? pending.size() : pending.lastIndexOf('\n') + 1;
        // A record cut off is read again only once as much text again has come, so
        // that a quoted field over many blocks costs a few rereads, not one per block.
        if (!last && (cut == 0 || cut < parser.waiting()))
            continue;
        parser.feed(codec.decode(QByteArrayView(pending).first(cut), offset), last);
        if (last)
            break;
        offset += cut;
        pending.remove(0, cut);
    }
    return parser.finish();
}

} // namespace

QStringList list_csv_files(const QString &input_dir)
{
    const fs::path dir = fs_path(input_dir);
    // status() throws for anything but a missing path (a folder that may not be
    // looked into, say): that is an input/output error, not a missing folder.
    if (input_dir.isEmpty() || !fs::is_directory(fs::status(dir)))
        throw ValidationError(QString::fromUtf16(MISSING_FOLDER_MESSAGE));

    std::vector<std::pair<std::u32string, QString>> found;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir)) {
        std::error_code error; // a link that leads nowhere is no regular file
        if (!entry.is_regular_file(error))
            continue;
        QString name = from_fs_path(entry.path().filename());
        if (has_csv_extension(name))
            found.emplace_back(name.toStdU32String(), std::move(name));
    }
    std::sort(found.begin(), found.end());

    const QDir folder(input_dir);
    QStringList paths;
    paths.reserve(qsizetype(found.size()));
    for (const auto &[key, name] : found)
        paths.append(folder.filePath(name));
    return paths;
}

DataFrame load_csv(const CsvLoadOptions &options)
{
    try {
        return read_csv(options.path, codec_for(options.encoding));
    } catch (...) {
        throw CsvLoadError(QString::fromUtf16(LOAD_FAILED_MESSAGE) + options.path,
                           QString::fromUtf16(LOAD_FAILED_USER_MESSAGE), std::current_exception());
    }
}

} // namespace velmora_gui::core
