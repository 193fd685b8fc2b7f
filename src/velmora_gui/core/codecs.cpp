/*
 * Converts file bytes to UTF-16 text and back, and turns each failure into an exception that says
 * where it happened. A caller gets a shared constant codec from codec_for() and calls decode() or
 * encode() on it. The UTF-8 codecs use Qt's converters and rescan the data after an error to find
 * its place, while the Japanese ones use iconv, whose input pointer already stops there. Both
 * report through the same message helpers. Codecs hold nothing but settings, and each conversion
 * makes its own converter, so no state passes from one call to the next.
 */
#include "velmora_gui/core/codecs.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

namespace velmora_gui::core {

namespace {

constexpr QByteArrayView UTF8_BOM("\xEF\xBB\xBF");
// The byte order is spelled out so that iconv reads and writes QString's memory as it is. Plain
// "UTF-16" would bring a byte-order mark into play.
constexpr const char *NATIVE_UTF16 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-16LE" : "UTF-16BE";

// Shows up to `count` bytes and stops at the end of the data, so a character cut off after one
// byte prints just that byte.
std::string hex_bytes(QByteArrayView bytes, qsizetype offset, qsizetype count)
{
    std::string text;
    for (qsizetype i = offset; i < bytes.size() && i < offset + count; ++i) {
        char byte[8];
        // The uchar cast prevents sign extension: without it 0x82 could print as 0xFFFFFF82 and be
        // cut off by the small buffer.
        std::snprintf(byte, sizeof byte, "%s0x%02X", text.empty() ? "" : " ", unsigned(uchar(bytes[i])));
        text += byte;
    }
    return text;
}

// `offset` into `bytes`, which begin at byte `base` of the input.
[[noreturn]] void throw_invalid_bytes(const char *encoding, QByteArrayView bytes, qsizetype offset,
                                      bool truncated, qsizetype base = 0)
{
    // `offset` finds the bytes to show and base + offset is the number reported: offset 10 in a
    // part that begins at 65536 is named as 65546.
    throw EncodingError(std::string(encoding)
                        + (truncated ? ": incomplete character at the end, byte offset "
                                     : ": invalid byte sequence at byte offset ")
                        + std::to_string(base + offset) + " (" + hex_bytes(bytes, offset, 4) + ")");
}

// The character at `pos` (a surrogate pair counts as one), as U+XXXX and itself.
std::string describe_char(QStringView text, qsizetype pos)
{
    char32_t code = text[pos].unicode();
    qsizetype length = 1;
    if (text[pos].isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate()) {
        code = QChar::surrogateToUcs4(text[pos], text[pos + 1]);
        length = 2;
    }
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", unsigned(code));
    // A lone surrogate has no UTF-8 form, so it is named by its code and not quoted.
    if (text[pos].isSurrogate() && length == 1)
        return std::string(name) + " (unpaired surrogate)";
    return std::string(name) + " '" + text.sliced(pos, length).toUtf8().toStdString() + "'";
}

[[noreturn]] void throw_unencodable(const char *encoding, QStringView text, qsizetype pos)
{
    throw EncodingError(std::string(encoding) + ": cannot encode character " + describe_char(text, pos)
                        + " at position " + std::to_string(pos));
}

// Where a UTF-8 decoder has failed: the offset of the first ill-formed sequence.
qsizetype first_invalid_utf8(QByteArrayView bytes, bool &truncated)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    // Set before the scan so that the caller can read it whatever is returned. A result of -1
    // means that the bytes are well formed.
    truncated = false;
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uchar low = 0x80, high = 0xBF; // allowed range of the second byte
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms. They fall through to the last
        // branch together with stray continuation bytes and anything above 0xF4.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;  // overlong
            high = c == 0xED ? 0x9F : 0xBF; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;  // overlong
            high = c == 0xF4 ? 0x8F : 0xBF; // above U+10FFFF
        } else {
            return i;
        }
        for (int k = 1; k < length; ++k) {
            // The end is tested before each byte is read. E3 81 at the end of the data is
            // truncated, whereas E3 41 is invalid, because 41 fails first. Both return the offset
            // of E3, the start of the sequence.
            if (i + k == n) {
                truncated = true;
                return i;
            }
            const uchar next = p[i + k];
            // Only the second byte has a narrowed range. For ED A0 80 the upper limit is 0x9F, so
            // A0 is refused and an encoded surrogate does not get through.
            if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80)
                return i;
        }
        i += length;
    }
    return -1;
}

// Serves both UTF-8 names. The flag affects encode() alone; decoding is the same for the two.
class Utf8Codec final : public TextCodec {
public:
    Utf8Codec(const char *name, bool write_bom) : _name(name), _write_bom(write_bom) {}

    QString decode(QByteArrayView bytes, qsizetype base) const override
    {
        // The mark is skipped by hand, and ConvertInitialBom stops Qt from dropping another. EF BB
        // BF twice at the start therefore leaves one U+FEFF in the text, as does a mark at the
        // start of a later part.
        const qsizetype skip = base == 0 && bytes.startsWith(UTF8_BOM) ? UTF8_BOM.size() : 0;
        // Stateless: a character cut off at the end is an error, not a pending state.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        // decode() returns a lazy object and the conversion runs when it is assigned to the
        // QString, so hasError() means something only after this line.
        QString text = decoder.decode(bytes.sliced(skip));
        if (decoder.hasError()) {
            bool truncated = false;
            const qsizetype offset = first_invalid_utf8(bytes.sliced(skip), truncated);
            if (offset < 0)
                throw EncodingError(std::string(_name) + ": invalid byte sequence");
            // The scan began after the mark, so `skip` is added back to make the offset count from
            // the start of `bytes`.
            throw_invalid_bytes(_name, bytes, skip + offset, truncated, base);
        }
        return text;
    }

    QByteArray encode(QStringView text) const override
    {
        QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const qsizetype bom = _write_bom ? UTF8_BOM.size() : 0;
        // requiredSpace() is an upper bound, not the exact length. The buffer starts uninitialized
        // and is cut to the written part at the end.
        QByteArray bytes(bom + encoder.requiredSpace(text.size()), Qt::Uninitialized);
        std::copy_n(UTF8_BOM.data(), bom, bytes.data());
        char *end = encoder.appendToBuffer(bytes.data() + bom, text);
        if (encoder.hasError()) {
            // Only an unpaired surrogate can fail.
            for (qsizetype i = 0; i < text.size(); ++i) {
                // A proper pair is stepped over as a whole; otherwise its low half would be taken
                // for an unpaired surrogate.
                if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                    ++i;
                else if (text[i].isSurrogate())
                    throw_unencodable(_name, text, i);
            }
            throw EncodingError(std::string(_name) + ": cannot encode the text");
        }
        bytes.truncate(end - bytes.data());
        return bytes;
    }

private:
    // The pointer is kept, not the characters, so the name must outlive the codec. The string
    // literals passed in codec_for() do.
    const char *_name;
    bool _write_bom;
};

// Owns one iconv descriptor from construction to destruction. Copying is disabled because two
// owners would close the same descriptor twice.
class Iconv {
public:
    Iconv(const char *to, const char *from) : _cd(iconv_open(to, from))
    {
        // Throwing from the constructor means the destructor does not run, so the invalid handle
        // is never passed to iconv_close().
        if (_cd == iconv_t(-1))
            throw EncodingError(std::string("no converter from ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(_cd); }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // Converts all of `in` in one call; false with errno set on failure, `in`
    // then pointing at the offending input.
    bool convert(const char *&in, size_t in_left, char *&out, size_t out_left)
    {
        char *source = const_cast<char *>(in);
        // The second call, with no input, flushes whatever the converter still holds back. It is
        // skipped if the first fails, which leaves errno describing that failure. `out` moves
        // forward with each write, and callers derive the result's length from it.
        const bool done = iconv(_cd, &source, &in_left, &out, &out_left) != size_t(-1)
                          && iconv(_cd, nullptr, nullptr, &out, &out_left) != size_t(-1);
        in = source;
        return done;
    }

private:
    iconv_t _cd;
};

// The Japanese code pages through POSIX iconv. Every character of both lies in
// the BMP and takes one or two bytes.
class IconvCodec final : public TextCodec {
public:
    IconvCodec(const char *name, const char *iconv_name, bool ascii_5c_7e)
        : _name(name), _iconv_name(iconv_name), _ascii_5c_7e(ascii_5c_7e)
    {
    }

    QString decode(QByteArrayView bytes, qsizetype base) const override
    {
        if (bytes.isEmpty())
            return QString();
        Iconv converter(NATIVE_UTF16, _iconv_name);
        QString text(bytes.size(), Qt::Uninitialized); // one UTF-16 unit per byte at most
        const char *in = bytes.data();
        char *out = reinterpret_cast<char *>(text.data());
        // EINVAL means that the input ended inside a character, such as a lone 0x82, and is
        // reported as incomplete. Other errors are reported as invalid bytes at the place where
        // `in` stopped.
        if (!converter.convert(in, size_t(bytes.size()), out, size_t(text.size()) * 2))
            throw_invalid_bytes(_name, bytes, in - bytes.data(), errno == EINVAL, base);
        // `out` counts bytes, so the distance is halved to get UTF-16 units. The two cp932 bytes
        // 82 A0 become one unit.
        text.truncate((out - reinterpret_cast<char *>(text.data())) / 2);
        if (_ascii_5c_7e) {
            // glibc reads 0x5C and 0x7E as JIS X 0201 yen sign and overline; no
            // other byte sequence gives those two.
            for (QChar &c : text) {
                if (c.unicode() == 0x00A5)
                    c = u'\\';
                else if (c.unicode() == 0x203E)
                    c = u'~';
            }
        }
        return text;
    }

    QByteArray encode(QStringView text) const override
    {
        // Neither code page has a character outside the BMP, and glibc silently
        // drops some of them (the tag characters): refuse every one here.
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i].isSurrogate())
                throw_unencodable(_name, text, i);
        if (text.isEmpty())
            return QByteArray();
        Iconv converter(_iconv_name, NATIVE_UTF16);
        // Two bytes for each UTF-16 unit are enough, because surrogates have been refused and a
        // character takes at most two bytes in these code pages.
        QByteArray bytes(text.size() * 2, Qt::Uninitialized);
        const char *in = reinterpret_cast<const char *>(text.utf16());
        char *out = bytes.data();
        // On failure `in` points at the character that has no code. A distance of 6 bytes is
        // position 3 in the text.
        if (!converter.convert(in, size_t(text.size()) * 2, out, size_t(bytes.size())))
            throw_unencodable(_name, text, (in - reinterpret_cast<const char *>(text.utf16())) / 2);
        bytes.truncate(out - bytes.data());
        return bytes;
    }

private:
    const char *_name;
    const char *_iconv_name;
    bool _ascii_5c_7e;
};

} // namespace

const TextCodec &codec_for(QStringView encoding)
{
    // Function-local statics are built once, on the first call, even when threads race for it, and
    // they last until the program exits. The returned reference can therefore be kept.
    static const Utf8Codec utf8("utf-8", false);
    static const Utf8Codec utf8_sig("utf-8-sig", true);
    static const IconvCodec cp932("cp932", "CP932", false);
    static const IconvCodec shift_jis("shift_jis", "SHIFT_JIS", true);
    // Names must match exactly, case included: "UTF-8" or "Shift_JIS" reaches the throw at the
    // end.
    if (encoding == u"utf-8")
        return utf8;
    if (encoding == u"utf-8-sig")
        return utf8_sig;
    if (encoding == u"cp932")
        return cp932;
    if (encoding == u"shift_jis")
        return shift_jis;
    throw EncodingError("unknown encoding: " + encoding.toUtf8().toStdString());
}

} // namespace velmora_gui::core
