// The input file whole in memory: mapped when it is a large regular file, read otherwise. A
// mapped input that another process cuts short would kill the process with SIGBUS when a lost
// page is read; the fault handler puts a page of zeros in its place and notes it instead.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "image/stream_bound.h"

namespace morvidex {

enum class LoadError { None, Open, Memory, Read };

// Why a file the run reads besides its inputs (a palette, frame data) cannot be used, as the
// message about it says: "it cannot be opened", say. Empty for None.
inline std::string_view faultOf(LoadError error) {
    switch (error) {
        case LoadError::None:
            return {};
        case LoadError::Open:
            return "it cannot be opened";
        case LoadError::Memory:
            return "there is no memory for it";
        case LoadError::Read:
            return "it cannot be read";
    }
    return "it cannot be read";
}

struct MappingSlot;

// How many bytes a file can need, from its first kStreamHeadBytes: what a stream is read up to.
using StreamBound = std::function<uint64_t(std::span<const uint8_t>)>;

// The whole input file in memory: mapped when it is a large regular file, read otherwise.
// A mapped file that shrinks while it is used reads as zeros past its new end instead of
// killing the process, and changed() then says so: the run must fail with a read error.
class LoadedFile {
  public:
    LoadedFile() = default;
    LoadedFile(const LoadedFile&) = delete;
    LoadedFile& operator=(const LoadedFile&) = delete;
    ~LoadedFile();

    std::span<const uint8_t> view() const { return {data_, size_}; }
    bool changed() const;

  private:
    friend LoadError loadInputFile(const std::string& name, LoadedFile& file,
                                   const StreamBound& bound);
    friend LoadError loadDescriptor(int descriptor, LoadedFile& file, const StreamBound& bound);

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    MappingSlot* slot_ = nullptr;  // the fault handler's slot, while mapped
    std::string path_;             // the name it was opened by; empty for standard input
    dev_t device_ = 0;             // its identity, while mapped
    ino_t inode_ = 0;
    bool allocated_ = false;  // data_ came from malloc
};

// Opens the file read-only, loads it whole and closes it. A pipe, FIFO or terminal is read
// to its end or as far as `bound` says its first bytes can need, whichever comes first; a
// FIFO without a writer is refused (Open) after a short wait. The name "-" is standard input.
LoadError loadInputFile(const std::string& name, LoadedFile& file,
                        const StreamBound& bound = imageFileBound);

// The same for a file already open; the descriptor is closed.
LoadError loadDescriptor(int descriptor, LoadedFile& file,
                         const StreamBound& bound = imageFileBound);

}  // namespace morvidex
