#include "velmora_gui/core/csv_loader.h"

#include "velmora_gui/core/codecs.h"
#include "velmora_gui/core/file_io.h"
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
// next separator is appended, its quotes as ordinary characters.
template <typename Sink>
const char16_t *read_field(const char16_t *p, const char16_t *end, Sink &sink)
{
    if (p != end && *p == u'"') {
        ++p;
        for (;;) {
            const qsizetype quote = QStringView(p, end).indexOf(u'"');
            if (quote < 0)
                fail("a quoted field is not closed at the end of the file");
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

DataFrame parse_csv(QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();

    p = skip_blank_lines(p, end);
    if (p == end)
        fail("the file has no header record");
    QStringList header;
    for (;;) {
        TextSink field;
        p = read_field(p, end, field);
        header.append(std::move(field.text));
        if (p == end || *p != u',')
            break;
        ++p;
    }
    p = skip_line_end(p, end);

    const qsizetype width = header.size();
    std::vector<StringColumnBuilder> columns(static_cast<size_t>(width));
    qsizetype rows = 0;
    for (;;) {
        p = skip_blank_lines(p, end);
        if (p == end)
            break;
        qsizetype col = 0;
        for (;;) {
            if (col == width)
                fail("data row " + std::to_string(rows + 1) + " has more fields than the header ("
                     + std::to_string(width) + ")");
            StringColumnBuilder &column = columns[size_t(col++)];
            p = read_field(p, end, column);
            column.end_cell();
            if (p == end || *p != u',')
                break;
            ++p;
        }
        for (; col < width; ++col)
            columns[size_t(col)].end_cell();
        ++rows;
        p = skip_line_end(p, end);
    }

    const QStringList names = column_names(std::move(header));
    DataFrame frame(rows);
    for (qsizetype col = 0; col < width; ++col)
        frame.append_column(names[col], columns[size_t(col)].finish());
    return frame;
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot open the file: " + file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail("cannot read the file: " + file.errorString().toStdString());
    return bytes;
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
        const TextCodec &codec = codec_for(options.encoding);
        const QString text = codec.decode(read_file(options.path)); // the bytes go here
        return parse_csv(text);
    } catch (...) {
        throw CsvLoadError(QString::fromUtf16(LOAD_FAILED_MESSAGE) + options.path,
                           QString::fromUtf16(LOAD_FAILED_USER_MESSAGE), std::current_exception());
    }
}

} // namespace velmora_gui::core
