// An output file that appears under its name only when complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "output/byte_sink.h"
#include "platform/signal_cleanup.h"

namespace morvidex {

// An output file that appears under its name only when complete. Bytes go to an unnamed file
// in the output's directory (or, where the system has none, a temporary file with a short
// name there), which commit() links under a temporary name and renames over the output. A
// file that is never committed is removed, leaving whatever had the name before untouched;
// so is one whose run is ended by SIGINT, SIGTERM or SIGHUP (see installSignalCleanup).
//
// A symbolic link at the name is followed: the file it leads to is the one replaced, and the
// temporary file is made in that file's directory. A name that stands for something other than
// a regular file or a directory (a FIFO, a terminal, /dev/null) is written into directly, as
// cp and a compiler do: it cannot be replaced atomically, and must never be replaced at all.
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
    // Out-of-order writes go straight to their place in the file, from any thread.
    bool openSpan(uint64_t mostBytes) override;
    bool writeInSpan(uint64_t offset, std::span<const char> bytes) override;
    bool closeSpan(uint64_t used) override;

    // Closes a finished file without renaming it into place, so that it holds no descriptor
    // while it waits for commit(): an unnamed file is first given its temporary name, which is
    // then all there is of it (a SIGKILL from here to the commit leaves it behind). False where
    // it cannot be; the file is then kept open, and commits all the same.
    bool park();

    // From now on, a commit that finds a regular file of the same bytes under the name leaves
    // that file as it is (its time stamps too) and removes what was written.
    void keepIfUnchanged() { keepUnchanged_ = true; }

    // Whether the bytes go straight into what the name stands for (see above).
    bool direct() const { return direct_; }

    enum class CommitError { None, Write, Create };
    CommitError commit();

    // Removes what was written; whatever had the name before is left as it was.
    void discard();

  private:
    template <typename Make>
    bool claimTemporaryName(Make make);
    bool createNamed();
    bool openDirect(const std::string& path);
    bool linkUnnamed();
    bool sameAsExisting() const;

    CleanupSlot* cleanup_ = nullptr;  // the signal cleanup's slot for the temporary name
    std::string directoryPath_;       // the output's directory, as named
    std::string name_;                // the output's name within its directory
    bool parked_ = false;             // closed, directory too, waiting under its temporary name
    bool closeFailed_ = false;
    std::string temporary_;  // the temporary name in that directory, once there is one
    int directory_ = -1;     // the output's directory
    int descriptor_ = -1;
    uint64_t written_ = 0;   // bytes written so far
    bool spanOpen_ = false;  // between openSpan and closeSpan, whose bytes start at written_
    bool spaceSetAside_ = false;
    bool keepUnchanged_ = false;
    bool direct_ = false;  // written into what the name stands for, never renamed
};

}  // namespace morvidex
