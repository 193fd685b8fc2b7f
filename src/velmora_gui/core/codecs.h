// Strict text codecs for the encodings of CSV files.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <stdexcept>

namespace velmora_gui::core {

// A byte sequence that the encoding does not allow, a character that it cannot
// represent, or an encoding name that is not one of ours. The text names the
// encoding and the byte offset or the character.
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One text encoding, strict in both directions: a failure is an EncodingError,
// never a replacement character, and no character is dropped.
class TextCodec {
public:
    virtual ~TextCodec() = default;
    // `bytes` begin at byte `offset` of the whole input, which is decoded part by part
    // when it is large; each part must end on a character boundary. Both UTF-8 codecs
    // drop one byte-order mark at the very start of the input (offset 0 only); error
    // messages count bytes from the start of the input.
    virtual QString decode(QByteArrayView bytes, qsizetype offset = 0) const = 0;
    // "utf-8-sig" writes a byte-order mark in front of the text.
    virtual QByteArray encode(QStringView text) const = 0;
};

// The codec of "utf-8", "utf-8-sig", "cp932" (Windows-31J, vendor extensions
// included) or "shift_jis" (JIS X 0208 only; 0x5C and 0x7E are the ASCII
// backslash and tilde both ways). Throws EncodingError for any other name.
const TextCodec &codec_for(QStringView encoding);

} // namespace velmora_gui::core
