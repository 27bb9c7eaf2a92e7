/*
 * Turns raw bytes into one-line printable text by copying valid UTF-8 through and escaping the
 * rest; displayName runs displayString first and drops the quotes if nothing needed escaping.
 */
#include "core/display_string.h"

#include <QStringDecoder>

#include <cstdio>

namespace orelode {

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // Bytes 0xF5 to 0xFF also get 3 here; the decoder below rejects them, along with bad
    // continuation bytes.
    const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0)
        return 0; // U+0080..U+009F: control characters, shown as escapes

    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(s.data() + i, qsizetype(n)));
    return decoder.hasError() ? 0 : n;
}

} // namespace

std::string displayString(std::string_view bytes)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            if (const std::size_t n = utf8Length(bytes, i)) {
                out.append(bytes.substr(i, n));
                i += n;
                continue;
            }
        }
        // Reached by ASCII and by bytes that begin no accepted sequence; just one byte is
        // consumed, so E2 82 41 gives \xe2\x82A.
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
        ++i;
    }
    return out + "\"";
}

std::string displayName(std::string_view bytes)
{
    std::string shown = displayString(bytes);
    // Every escape is longer than its byte, so only unescaped text grows by just the two quotes:
    // a"b (3 bytes) becomes 6, not 5.
    if (shown.size() == bytes.size() + 2 && std::string_view(shown).substr(1, bytes.size()) == bytes)
        return std::string(bytes); // nothing escaped
    return shown;
}

} // namespace orelode
