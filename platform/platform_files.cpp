// Directories, whole writes and the console, on POSIX.
#include "platform/platform_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace morvidex {

// Sends bytes out in full despite short writes, works out which directory entry a path stands for,
// and prints console text. entryIdentity resolves links through followedLinks first, so a link and
// its target compare as the same entry. StandardOutput writes straight to the descriptor while
// printMessage goes through stdio and flushes before it returns, so output sent both ways keeps
// its call order.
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

bool writeAllAt(int descriptor, const char* data, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(descriptor, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A count of zero fails too: retrying without progress could loop forever.
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
    return true;
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::string> followedLinks(std::string path) {
    // The hop limit is what ends a circular chain.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        // readlink cuts a long target short without an error, so a full buffer may hold only part
        // of it and is refused.
        if (length <= 0 || static_cast<size_t>(length) == sizeof target) {
            return std::nullopt;
        }
        std::string next(target, static_cast<size_t>(length));
        const size_t slash = path.find_last_of('/');
        // A link "out/a.png" to "b.png" becomes "out/b.png"; an absolute target replaces the whole
        // path.
        if (next.front() != '/' && slash != std::string::npos) {
            next = path.substr(0, slash + 1) + next;
        }
        path = std::move(next);
    }
    return std::nullopt;
}

std::string entryIdentity(const std::string& named) {
    const std::filesystem::path whole(followedLinks(named).value_or(named));
    std::filesystem::path name = whole.filename();
    std::filesystem::path folder = whole.parent_path();
    if (name.empty() || name == "." || name == "..") {
        folder = whole;  // a directory named as such: its own entry in its parent
        name = ".";
    }
    struct stat status {};
    // A bare "x.png" has an empty folder, so "." is examined instead, and "x.png" and "./x.png"
    // give the same identity.
    if (::stat(folder.empty() ? "." : folder.c_str(), &status) == 0) {
        return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + "/" +
               name.string();
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(whole, error);
    return (error ? whole : absolute).lexically_normal().string();
}

bool StandardOutput::write(std::span<const char> bytes) {
    return writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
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
