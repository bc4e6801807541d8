// Every call into the operating system: loading the input, writing the output atomically,
// and the console. A port to another system changes this file and its source alone.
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
class LoadedFile {
  public:
    LoadedFile() = default;
    LoadedFile(const LoadedFile&) = delete;
    LoadedFile& operator=(const LoadedFile&) = delete;
    ~LoadedFile();

    std::span<const uint8_t> view() const { return {data_, size_}; }

  private:
    friend LoadError loadInputFile(const std::string& name, LoadedFile& file);

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    std::unique_ptr<uint8_t[]> bytes_;
};

// Opens the file read-only, loads it whole and closes it.
LoadError loadInputFile(const std::string& name, LoadedFile& file);

// An output file that appears under its name only when complete: bytes go to a temporary
// file beside it, which commit() closes and renames over the name. A file that is never
// committed is removed, leaving whatever had the name before untouched.
class AtomicOutputFile : public ByteSink {
  public:
    AtomicOutputFile() = default;
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;
    ~AtomicOutputFile() override;

    bool create(const std::string& path);
    bool write(std::span<const char> bytes) override;

    enum class CommitError { None, Write, Create };
    CommitError commit();

  private:
    void discard();

    std::string path_;
    std::string temporaryPath_;
    int descriptor_ = -1;
};

// Fixed texts to standard output, as they are, with no line end added.
void printMessage(std::string_view text);

// Warnings to standard error.
void printWarning(std::string_view text);

}  // namespace morvidex
