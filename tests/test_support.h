// Helpers shared by the tests: running the real binary in a scratch directory, reading and
// comparing files byte for byte, and building small TGA files.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace morvidex::test {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

struct RunResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out;
    std::string err;
    uint64_t peakMemoryKiB = 0;  // the largest resident size the process reached
};

struct RunLimits {
    std::optional<uint64_t> fileSizeLimit = {};      // RLIMIT_FSIZE, with SIGXFSZ ignored
    std::optional<uint64_t> addressSpaceLimit = {};  // RLIMIT_AS
    std::optional<uint64_t> processLimit = {};       // RLIMIT_NPROC, run as the user nobody
    std::optional<uint64_t> openFileLimit = {};      // RLIMIT_NOFILE
    // A pause point of the converter (MORVIDEX_HOLD): atHold(pid, directory) runs while it
    // waits there.
    std::string holdPoint = {};
    std::function<void(pid_t, const fs::path&)> atHold = {};
    // These bytes are written into the FIFO of that name in the directory, which the
    // converter reads as its input.
    std::optional<std::pair<std::string, std::string>> fifoInput = {};
    // These bytes come through a pipe on standard input.
    std::optional<std::string> stdinBytes = {};
    // Outputs are written under temporary names, as where the system has no unnamed files
    // (the test binary's MORVIDEX_NAMED_TEMPORARIES).
    bool namedTemporaries = false;
};

// Runs the built morvidex in `directory` with the given arguments.
RunResult runMorvidex(const fs::path& directory, const std::vector<std::string>& arguments,
                      const RunLimits& limits = {});

std::string readFile(const fs::path& path);
inline std::span<const uint8_t> asBytes(const std::string& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}
void writeFile(const fs::path& path, const std::string& bytes);

// Every file below `directory` (relative name to contents); directories as "name/".
std::map<std::string, std::string> snapshot(const fs::path& directory);

// Equal bytes, or a failure that names the first differing byte and shows both sides there.
::testing::AssertionResult sameBytes(const std::string& expected, const std::string& actual);

// Converts each file of a group (NAME + extension in `folder`) under one name and expects
// the same include file from all of them.
void expectSameIncludes(const fs::path& folder, const std::string& extension,
                        const std::vector<std::vector<std::string>>& groups);

// Runs the binary on `bytes` saved as bad.tga beside an existing bad.inc, and checks that it
// is refused (exit 1) with one of the known refusal messages and that the directory is left
// exactly as it was.
void expectRefused(const std::string& bytes, const std::string& context);
bool isRefusal(const std::string& message);

// Converts `bytes` saved as `name` in a folder of its own, `-o pic.inc` after the options: the
// run, and in `include` what it wrote (empty where it wrote nothing).
RunResult convertAlone(const std::string& name, const std::string& bytes, std::string& include,
                       const std::vector<std::string>& options = {});

// The file with the bytes from `at` on replaced by these.
std::string withBytes(std::string file, size_t at, std::initializer_list<uint8_t> bytes);

// The producers' commands (and, where `pillow`, Debian's python3 with Pillow) are there: a
// fatal failure naming the first missing one (scripts/test installs them).
void requireProducers(std::initializer_list<const char*> tools, bool pillow);

// Every prefix of `file` from `from` bytes on, saved as `name`, is refused as truncated.
void expectEveryPrefixTruncated(const std::string& name, const std::string& file, size_t from,
                                const std::string& context);

// Each file, saved as `name`, is refused with exit 1 and its message, and writes nothing.
struct Refusal {
    std::string what, file, message;
};
void expectRefusals(const std::string& name, const std::vector<Refusal>& refusals);

// A TGA file: an 18-byte header followed by the given bytes (ID field, map and pixel data).
struct TgaFile {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 2;
    uint16_t mapFirstIndex = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelBits = 24;
    uint8_t descriptor = 0;
    std::string body;

    std::string bytes() const;
};

// A PNG chunk: its length, type, data and checksum.
std::string pngChunk(const std::string& type, const std::string& data);

// An uncompressed 24-bit file from 0xRRGGBB colours given in stored order.
std::string tga24(uint16_t width, uint16_t height, uint8_t descriptor,
                  const std::vector<uint32_t>& rgbStored);

// A 32-bit file with 8 alpha bits (added to the descriptor) from 0xAARRGGBB colours.
std::string tga32(uint16_t width, uint16_t height, uint8_t descriptor,
                  const std::vector<uint32_t>& argbStored);

// A PNG file's pixels as 0xAARRGGBB, top row first, decoded by libspng; its size in `width`
// and `height`.
std::vector<uint32_t> argbOfPng(const std::string& bytes, uint32_t& width, uint32_t& height);

// A PNG file through libspng's encoder: `rows` holds the image data as PNG lays it out
// (unfiltered rows, samples at the given depth); `palette` (0xRRGGBB) and `alphas` make PLTE
// and tRNS chunks where given.
struct PngFile {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t colourType = 2;  // 0 grey, 2 RGB, 3 indexed, 4 grey+alpha, 6 RGBA
    uint8_t bitDepth = 8;
    bool interlaced = false;
    std::string rows = {};
    std::vector<uint32_t> palette = {};
    std::vector<uint8_t> alphas = {};

    std::string bytes() const;
};

// A PNG chunk: its length, type, data and checksum.
std::string pngChunk(const std::string& type, const std::string& data);

// The project's source tree.
fs::path sourceDir();

// The shared TGA samples, or none when the folder is absent. Absent samples fail the test
// where they are required (MORVIDEX_REQUIRE_SAMPLES at configure time, or CI=true);
// elsewhere the caller skips: if (!suite) GTEST_SKIP() << missingSuite("TGA", TGA_SUITE_DIR);
std::optional<fs::path> tgaSuiteDir();
std::string missingSuite(const std::string& kind, const fs::path& folder);

// Expands to a skip of the test when the TGA samples are absent; `suite` is then usable.
#define MORVIDEX_NEED_TGA_SUITE(suite)                        \
    const std::optional<fs::path> suite##Dir = tgaSuiteDir(); \
    if (!suite##Dir) {                                        \
        GTEST_SKIP() << missingSuite("TGA", TGA_SUITE_DIR);   \
    }                                                         \
    const fs::path& suite = *suite##Dir

std::optional<fs::path> pngSuiteDir();  // the same for the shared PNG samples

// The three assemblers the tests run an include through, each with its include line and the
// command that assembles wrap.asm into wrap.bin: nasm, yasm and fasm.
struct Assembler {
    const char* name;
    const char* includeLine;  // %s is the include file's name
    const char* command;
};
std::span<const Assembler> assemblers();

// The line that includes `file` in the assembler's syntax.
std::string includeLine(const Assembler& assembler, const std::string& file);

// Assembles `source` with one assembler in `dir` (which holds the files it includes): the
// bytes, or none with the assembler's complaint in `failure`.
std::optional<std::string> assembleWith(const Assembler& assembler, const fs::path& dir,
                                        const std::string& source, std::string& failure);

// The include `file` in `dir` assembled alone by each assembler: its name and the bytes (empty,
// the failure reported to the test, where it failed).
std::vector<std::pair<std::string, std::string>> assembledEveryWay(const fs::path& dir,
                                                                   const std::string& file);

// Compiles `program` as C89 with every warning an error in `dir` (against the headers there)
// and runs it: what it printed, or none with the compiler's complaint in `failure`.
std::optional<std::string> runCProgram(const fs::path& dir, const std::string& program,
                                       std::string& failure);

// Runs the DOS commands in DOSBox without a display, `dir` as drive C: and the current
// folder; false, with DOSBox's log in `failure`, where DOSBox fails or runs past a minute.
bool runDosbox(const fs::path& dir, const std::vector<std::string>& commands, std::string& failure);

#define MORVIDEX_NEED_PNG_SUITE(suite)                        \
    const std::optional<fs::path> suite##Dir = pngSuiteDir(); \
    if (!suite##Dir) {                                        \
        GTEST_SKIP() << missingSuite("PNG", PNG_SUITE_DIR);   \
    }                                                         \
    const fs::path& suite = *suite##Dir

}  // namespace morvidex::test
