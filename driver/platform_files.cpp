// POSIX files and console.
#include "driver/platform_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

namespace morvidex {

namespace {

constexpr size_t kMapThreshold = size_t{1} << 20;

// Pages read in with the mapping, where the system can: one fault-free pass over the pixels.
#ifdef MAP_POPULATE
constexpr int kMapFlags = MAP_PRIVATE | MAP_POPULATE;
#else
constexpr int kMapFlags = MAP_PRIVATE;
#endif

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

}  // namespace

LoadError loadInputFile(const std::string& name, LoadedFile& file) {
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return LoadError::Open;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return LoadError::Open;
    }
    const auto size = static_cast<size_t>(status.st_size);
    if (S_ISREG(status.st_mode) && size >= kMapThreshold) {
        // A mapping costs no copy and no fresh pages: large sheets load in a few milliseconds.
        void* mapping = ::mmap(nullptr, size, PROT_READ, kMapFlags, descriptor, 0);
        if (mapping != MAP_FAILED) {
            ::close(descriptor);
            file.data_ = static_cast<const uint8_t*>(mapping);
            file.size_ = size;
            file.mapped_ = true;
            return LoadError::None;
        }
    }
    file.bytes_.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (!file.bytes_) {
        ::close(descriptor);
        return LoadError::Memory;
    }
    // A file that shrinks while it is read keeps what was read; one that grows, its first bytes.
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor, file.bytes_.get() + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(descriptor);
            return LoadError::Read;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    ::close(descriptor);
    file.data_ = file.bytes_.get();
    file.size_ = done;
    return LoadError::None;
}

LoadedFile::~LoadedFile() {
    if (mapped_) {
        ::munmap(const_cast<uint8_t*>(data_), size_);
    }
}

AtomicOutputFile::~AtomicOutputFile() {
    discard();
}

bool AtomicOutputFile::create(const std::string& path) {
    discard();
    path_ = path;
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = directory + "." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    descriptor_ = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
        return false;
    }
    temporaryPath_ = buffer.data();
    // The finished file gets the mode a plain create would give it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(descriptor_, 0666 & ~mask) != 0) {
        discard();
        return false;
    }
    return true;
}

bool AtomicOutputFile::write(std::span<const char> bytes) {
    return descriptor_ >= 0 && writeAll(descriptor_, bytes.data(), bytes.size());
}

AtomicOutputFile::CommitError AtomicOutputFile::commit() {
    if (descriptor_ < 0) {
        return CommitError::Create;
    }
    const int result = ::close(descriptor_);
    descriptor_ = -1;
    if (result != 0) {
        discard();
        return CommitError::Write;
    }
    if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        discard();
        return CommitError::Create;
    }
    temporaryPath_.clear();
    return CommitError::None;
}

void AtomicOutputFile::discard() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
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
