#include "mining/text_utf8.h"

#include <QStringEncoder>

std::string_view Utf8Buffer::assign(QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const auto needed = static_cast<std::size_t>(encoder.requiredSpace(text.size()));
    if (capacity_ < needed) {
        bytes_.reset(); // the old text is not needed while the new one is written
        bytes_ = std::make_unique_for_overwrite<char[]>(needed);
        capacity_ = needed;
    }
    char* const begin = bytes_.get();
    const char* const end = encoder.appendToBuffer(begin, text);
    return {begin, static_cast<std::size_t>(end - begin)};
}

std::size_t countCodePoints(std::string_view utf8)
{
    // Continuation bytes are 0x80..0xBF, i.e. -128..-65 as signed bytes.
    std::size_t n = 0;
    for (const char c : utf8)
        n += static_cast<signed char>(c) > -65;
    return n;
}
