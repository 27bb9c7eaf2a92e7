#pragma once

#include "core/byte_store.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// An ordinary file open for reading, closed when this goes.
class OpenFile {
public:
    // The file at `path`. Throws orelode::Error, in readWholeFile's words,
    // when it is missing, unreadable, a folder or not an ordinary file.
    static OpenFile open(const QString& path);

    ~OpenFile();
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&&) = delete;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int descriptor() const { return fd_; }
    // The size the file had when it was opened.
    std::uint64_t size() const { return size_; }
    // Up to `length` bytes from byte `at`, fewer only at the file's end (0
    // there). Safe from several threads at once. Throws orelode::Error when
    // the system cannot read them.
    std::size_t readAt(char* into, std::uint64_t at, std::size_t length) const;

private:
    OpenFile(int fd, std::uint64_t size, QString name) : fd_(fd), size_(size), name_(std::move(name)) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
    QString name_; // as the person sees it, for messages
};

// A file's bytes mapped read-only into memory: its pages are the file's
// cached pages, read when first looked at, and they change when another
// program changes the file. For a file read once from start to end; a text
// that is kept is read into memory of its own (orelode::readText). A file
// that another program cuts short while it is mapped would kill the process
// on the first look past its new end (SIGBUS); here such a page reads as
// zeros instead and changed() says so.
class MappedFile final : public orelode::ByteStore {
public:
    // The file at `path`. Throws orelode::Error, in readWholeFile's words,
    // when it is missing, unreadable, a folder or not an ordinary file. A
    // file the system will not map (or one that says it is empty) is read
    // into memory instead.
    static std::shared_ptr<const MappedFile> open(const QString& path);
    // `size` bytes from the start of an open descriptor; the mapping stays
    // when the descriptor is closed. Nothing when the system refuses it.
    static std::shared_ptr<const MappedFile> map(int fd, std::size_t size);

    ~MappedFile() override;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const override;
    // The file shrank while mapped: some of bytes() read as zeros that the
    // file never held.
    bool changed() const;
    // The bytes are about to be read once from start to end.
    void adviseSequential() const;
    // Done with that: the bytes are read here and there, as a text is shown.
    void adviseNormal() const;

private:
    MappedFile() = default;

    char* map_ = nullptr;
    std::size_t size_ = 0;
    int guard_ = -1;     // the slot of the bus-error guard that watches the mapping
    std::string read_;   // the bytes, when read rather than mapped
};

// Appends what is left to read from `fd` to `out`. False, with errno telling
// why, when a read fails.
bool readToEnd(int fd, std::string& out);

} // namespace platform
