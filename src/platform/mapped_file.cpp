#include "platform/mapped_file.h"

#include "core/error.h"
#include "core/text_import.h"

#include <QDir>
#include <QFile>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The mappings the bus-error handler may repair. A signal handler can take
// no lock, so each is a fixed slot of atomics: taken with `used`, then `end`
// set before `begin`, and `begin` cleared first when it goes.
struct GuardSlot {
    std::atomic<bool> used{false};
    std::atomic<char*> begin{nullptr};
    std::atomic<char*> end{nullptr};
    std::atomic<bool> shrank{false};
};

std::array<GuardSlot, 64> guardSlots;
struct sigaction previousBusAction {};
std::once_flag busHandlerInstalled;

// A mapped file that shrinks makes the pages past its new end raise SIGBUS.
// The handler puts a page of zeros in place of the missing one and notes it;
// the read goes on instead of the process dying.
void onBusError(int signal, siginfo_t* info, void*)
{
    char* const at = static_cast<char*>(info->si_addr);
    for (GuardSlot& slot : guardSlots) {
        char* const begin = slot.begin.load();
        if (!begin || at < begin || at >= slot.end.load())
            continue;
        const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        void* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~(pageSize - 1));
        if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            ::_exit(3);
        slot.shrank = true;
        return;
    }
    // Not ours: handled as it was before, which by default ends the process.
    ::sigaction(signal, &previousBusAction, nullptr);
    std::raise(signal);
}

void installBusHandler()
{
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousBusAction);
}

int guard(char* begin, std::size_t size)
{
    std::call_once(busHandlerInstalled, installBusHandler);
    for (std::size_t i = 0; i < guardSlots.size(); ++i) {
        GuardSlot& slot = guardSlots[i];
        bool free = false;
        if (!slot.used.compare_exchange_strong(free, true))
            continue;
        slot.shrank = false;
        slot.end = begin + size;
        slot.begin = begin;
        return int(i);
    }
    return -1;
}

void unguard(int index)
{
    GuardSlot& slot = guardSlots[std::size_t(index)];
    slot.begin = nullptr;
    slot.end = nullptr;
    slot.used = false;
}

} // namespace

std::shared_ptr<const MappedFile> MappedFile::map(int fd, std::size_t size)
{
    if (size == 0)
        return nullptr;
    void* const pages = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (pages == MAP_FAILED)
        return nullptr;
    const int slot = guard(static_cast<char*>(pages), size);
    if (slot < 0) { // unguarded, a file that shrinks would end the process
        ::munmap(pages, size);
        return nullptr;
    }
    std::shared_ptr<MappedFile> file(new MappedFile);
    file->map_ = static_cast<char*>(pages);
    file->size_ = size;
    file->guard_ = slot;
    return file;
}

OpenFile OpenFile::open(const QString& path)
{
    QString name = QDir::toNativeSeparators(path);
    const QByteArray local = QFile::encodeName(path);
    struct stat info {};
    if (::stat(local.constData(), &info) != 0)
        throw orelode::Error(orelode::cannotOpenMessage(name, errno));
    orelode::refuseUnlessOrdinaryFile(name, info.st_mode);
    // Opened without waiting and looked at once more: the path may have been
    // replaced by a pipe or a device meanwhile.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw orelode::Error(orelode::cannotOpenMessage(name, errno));
    OpenFile file(fd, 0, std::move(name));
    if (::fstat(fd, &info) != 0)
        throw orelode::Error(orelode::cannotOpenMessage(file.name_, errno));
    orelode::refuseUnlessOrdinaryFile(file.name_, info.st_mode);
    file.size_ = std::uint64_t(info.st_size);
    return file;
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), name_(std::move(other.name_))
{
}

OpenFile::~OpenFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t OpenFile::readAt(char* into, std::uint64_t at, std::size_t length) const
{
    for (;;) {
        const ssize_t n = ::pread(fd_, into, length, off_t(at));
        if (n >= 0)
            return std::size_t(n);
        const int error = errno;
        if (error != EINTR)
            throw orelode::Error(QStringLiteral("Cannot read \"%1\": %2.").arg(name_, qt_error_string(error)));
    }
}

std::shared_ptr<const MappedFile> MappedFile::open(const QString& path)
{
    const OpenFile opened = OpenFile::open(path);
    if (auto mapped = map(opened.descriptor(), std::size_t(opened.size())))
        return mapped;
    // Read instead; some files say they are empty and are not.
    std::shared_ptr<MappedFile> file(new MappedFile);
    if (!readToEnd(opened.descriptor(), file->read_))
        throw orelode::Error(
            QStringLiteral("Cannot read \"%1\": %2.").arg(QDir::toNativeSeparators(path), qt_error_string(errno)));
    return file;
}

bool readToEnd(int fd, std::string& out)
{
    char piece[65536];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(piece, std::size_t(n));
    }
}

MappedFile::~MappedFile()
{
    if (!map_)
        return;
    unguard(guard_);
    ::munmap(map_, size_);
}

std::string_view MappedFile::bytes() const
{
    return map_ ? std::string_view(map_, size_) : std::string_view(read_);
}

bool MappedFile::changed() const
{
    return map_ && guardSlots[std::size_t(guard_)].shrank.load();
}

void MappedFile::adviseSequential() const
{
    if (!map_)
        return;
    ::madvise(map_, size_, MADV_SEQUENTIAL); // advice values, not flags: one call each
    ::madvise(map_, size_, MADV_WILLNEED);
}

void MappedFile::adviseNormal() const
{
    if (map_)
        ::madvise(map_, size_, MADV_NORMAL);
}

} // namespace platform
