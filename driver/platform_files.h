// Every call into the operating system: loading the input, writing the output atomically,
// the signals that must not leave a temporary file behind, and the console. A port to
// another system changes this file and its source alone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "output/byte_sink.h"

namespace morvidex {

enum class LoadError { None, Open, Memory, Read };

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
    friend LoadError loadInputFile(const std::string& name, LoadedFile& file);
    friend LoadError loadDescriptor(int descriptor, LoadedFile& file);

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    int descriptor_ = -1;     // kept open while mapped
    bool allocated_ = false;  // data_ came from malloc
};

// Opens the file read-only, loads it whole and closes it. A pipe, FIFO or terminal is read
// to its end, up to the largest file an image header can describe (Memory beyond that).
// The name "-" is standard input.
LoadError loadInputFile(const std::string& name, LoadedFile& file);

// The same for a file already open; the descriptor is closed.
LoadError loadDescriptor(int descriptor, LoadedFile& file);

// Whether the path names a directory (or a link to one).
bool isDirectory(const std::string& path);

// Standard output as a sink, for an include written there.
class StandardOutput : public ByteSink {
  public:
    bool write(std::span<const char> bytes) override;
};

// An output file that appears under its name only when complete. Bytes go to an unnamed file
// in the output's directory (or, where the system has none, a temporary file with a short
// name there), which commit() links under a temporary name and renames over the output. A
// file that is never committed is removed, leaving whatever had the name before untouched;
// so is one whose run is ended by SIGINT, SIGTERM or SIGHUP (see installSignalCleanup).
class AtomicOutputFile : public ByteSink {
  public:
    AtomicOutputFile() = default;
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;
    ~AtomicOutputFile() override;

    bool create(const std::string& path);
    bool write(std::span<const char> bytes) override;
    // Sets disk space aside for a large file (where the file system can), so that the writes
    // need not find it block by block; whatever is left over is given back at commit.
    void expectBytes(uint64_t bytes) override;

    enum class CommitError { None, Write, Create };
    CommitError commit();

    // Removes what was written; whatever had the name before is left as it was.
    void discard();

  private:
    template <typename Make>
    bool claimTemporaryName(Make make);
    bool createNamed();
    bool linkUnnamed();

    std::string name_;       // the output's name within its directory
    std::string temporary_;  // the temporary name in that directory, once there is one
    int directory_ = -1;     // the output's directory
    int descriptor_ = -1;
    uint64_t written_ = 0;  // bytes written so far
    bool spaceSetAside_ = false;
};

// On SIGINT, SIGTERM and SIGHUP, removes the temporary file of the output being written, then
// ends the process by the same signal. Call once, before the first output is created.
void installSignalCleanup();

// Fixed texts to standard output, as they are, with no line end added.
void printMessage(std::string_view text);

// Warnings to standard error.
void printWarning(std::string_view text);

}  // namespace morvidex
