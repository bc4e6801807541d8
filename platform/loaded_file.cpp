// Loading the input: a mapping for a large regular file, a copy otherwise, and the fault
// handler that keeps a mapped input cut short from killing the run.
#include "platform/loaded_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/standard_stream.h"

namespace morvidex {

// A mapped input as the fault handler knows it.
struct MappingSlot {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> pageLost{false};
};

namespace {

constexpr size_t kMapThreshold = size_t{1} << 20;

// Pages are mapped as the pixels are first read: the colour pass's threads share the faults,
// where populating the mapping up front costs one thread about 2 ms for 48 MiB.
constexpr int kMapFlags = MAP_PRIVATE;

// What the fault handler may touch: lock-free atomics, set up before it can need them. A slot
// for each mapped input that is held (a shared palette holds them all); past that many, an
// input is read into memory instead.
struct MappingState {
    std::array<MappingSlot, 64> slots;
    long pageSize = 4096;
};

MappingState& mappingState() {
    static MappingState state;
    return state;
}

// A page of the mapped input that is gone (the file was cut short): put a zero page in its
// place, note it, and let the read go on. A fault anywhere else is a real crash.
void onBusError(int, siginfo_t* info, void*) {
    MappingState& state = mappingState();
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (MappingSlot& slot : state.slots) {
        if (address >= slot.begin.load() && address < slot.end.load()) {
            const uintptr_t page = address & ~static_cast<uintptr_t>(state.pageSize - 1);
            void* replaced =
                ::mmap(reinterpret_cast<void*>(page), static_cast<size_t>(state.pageSize),
                       PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (replaced != MAP_FAILED) {
                slot.pageLost.store(true);
                return;
            }
        }
    }
    ::signal(SIGBUS, SIG_DFL);  // the fault repeats on return, now with the default action
}

// A free slot for a mapping, or none when every one is held.
MappingSlot* claimSlot() {
    for (MappingSlot& slot : mappingState().slots) {
        bool expected = false;
        if (slot.taken.compare_exchange_strong(expected, true)) {
            return &slot;
        }
    }
    return nullptr;
}

void installBusErrorHandler() {
    static const bool installed = [] {
        mappingState().pageSize = ::sysconf(_SC_PAGESIZE);
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, nullptr) == 0;
    }();
    (void)installed;
}

// Reads up to `size` bytes; the count read (short at the end of the data), or -1.
ssize_t readUpTo(int descriptor, uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor, out + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// A stream's bytes to its end, or as far as its first bytes say the file can need, in a
// buffer that doubles as it fills.
LoadError readStream(int descriptor, const StreamBound& bound, uint8_t*& data, size_t& size) {
    size_t capacity = size_t{64} << 10;
    size = 0;
    data = static_cast<uint8_t*>(std::malloc(capacity));
    if (data == nullptr) {
        return LoadError::Memory;
    }
    const ssize_t head = readUpTo(descriptor, data, kStreamHeadBytes);
    if (head < 0) {
        return LoadError::Read;
    }
    size = static_cast<size_t>(head);
    if (size < kStreamHeadBytes) {
        return LoadError::None;  // the whole stream
    }
    const uint64_t limit = std::max<uint64_t>(bound(std::span(data, size)), size);
    if (limit > SIZE_MAX / 2) {
        return LoadError::Memory;
    }
    for (;;) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(capacity, limit));
        const ssize_t got = readUpTo(descriptor, data + size, wanted - size);
        if (got < 0) {
            return LoadError::Read;
        }
        size += static_cast<size_t>(got);
        if (size < wanted || size == limit) {
            return LoadError::None;  // its end, or all the file can need: the rest is not read
        }
        capacity *= 2;
        auto* grown = static_cast<uint8_t*>(std::realloc(data, capacity));
        if (grown == nullptr) {
            std::free(data);
            data = nullptr;
            return LoadError::Memory;
        }
        data = grown;
    }
}

// Opened without waiting for a writer, a FIFO that has none is refused after a short wait: a
// writer that is there, or comes within it, is read as any stream. False for none.
bool waitForWriter(int descriptor) {
    pollfd wanted{descriptor, POLLIN, 0};
    if (::poll(&wanted, 1, 1000) <= 0) {
        return false;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

LoadError loadInputFile(const std::string& name, LoadedFile& file, const StreamBound& bound) {
    if (isStandardStream(name)) {
        return loadDescriptor(::dup(STDIN_FILENO), file, bound);
    }
    file.path_ = name;
    return loadDescriptor(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), file, bound);
}

// Loads the open file whole and closes it.
LoadError loadDescriptor(int descriptor, LoadedFile& file, const StreamBound& bound) {
    if (descriptor < 0) {
        return LoadError::Open;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return LoadError::Open;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        // Opened without waiting, for a FIFO's sake; every other file is read as usual.
        if (S_ISFIFO(status.st_mode) ? !waitForWriter(descriptor)
                                     : ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            ::close(descriptor);
            return LoadError::Open;
        }
    }
    if (!S_ISREG(status.st_mode)) {
        const LoadError error = readStream(descriptor, bound, file.data_, file.size_);
        ::close(descriptor);
        file.allocated_ = file.data_ != nullptr;
        return error;
    }
    const auto size = static_cast<size_t>(status.st_size);
    MappingSlot* slot = size >= kMapThreshold ? claimSlot() : nullptr;
    if (slot != nullptr) {
        // A mapping costs no copy and no fresh pages: large sheets load in a few milliseconds.
        // The descriptor is closed once the mapping exists; the file's identity and the fault
        // handler's slot tell afterwards whether it was cut short.
        installBusErrorHandler();
        void* mapping = ::mmap(nullptr, size, PROT_READ, kMapFlags, descriptor, 0);
        if (mapping != MAP_FAILED) {
            ::close(descriptor);
            file.data_ = static_cast<uint8_t*>(mapping);
            file.size_ = size;
            file.slot_ = slot;
            file.device_ = status.st_dev;
            file.inode_ = status.st_ino;
            slot->pageLost.store(false);
            slot->begin.store(reinterpret_cast<uintptr_t>(mapping));
            slot->end.store(reinterpret_cast<uintptr_t>(mapping) + size);
            return LoadError::None;
        }
        slot->taken.store(false);
    }
    file.data_ = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (file.data_ == nullptr) {
        ::close(descriptor);
        return LoadError::Memory;
    }
    file.allocated_ = true;
    // A file that shrinks while it is read keeps what was read; one that grows, its first bytes.
    const ssize_t got = readUpTo(descriptor, file.data_, size);
    ::close(descriptor);
    if (got < 0) {
        return LoadError::Read;
    }
    file.size_ = static_cast<size_t>(got);
    return LoadError::None;
}

bool LoadedFile::changed() const {
    if (slot_ == nullptr) {
        return false;
    }
    if (slot_->pageLost.load()) {
        return true;
    }
    // Cut short within its last page, the file reads as zeros there without a fault: its size
    // tells, where its name still names it.
    struct stat status {};
    return !path_.empty() && ::stat(path_.c_str(), &status) == 0 && status.st_dev == device_ &&
           status.st_ino == inode_ && static_cast<uint64_t>(status.st_size) < size_;
}

LoadedFile::~LoadedFile() {
    if (slot_ != nullptr) {
        slot_->begin.store(0);
        slot_->end.store(0);
        ::munmap(data_, size_);
        slot_->taken.store(false);
    } else if (allocated_) {
        std::free(data_);
    }
}

}  // namespace morvidex
