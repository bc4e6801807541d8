// POSIX files, signals and console.
#include "driver/platform_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

#ifdef O_PATH
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// What the signal handlers may touch: lock-free atomics and a fixed buffer, set up before the
// handlers can need them. One input is mapped and one output written at a time.
struct SignalState {
    std::atomic<uintptr_t> mappedBegin{0};
    std::atomic<uintptr_t> mappedEnd{0};
    std::atomic<bool> mappedPageLost{false};
    long pageSize = 4096;

    std::atomic<bool> cleanupArmed{false};
    std::atomic<int> cleanupDirectory{-1};
    char cleanupName[32] = {};
};

SignalState& signalState() {
    static SignalState state;
    return state;
}

// A page of the mapped input that is gone (the file was cut short): put a zero page in its
// place, note it, and let the read go on. A fault anywhere else is a real crash.
void onBusError(int, siginfo_t* info, void*) {
    SignalState& state = signalState();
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
        signalState().pageSize = ::sysconf(_SC_PAGESIZE);
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, nullptr) == 0;
    }();
    (void)installed;
}

void onTerminatingSignal(int number) {
    SignalState& state = signalState();
    if (state.cleanupArmed.load()) {
        ::unlinkat(state.cleanupDirectory.load(), state.cleanupName, 0);
    }
    ::signal(number, SIG_DFL);
    ::raise(number);  // delivered as the handler returns: the process ends by this signal
}

void armCleanup(int directory, const std::string& name) {
    SignalState& state = signalState();
    state.cleanupArmed.store(false);
    std::snprintf(state.cleanupName, sizeof state.cleanupName, "%s", name.c_str());
    state.cleanupDirectory.store(directory);
    state.cleanupArmed.store(true);
}

void disarmCleanup() {
    signalState().cleanupArmed.store(false);
}

bool writeAll(int descriptor, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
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

// A name for a temporary file: short, hidden, and unlikely to be in use.
std::string temporaryName(unsigned attempt) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    uint64_t seed = static_cast<uint64_t>(::getpid()) * uint64_t{0x9E3779B97F4A7C15};
    seed ^= static_cast<uint64_t>(ticks) ^ (uint64_t{attempt} << 40);
    std::string name = ".morvidex-";
    for (int i = 0; i < 6; ++i) {
        name += kLetters[seed % 36];
        seed /= 36;
    }
    return name;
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
            SignalState& state = signalState();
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
    return signalState().mappedPageLost.load() || ::fstat(descriptor_, &status) != 0 ||
           static_cast<uint64_t>(status.st_size) < size_;
}

LoadedFile::~LoadedFile() {
    if (mapped_) {
        SignalState& state = signalState();
        state.mappedBegin.store(0);
        state.mappedEnd.store(0);
        ::munmap(data_, size_);
        ::close(descriptor_);
    } else if (allocated_) {
        std::free(data_);
    }
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool StandardOutput::write(std::span<const char> bytes) {
    return writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

void installSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup, a shell's background job) stays so.
        if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            ::sigaction(number, &action, nullptr);
        }
    }
}

AtomicOutputFile::~AtomicOutputFile() {
    discard();
}

bool AtomicOutputFile::create(const std::string& path) {
    discard();
    const size_t slash = path.find_last_of('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name_.empty()) {
        return false;
    }
    directory_ = ::open(directory.c_str(), kDirectoryFlags);
    if (directory_ < 0) {
        return false;
    }
#ifdef O_TMPFILE
    // An unnamed file leaves nothing behind whatever ends the process, SIGKILL included. It is
    // linked in through /proc, so it is used only where that path exists.
    descriptor_ = ::openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor_);
        if (::access(link, F_OK) == 0) {
            return true;
        }
        ::close(descriptor_);
        descriptor_ = -1;
    }
#endif
    return createNamed();
}

// Gives the file a fresh temporary name in the output's directory: make(name) creates it
// there, failing with EEXIST when the name is taken. The signal cleanup knows the name before
// the file exists, so no moment leaves it unknown.
template <typename Make>
bool AtomicOutputFile::claimTemporaryName(Make make) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(attempt);
        armCleanup(directory_, name);
        if (make(name.c_str())) {
            temporary_ = name;
            return true;
        }
        disarmCleanup();
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool AtomicOutputFile::createNamed() {
    return claimTemporaryName([this](const char* name) {
        // 0666 less the umask: the mode a plain create gives the finished file.
        descriptor_ = ::openat(directory_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return descriptor_ >= 0;
    });
}

bool AtomicOutputFile::linkUnnamed() {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor_);
    return claimTemporaryName([this, &link](const char* name) {
        return ::linkat(AT_FDCWD, link, directory_, name, AT_SYMLINK_FOLLOW) == 0;
    });
}

bool AtomicOutputFile::write(std::span<const char> bytes) {
    if (descriptor_ < 0 || !writeAll(descriptor_, bytes.data(), bytes.size())) {
        return false;
    }
    written_ += bytes.size();
    return true;
}

void AtomicOutputFile::expectBytes(uint64_t bytes) {
#ifdef FALLOC_FL_KEEP_SIZE
    // Only a hint: where the space cannot be set aside (no support, or not that much free),
    // the writes go on as they would have, and fail only if the bytes themselves do not fit.
    // The file's size stays what has been written.
    constexpr uint64_t kWorthIt = uint64_t{1} << 20;
    if (descriptor_ >= 0 && !spaceSetAside_ && bytes >= kWorthIt && bytes <= INT64_MAX) {
        spaceSetAside_ =
            ::fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0;
    }
#else
    static_cast<void>(bytes);
#endif
}

AtomicOutputFile::CommitError AtomicOutputFile::commit() {
    if (descriptor_ < 0) {
        return CommitError::Create;
    }
    // Space set aside beyond what was written is given back.
    if (spaceSetAside_ && ::ftruncate(descriptor_, static_cast<off_t>(written_)) != 0) {
        discard();
        return CommitError::Write;
    }
    if (temporary_.empty() && !linkUnnamed()) {
        discard();
        return CommitError::Create;
    }
    const int result = ::close(descriptor_);
    descriptor_ = -1;
    if (result != 0) {
        discard();
        return CommitError::Write;
    }
    if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0) {
        discard();
        return CommitError::Create;
    }
    disarmCleanup();
    temporary_.clear();
    ::close(directory_);
    directory_ = -1;
    return CommitError::None;
}

void AtomicOutputFile::discard() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    written_ = 0;
    spaceSetAside_ = false;
    if (!temporary_.empty()) {
        ::unlinkat(directory_, temporary_.c_str(), 0);
        disarmCleanup();
        temporary_.clear();
    }
    if (directory_ >= 0) {
        ::close(directory_);
        directory_ = -1;
    }
}

void printMessage(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void printWarning(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace morvidex
