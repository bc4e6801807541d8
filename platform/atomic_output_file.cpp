// Writing an output atomically: an unnamed or hidden temporary file in the output's
// directory, renamed over the output once it is whole.
#include "platform/atomic_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/platform_files.h"
#include "platform/signal_cleanup.h"
#include "platform/test_hold.h"

namespace morvidex {

namespace {

#ifdef O_PATH
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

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

AtomicOutputFile::~AtomicOutputFile() {
    discard();
}

bool AtomicOutputFile::create(const std::string& named) {
    discard();
    struct stat existing {};
    if (::stat(named.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISDIR(existing.st_mode)) {
        return openDirect(named);
    }
    const std::optional<std::string> followed = followedLinks(named);
    if (!followed) {
        return false;
    }
    const std::string& path = *followed;
    const size_t slash = path.find_last_of('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    directoryPath_ = directory;
    if (name_.empty()) {
        return false;
    }
    directory_ = ::open(directory.c_str(), kDirectoryFlags);
    if (directory_ < 0) {
        return false;
    }
    // A folder in the output's place would only refuse the rename at the end: refuse it now,
    // before the run has renamed anything.
    struct stat status {};
    if (::fstatat(directory_, name_.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode)) {
        discard();
        return false;
    }
#ifdef O_TMPFILE
    // An unnamed file leaves nothing behind whatever ends the process, SIGKILL included. It is
    // linked in through /proc, so it is used only where that path exists.
    descriptor_ = namedTemporariesOnly()
                      ? -1
                      : ::openat(directory_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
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

// Opens what the name stands for to write into it as it is (no truncation: a FIFO, a device
// or a terminal has nothing to cut). Where it has become a regular file meanwhile, the file is
// written atomically after all.
bool AtomicOutputFile::openDirect(const std::string& path) {
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor_ < 0) {
        return false;
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || S_ISREG(status.st_mode)) {
        ::close(descriptor_);
        descriptor_ = -1;
        return S_ISREG(status.st_mode) && create(path);
    }
    direct_ = true;
    return true;
}

// Gives the file a fresh temporary name in the output's directory: make(name) creates it
// there, failing with EEXIST when the name is taken. The signal cleanup knows the name before
// the file exists, so no moment leaves it unknown.
template <typename Make>
bool AtomicOutputFile::claimTemporaryName(Make make) {
    if (cleanup_ == nullptr) {
        cleanup_ = claimCleanupSlot();
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(attempt);
        armCleanup(cleanup_, directory_, name);
        if (make(name.c_str())) {
            temporary_ = name;
            return true;
        }
        disarmCleanup(cleanup_);
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool AtomicOutputFile::createNamed() {
    return claimTemporaryName([this](const char* name) {
        // 0666 less the umask: the mode a plain create gives the finished file.
        descriptor_ = ::openat(directory_, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

bool AtomicOutputFile::openSpan(uint64_t mostBytes) {
    // What the name stands for may be a pipe or a terminal, which has no places to write at.
    if (descriptor_ < 0 || direct_ || spanOpen_ || mostBytes > uint64_t{INT64_MAX} - written_) {
        return false;
    }
    spanOpen_ = true;
    return true;
}

bool AtomicOutputFile::writeInSpan(uint64_t offset, std::span<const char> bytes) {
    return writeAllAt(descriptor_, bytes.data(), bytes.size(), written_ + offset);
}

bool AtomicOutputFile::closeSpan(uint64_t used) {
    if (!spanOpen_) {
        return false;
    }
    spanOpen_ = false;
    written_ += used;
    // The writes at places left the file's position where the span began.
    return ::lseek(descriptor_, static_cast<off_t>(written_), SEEK_SET) >= 0;
}

void AtomicOutputFile::expectBytes(uint64_t bytes) {
#ifdef FALLOC_FL_KEEP_SIZE
    // Only a hint: where the space cannot be set aside (no support, or not that much free),
    // the writes go on as they would have, and fail only if the bytes themselves do not fit.
    // The file's size stays what has been written.
    constexpr uint64_t kWorthIt = uint64_t{1} << 20;
    if (descriptor_ >= 0 && !direct_ && !spaceSetAside_ && bytes >= kWorthIt &&
        bytes <= INT64_MAX) {
        spaceSetAside_ =
            ::fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0;
    }
#else
    static_cast<void>(bytes);
#endif
}

bool AtomicOutputFile::park() {
    if (descriptor_ < 0 || parked_ || direct_) {
        return false;
    }
    if (spaceSetAside_) {
        if (::ftruncate(descriptor_, static_cast<off_t>(written_)) != 0) {
            return false;
        }
        spaceSetAside_ = false;
    }
    if (temporary_.empty() && !linkUnnamed()) {
        return false;
    }
    if (!armCleanupByPath(cleanup_, directoryPath_ + "/" + temporary_)) {
        return false;  // kept open: the cleanup still knows it by its directory
    }
    closeFailed_ = ::close(descriptor_) != 0;
    descriptor_ = -1;
    ::close(directory_);
    directory_ = -1;
    parked_ = true;
    return true;
}

bool AtomicOutputFile::sameAsExisting() const {
    // Opened without waiting, so that a FIFO put at the name meanwhile is only found to differ.
    const int existing =
        ::openat(directory_, name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (existing < 0) {
        return false;
    }
    struct stat status {};
    bool same = ::fstat(existing, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<uint64_t>(status.st_size) == written_;
    const int written = descriptor_ >= 0 ? descriptor_
                                         : ::openat(directory_, temporary_.c_str(),
                                                    O_RDONLY | O_CLOEXEC | O_NOCTTY);
    same = same && written >= 0;
    std::vector<char> ours(size_t{1} << 16), theirs(size_t{1} << 16);
    for (uint64_t at = 0; same && at < written_; at += ours.size()) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(ours.size(), written_ - at));
        same =
            ::pread(written, ours.data(), length, static_cast<off_t>(at)) ==
                static_cast<ssize_t>(length) &&
            ::pread(existing, theirs.data(), length, static_cast<off_t>(at)) ==
                static_cast<ssize_t>(length) &&
            std::equal(ours.begin(), ours.begin() + static_cast<ptrdiff_t>(length), theirs.begin());
    }
    if (written >= 0 && written != descriptor_) {
        ::close(written);
    }
    ::close(existing);
    return same;
}

AtomicOutputFile::CommitError AtomicOutputFile::commit() {
    if (direct_) {
        const bool closed = descriptor_ >= 0 && ::close(descriptor_) == 0;
        descriptor_ = -1;
        direct_ = false;
        return closed ? CommitError::None : CommitError::Write;
    }
    if (parked_) {
        directory_ = ::open(directoryPath_.c_str(), kDirectoryFlags);
        if (closeFailed_ || directory_ < 0) {
            const bool writeFailed = closeFailed_;
            discard();
            return writeFailed ? CommitError::Write : CommitError::Create;
        }
        if (keepUnchanged_ && sameAsExisting()) {
            discard();
            return CommitError::None;
        }
    } else {
        if (descriptor_ < 0) {
            return CommitError::Create;
        }
        // Space set aside beyond what was written is given back.
        if (spaceSetAside_ && ::ftruncate(descriptor_, static_cast<off_t>(written_)) != 0) {
            discard();
            return CommitError::Write;
        }
        if (keepUnchanged_ && sameAsExisting()) {
            discard();  // the file there already holds these bytes, and keeps its time
            return CommitError::None;
        }
        if (temporary_.empty()) {
            // The name given to an unnamed file is renamed right away: a SIGKILL can leave it
            // under its temporary name only in the moment between the two calls.
            if (!linkUnnamed()) {
                discard();
                return CommitError::Create;
            }
        } else {
            const int result = ::close(descriptor_);
            descriptor_ = -1;
            if (result != 0) {
                discard();
                return CommitError::Write;
            }
        }
    }
    if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0) {
        discard();
        return CommitError::Create;
    }
    releaseCleanupSlot(cleanup_);
    cleanup_ = nullptr;
    temporary_.clear();
    parked_ = false;
    ::close(directory_);
    directory_ = -1;
    if (descriptor_ >= 0) {
        // Local file systems report write errors at the writes; a close that fails all the
        // same is reported, though the file is in place by now.
        const int result = ::close(descriptor_);
        descriptor_ = -1;
        if (result != 0) {
            return CommitError::Write;
        }
    }
    return CommitError::None;
}

void AtomicOutputFile::discard() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    written_ = 0;
    spanOpen_ = false;
    spaceSetAside_ = false;
    direct_ = false;
    if (!temporary_.empty()) {
        if (directory_ >= 0) {
            ::unlinkat(directory_, temporary_.c_str(), 0);
        } else {
            ::unlink((directoryPath_ + "/" + temporary_).c_str());
        }
        temporary_.clear();
    }
    parked_ = false;
    closeFailed_ = false;
    releaseCleanupSlot(cleanup_);  // before its directory is closed
    cleanup_ = nullptr;
    if (directory_ >= 0) {
        ::close(directory_);
        directory_ = -1;
    }
}

}  // namespace morvidex
