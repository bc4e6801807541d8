// The plain calls into the operating system the driver makes besides loading the input,
// writing outputs and handling signals: whether a path is a directory, whole writes to a
// descriptor, and the console's two streams.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "output/byte_sink.h"

namespace morvidex {

// Whether the path names a directory (or a link to one).
bool isDirectory(const std::string& path);

// Where a chain of symbolic links at the path's last component leads (the path itself where
// it names no link, whether or not anything is there); none where the chain cannot be read or
// goes round. A relative link is read from the folder the link is in.
std::optional<std::string> followedLinks(std::string path);

// What names the directory entry a path stands for, whatever way the path is written and
// through the links at its last component: the device and inode of its directory, then its
// last component. Where the directory does not
// exist, the path made absolute and normal.
std::string entryIdentity(const std::string& path);

// Standard output as a sink, for an include written there.
class StandardOutput : public ByteSink {
  public:
    bool write(std::span<const char> bytes) override;
};

// Writes all the bytes, going on after interruptions; false when a write fails.
bool writeAll(int descriptor, const char* data, size_t size);
// The same at an offset, leaving the descriptor's own position as it was.
bool writeAllAt(int descriptor, const char* data, size_t size, uint64_t offset);

// Fixed texts to standard output, as they are, with no line end added.
void printMessage(std::string_view text);

// Warnings to standard error.
void printWarning(std::string_view text);

}  // namespace morvidex
