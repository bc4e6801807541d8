// Loading the input: a mapping for a large regular file, a copy otherwise, and the fault
// handler that keeps a mapped input cut short from killing the run.
#include "driver/loaded_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace morvidex {

namespace {

constexpr size_t kMapThreshold = size_t{1} << 20;

// The largest file an image header can describe: a TGA of 65535 x 65535 run-length pixels of
// 4 bytes, each in a packet of its own, with the largest ID field, map and footer.
constexpr uint64_t kMaxStreamBytes =
    18 + 255 + uint64_t{65536} * 4 + uint64_t{65535} * 65535 * 5 + (uint64_t{1} << 16);

// Pages are mapped as the pixels are first read: the colour pass's threads share the faults,
// where populating the mapping up front costs one thread about 2 ms for 48 MiB.
constexpr int kMapFlags = MAP_PRIVATE;

// What the fault handler may touch: lock-free atomics, set up before it can need them. One
// input is mapped at a time.
struct MappingState {
    std::atomic<uintptr_t> mappedBegin{0};
    std::atomic<uintptr_t> mappedEnd{0};
    std::atomic<bool> mappedPageLost{false};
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
    if (address >= state.mappedBegin.load() && address < state.mappedEnd.load()) {
        const uintptr_t page = address & ~static_cast<uintptr_t>(state.pageSize - 1);
        void* replaced = ::mmap(reinterpret_cast<void*>(page), static_cast<size_t>(state.pageSize),
                                PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (replaced != MAP_FAILED) {
            state.mappedPageLost.store(true);
            return;
        }
    }
    ::signal(SIGBUS, SIG_DFL);  // the fault repeats on return, now with the default action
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

// A stream's bytes to its end, in a buffer that doubles as it fills.
LoadError readStream(int descriptor, uint8_t*& data, size_t& size) {
    size_t capacity = size_t{64} << 10;
    size = 0;
    data = static_cast<uint8_t*>(std::malloc(capacity));
    for (;;) {
        if (data == nullptr) {
            return LoadError::Memory;
        }
        const ssize_t got = readUpTo(descriptor, data + size, capacity - size);
        if (got < 0) {
            return LoadError::Read;
        }
        size += static_cast<size_t>(got);
        if (size < capacity) {
            return LoadError::None;
        }
        if (capacity >= kMaxStreamBytes) {
            return LoadError::Memory;
        }
        capacity *= 2;
        auto* grown = static_cast<uint8_t*>(std::realloc(data, capacity));
        if (grown == nullptr) {
            std::free(data);
        }
        data = grown;
    }
}

}  // namespace

LoadError loadInputFile(const std::string& name, LoadedFile& file) {
    if (name == "-") {
        return loadDescriptor(::dup(STDIN_FILENO), file);
    }
    return loadDescriptor(::open(name.c_str(), O_RDONLY | O_CLOEXEC), file);
}

// Loads the open file whole and closes it.
LoadError loadDescriptor(int descriptor, LoadedFile& file) {
    if (descriptor < 0) {
        return LoadError::Open;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return LoadError::Open;
    }
    if (!S_ISREG(status.st_mode)) {
        const LoadError error = readStream(descriptor, file.data_, file.size_);
        ::close(descriptor);
        file.allocated_ = file.data_ != nullptr;
        return error;
    }
    const auto size = static_cast<size_t>(status.st_size);
    if (size >= kMapThreshold) {
        // A mapping costs no copy and no fresh pages: large sheets load in a few milliseconds.
        // The descriptor stays open to tell afterwards whether the file was cut short.
        installBusErrorHandler();
        void* mapping = ::mmap(nullptr, size, PROT_READ, kMapFlags, descriptor, 0);
        if (mapping != MAP_FAILED) {
            file.data_ = static_cast<uint8_t*>(mapping);
            file.size_ = size;
            file.mapped_ = true;
            file.descriptor_ = descriptor;
            MappingState& state = mappingState();
            state.mappedPageLost.store(false);
            state.mappedBegin.store(reinterpret_cast<uintptr_t>(mapping));
            state.mappedEnd.store(reinterpret_cast<uintptr_t>(mapping) + size);
            return LoadError::None;
        }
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
    if (!mapped_) {
        return false;
    }
    struct stat status {};
    return mappingState().mappedPageLost.load() || ::fstat(descriptor_, &status) != 0 ||
           static_cast<uint64_t>(status.st_size) < size_;
}

LoadedFile::~LoadedFile() {
    if (mapped_) {
        MappingState& state = mappingState();
        state.mappedBegin.store(0);
        state.mappedEnd.store(0);
        ::munmap(data_, size_);
        ::close(descriptor_);
    } else if (allocated_) {
        std::free(data_);
    }
}

}  // namespace morvidex
