#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orelode {

// A block of text bytes that never changes while anyone holds it: a file's
// mapped pages, or a buffer read or converted once. Text documents share it
// rather than copy it, so a large text is held once.
class ByteStore {
public:
    virtual ~ByteStore() = default;
    virtual std::string_view bytes() const = 0;
};

// Bytes kept in a string of their own.
class StringByteStore final : public ByteStore {
public:
    explicit StringByteStore(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string_view bytes() const override { return bytes_; }

private:
    std::string bytes_;
};

using SharedBytes = std::shared_ptr<const ByteStore>;

inline SharedBytes shareBytes(std::string bytes)
{
    return std::make_shared<StringByteStore>(std::move(bytes));
}

} // namespace orelode
