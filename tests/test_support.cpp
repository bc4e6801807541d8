// Test helpers: scratch directories, running the binary, byte comparison, TGA building.
#include "tests/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spng.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <random>
#include <sstream>
#include <string_view>

namespace morvidex::test {

// Runs the converter as a child process in throwaway directories and checks what it prints and
// writes. A typical check builds input bytes with the TGA or PNG builders, saves them in a
// ScratchDir, calls runMorvidex and compares the captured output and the files left behind.
// runMorvidex is the only way to the converter; the conversion and refusal checks are loops or
// wrappers around it. The assembler, DOSBox and C helpers go through the shell instead, with fixed
// file names in the caller's directory, so calls sharing a directory must run one after another.
// Most helpers report problems as test failures, others through a `failure` string.
ScratchDir::ScratchDir() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        path_ = base / ("morvidex-test-" + std::to_string(random()));
        // False means the directory was already there, so another number is drawn. Creating it is
        // itself the test for a free name, which leaves no gap between checking and claiming.
        // Other errors throw.
        if (fs::create_directory(path_)) {
            break;
        }
    }
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken write permission from the directory, and without it the entries inside
    // could not be removed. Both calls take an error code because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

namespace {

// Writes the bytes to a pipe or FIFO until they are all in or the reader is gone.
void writeAllTo(int descriptor, const std::string& bytes) {
    // A pipe may accept only part of the bytes, so each round continues after what was taken. A
    // descriptor of -1 from a failed open skips the loop.
    for (size_t done = 0; descriptor >= 0 && done < bytes.size();) {
        const ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            break;
        }
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace

// Everything the child needs is prepared before the fork. The child redirects its output to files,
// applies the limits and becomes the converter, while the parent feeds input, serves the pause
// point, collects the exit status and then reads the files. As output goes to files and not pipes,
// a converter that prints a lot cannot block while the parent is still writing its input.
RunResult runMorvidex(const fs::path& directory, const std::vector<std::string>& arguments,
                      const RunLimits& limits) {
    // The captured output lives outside `directory`, so a snapshot of that directory shows only
    // what the converter itself left there.
    ScratchDir capture;
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";
    const std::string holdPath = capture / "hold";
    // Only the second binary has the pause points.
    const bool hooked = !limits.holdPoint.empty() || limits.namedTemporaries;
    std::vector<std::string> words{hooked ? MORVIDEX_HOOKED_BINARY : MORVIDEX_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, so `words` must not change between here and execv.
    // The null pointer added afterwards marks the end of the list for execv.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    if (!limits.holdPoint.empty()) {
        // The hold file must exist before the fork, so that the child finds it however early it
        // reaches the point.
        writeFile(holdPath, "hold");
    }
    // The child gives up its user before it creates its output files, so both directories must be
    // open to a user who does not own them.
    if (limits.processLimit) {
        fs::permissions(capture.path(), fs::perms::all, fs::perm_options::add);
        fs::permissions(directory, fs::perms::all, fs::perm_options::add);
    }
    // putenv keeps this pointer and makes no copy, so the string is built here, where it lives
    // until execv.
    const std::string hold = "MORVIDEX_HOLD=" + limits.holdPoint + ":" + holdPath;

    signal(SIGPIPE, SIG_IGN);  // a converter that ends early must not end the test with it
    int input[2] = {-1, -1};
    if (limits.stdinBytes && pipe(input) != 0) {
        ADD_FAILURE() << "no pipe for standard input";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        // The child must close its own copy of the write end: while that stays open, reading
        // standard input would never reach the end.
        if (limits.stdinBytes &&
            (dup2(input[0], 0) < 0 || close(input[0]) != 0 || close(input[1]) != 0)) {
            _exit(127);
        }
        // The group goes first, because after setuid the process no longer has the right to change
        // it. The switch matters for the limit itself: Linux does not hold root to RLIMIT_NPROC.
        // Exit status 126 tells this failure from the other setup failures, which give 127.
        if (limits.processLimit && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(126);
        }
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(directory.c_str()) != 0) {
            // _exit skips the exit handlers and stream buffers copied from the test process, which
            // would otherwise run or be flushed a second time.
            _exit(127);
        }
        auto limit = [](int resource, uint64_t value) {
            // Soft and hard limit get the same value, so an unprivileged program cannot raise it
            // again.
            const rlimit both{value, value};
            if (setrlimit(resource, &both) != 0) {
                _exit(127);
            }
        };
        if (limits.fileSizeLimit) {
            // With the signal ignored, a write beyond the limit fails with an error the converter
            // can handle instead of killing it. An ignored signal stays ignored across execv.
            signal(SIGXFSZ, SIG_IGN);
            limit(RLIMIT_FSIZE, *limits.fileSizeLimit);
        }
        if (limits.addressSpaceLimit) {
            limit(RLIMIT_AS, *limits.addressSpaceLimit);
        }
        if (limits.processLimit) {
            limit(RLIMIT_NPROC, *limits.processLimit);
        }
        // This bounds descriptor numbers, and `out` and `err` stay open across execv beside their
        // copies 1 and 2. With those at 3 and 4, a limit of 5 would leave no number for opening a
        // file.
        if (limits.openFileLimit) {
            limit(RLIMIT_NOFILE, *limits.openFileLimit);
        }
        if (!limits.holdPoint.empty()) {
            putenv(const_cast<char*>(hold.c_str()));
        }
        if (limits.namedTemporaries) {
            setenv("MORVIDEX_NAMED_TEMPORARIES", "1", 1);
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails, since on success it does not return.
        _exit(127);
    }
    bool reaped = false;
    int status = 0;
    struct rusage usage {};
    if (limits.stdinBytes) {
        // Once the parent's read end is closed, a converter that exits early makes the write fail;
        // otherwise the parent could block on a full pipe with nobody reading.
        close(input[0]);
        writeAllTo(input[1], *limits.stdinBytes);
        // Closing the write end is what gives the converter the end of its input.
        close(input[1]);
    }
    if (limits.fifoInput) {
        // Opening a FIFO for writing waits until the converter opens it for reading, so no other
        // synchronisation is needed. The test must have created the FIFO beforehand.
        const int fifo = open((directory / limits.fifoInput->first).c_str(), O_WRONLY);
        writeAllTo(fifo, limits.fifoInput->second);
        close(fifo);
    }
    if (!limits.holdPoint.empty()) {
        // Wait for the converter to reach the point (or to end without reaching it).
        while (!fs::exists(holdPath + ".here") && !reaped) {
            // WNOHANG returns 0 while the child still runs and its process id once it has ended.
            // In that case `status` and `usage` are filled here, and `reaped` keeps the code below
            // from waiting for the same child again.
            reaped = wait4(child, &status, WNOHANG, &usage) == child;
            usleep(1000);
        }
        // The callback gets a process that has reached the point and has not been reaped, so its
        // process id is still valid for sending signals.
        if (!reaped && limits.atHold) {
            limits.atHold(child, directory);
        }
        // The file goes only after atHold has returned, so the callback's work is done before the
        // parent moves on to wait for the child's end.
        fs::remove(holdPath);
    }
    RunResult result;
    // After a failed fork `child` is -1 and the result keeps its defaults, status -1 and signal 0.
    if (child > 0 && (reaped || wait4(child, &status, 0, &usage) == child)) {
        // Linux reports ru_maxrss in KiB, so no conversion is needed.
        result.peakMemoryKiB = static_cast<uint64_t>(usage.ru_maxrss);
        if (WIFEXITED(status)) {
            result.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
    }
    // Read after the child has ended, so the files are complete. One that was never created reads
    // as empty.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, just
// like an empty file, so a caller that must tell them apart has to check for existence itself.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
    // An existing file is replaced entirely. The stream closes at the end of the function, so the
    // bytes are flushed before a caller starts a process that reads them.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The map is ordered by name, so two snapshots compare equal whatever order the file system lists
// the entries in. A file b in folder a gives the keys "a/" and "a/b".
std::map<std::string, std::string> snapshot(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = fs::relative(entry.path(), directory).string();
        if (entry.is_directory()) {
            files[name + "/"] = "";
        } else if (!entry.is_regular_file()) {
            // Only a marker is stored, since reading a FIFO here would wait for a writer.
            files[name] = "(not a regular file)";
        } else {
            files[name] = readFile(entry.path());
        }
    }
    return files;
}

namespace {

// Shows up to 16 bytes before `at` and 15 after it, with the byte at `at` in brackets. For at = 20
// in a long string that is bytes 4 to 35. If the string ends at or before `at`, no bracket
// appears.
std::string showAround(const std::string& bytes, size_t at) {
    const size_t from = at < 16 ? 0 : at - 16;
    std::ostringstream text;
    for (size_t i = from; i < std::min(bytes.size(), at + 16); ++i) {
        // Where char is signed, a byte such as 0x80 would be negative and print as ffffff80; as
        // unsigned it prints as \x80.
        const auto ch = static_cast<unsigned char>(bytes[i]);
        if (i == at) {
            text << "[";
        }
        if (ch == '\r') {
            text << "\\r";
        } else if (ch == '\n') {
            text << "\\n";
        } else if (ch >= 32 && ch < 127) {
            text << static_cast<char>(ch);
        } else {
            text << "\\x" << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(ch)
                 << std::dec;
        }
        if (i == at) {
            text << "]";
        }
    }
    return text.str();
}

}  // namespace

::testing::AssertionResult sameBytes(const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    // When one side is a prefix of the other, the loop stops at the shorter length. "abc" against
    // "abcd" differs at byte 3, and only the longer side shows a bracketed byte.
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    return ::testing::AssertionFailure()
           << "first difference at byte " << at << " (expected " << expected.size()
           << " bytes, got " << actual.size() << ")\n  expected: " << showAround(expected, at)
           << "\n  actual:   " << showAround(actual, at);
}

namespace {

// isRefusal compares these with the converter's whole standard output, so a trailing newline or
// any additional text means no match.
const std::vector<std::string> kRefusals = {"Input file is truncated!",
                                            "Input file is not a supported TGA image!",
                                            "Input file is not a valid PNG image!"};

}  // namespace

RunResult convertAlone(const std::string& name, const std::string& bytes, std::string& include,
                       const std::vector<std::string>& options) {
    ScratchDir dir;
    writeFile(dir / name, bytes);
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"-o", "pic.inc", name});
    RunResult run = runMorvidex(dir.path(), arguments);
    // The file is read before `dir` is removed on return. A missing include and an empty one both
    // give an empty string.
    include = fs::exists(dir / "pic.inc") ? readFile(dir / "pic.inc") : "";
    return run;
}

// Works on its own copy and overwrites without growing it, so `at` plus the number of bytes must
// not exceed the file's size. Replacing from 1 with 0x58 turns "abcd" into "aXcd".
std::string withBytes(std::string file, size_t at, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t b : bytes) {
        file[at++] = static_cast<char>(b);
    }
    return file;
}

// A failed ASSERT returns from this function only; the calling test goes on unless it checks for a
// fatal failure.
void requireProducers(std::initializer_list<const char*> tools, bool pillow) {
    for (const char* tool : tools) {
        ASSERT_EQ(std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()), 0)
            << tool << " is needed (scripts/test installs it)";
    }
    if (pillow) {
        // The full path asks the system's own Python, not another python3 that comes earlier in
        // PATH.
        ASSERT_EQ(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null"), 0)
            << "Pillow is needed (scripts/test installs it)";
    }
}

void expectEveryPrefixTruncated(const std::string& name, const std::string& file, size_t from,
                                const std::string& context) {
    // The complete file is not tried: for 20 bytes and from = 18 the cuts are 18 and 19. Each cut
    // starts a process, so the cost grows with the length of the file.
    for (size_t cut = from; cut < file.size(); ++cut) {
        std::string include;
        const RunResult run = convertAlone(name, file.substr(0, cut), include);
        EXPECT_EQ(run.status, 1) << context << ", cut at " << cut;
        EXPECT_EQ(run.out, "Input file is truncated!") << context << ", cut at " << cut;
        EXPECT_EQ(include, "") << context << ", cut at " << cut;
    }
}

void expectRefusals(const std::string& name, const std::vector<Refusal>& refusals) {
    for (const Refusal& r : refusals) {
        std::string include;
        const RunResult run = convertAlone(name, r.file, include);
        EXPECT_EQ(run.status, 1) << r.what;
        EXPECT_EQ(run.out, r.message) << r.what;
        EXPECT_EQ(include, "") << r.what;
    }
}

bool isRefusal(const std::string& message) {
    return std::find(kRefusals.begin(), kRefusals.end(), message) != kRefusals.end();
}

void expectSameIncludes(const fs::path& folder, const std::string& extension,
                        const std::vector<std::vector<std::string>>& groups) {
    for (const auto& group : groups) {
        std::string first;
        for (const std::string& name : group) {
            ScratchDir dir;
            // Every picture gets the same name in a fresh directory, so its name and leftovers of
            // an earlier run cannot cause a difference.
            fs::copy_file(folder / (name + extension), dir / ("picture" + extension));
            // A picture of more colours than a byte numbers is reduced: the same pixels give
            // the same bytes all the same.
            const RunResult run = runMorvidex(dir.path(), {"--colours=255", "picture" + extension});
            // A failed conversion ends the whole function, so the remaining names and groups are
            // not checked.
            ASSERT_EQ(run.status, 0) << name << ": " << run.out;
            const std::string include = readFile(dir / "picture.inc");
            if (first.empty()) {
                first = include;
            } else {
                EXPECT_TRUE(sameBytes(first, include)) << name << " against " << group[0];
            }
        }
    }
}

void expectRefused(const std::string& bytes, const std::string& context) {
    ScratchDir dir;
    writeFile(dir / "bad.tga", bytes);
    writeFile(dir / "bad.inc", "an earlier include file\r\n");
    // Taken after both files are written and compared as a whole later, so a changed or missing
    // bad.inc shows up, and so does any leftover temporary file.
    const auto before = snapshot(dir.path());
    const RunResult run = runMorvidex(dir.path(), {"bad.tga"});
    EXPECT_EQ(run.status, 1) << context;
    EXPECT_TRUE(isRefusal(run.out)) << context << ": " << run.out;
    EXPECT_EQ(snapshot(dir.path()), before) << context;
}

// Multi-byte fields are little-endian: a width of 320 (0x0140) becomes 40 01 at bytes 12 and 13.
// The fields are not checked against each other or against `body`, so tests can also build
// contradictory files.
std::string TgaFile::bytes() const {
    std::string out;
    auto put8 = [&out](unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); };
    auto put16 = [&put8](unsigned v) {
        put8(v);
        put8(v >> 8);
    };
    put8(idLength);
    put8(colourMapType);
    put8(imageType);
    put16(mapFirstIndex);
    put16(mapLength);
    put8(mapEntryBits);
    // The image's X and Y origin, always zero here.
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    put8(pixelBits);
    put8(descriptor);
    return out + body;
}

std::string tga24(uint16_t width, uint16_t height, uint8_t descriptor,
                  const std::vector<uint32_t>& rgbStored) {
    TgaFile file;
    file.width = width;
    file.height = height;
    file.descriptor = descriptor;
    // TGA stores blue first, so 0x112233 becomes 33 22 11. The number of colours is not compared
    // with width times height.
    for (uint32_t rgb : rgbStored) {
        file.body.push_back(static_cast<char>(rgb & 0xFF));
        file.body.push_back(static_cast<char>((rgb >> 8) & 0xFF));
        file.body.push_back(static_cast<char>((rgb >> 16) & 0xFF));
    }
    return file.bytes();
}

std::string tga32(uint16_t width, uint16_t height, uint8_t descriptor,
                  const std::vector<uint32_t>& argbStored) {
    TgaFile file;
    file.width = width;
    file.height = height;
    file.pixelBits = 32;
    // The low four descriptor bits hold the number of alpha bits, so 0x20 becomes 0x28.
    file.descriptor = static_cast<uint8_t>(descriptor | 8);
    for (uint32_t argb : argbStored) {
        // Lowest byte first gives blue, green, red, alpha: 0x80112233 becomes 33 22 11 80.
        for (int shift : {0, 8, 16, 24}) {
            file.body.push_back(static_cast<char>((argb >> shift) & 0xFF));
        }
    }
    return file.bytes();
}

fs::path sourceDir() {
    return MORVIDEX_SOURCE_DIR;
}

namespace {

bool suitesRequired() {
    const char* ci = std::getenv("CI");
    // The null check comes first because a string_view must not be built from a null pointer. Only
    // the exact text "true" counts; CI=1 does not.
    return MORVIDEX_REQUIRE_SUITES || (ci != nullptr && std::string_view(ci) == "true");
}

std::optional<fs::path> sharedSamples(const fs::path& suite) {
    if (fs::is_directory(suite)) {
        return suite;
    }
    if (suitesRequired()) {
        // The failure is recorded without ending the test. A caller that then skips still counts
        // as failed, since a recorded failure outweighs a skip.
        ADD_FAILURE() << "the shared samples are required and missing: " << suite;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> tgaSuiteDir() {
    return sharedSamples(TGA_SUITE_DIR);
}

std::optional<fs::path> pngSuiteDir() {
    return sharedSamples(PNG_SUITE_DIR);
}

// A PNG file's pixels as 0xAARRGGBB, top row first, decoded by libspng; its size in `width`
// and `height`.
std::vector<uint32_t> argbOfPng(const std::string& bytes, uint32_t& width, uint32_t& height) {
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, bytes.data(), bytes.size());
    spng_ihdr header{};
    EXPECT_EQ(spng_get_ihdr(context, &header), 0);
    width = header.width;
    height = header.height;
    // Widening before the multiplication keeps the product out of 32 bits, where 32768 x 32768 x 4
    // would wrap to 0.
    std::string rgba(size_t{width} * height * 4, '\0');
    EXPECT_EQ(spng_decode_image(context, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0), 0);
    spng_ctx_free(context);
    std::vector<uint32_t> argb;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // The step through uint8_t prevents sign extension: a negative char would set all the
        // higher bits and spoil the other channels. The bytes 11 22 33 80 give 0x80112233.
        const auto byte = [&](size_t k) { return uint32_t{static_cast<uint8_t>(rgba[i + k])}; };
        argb.push_back(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
    }
    return argb;
}

std::string PngFile::bytes() const {
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{
        width, height, bitDepth, colourType, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)};
    spng_set_ihdr(context, &header);
    if (!palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<uint32_t>(palette.size());
        // The libspng structure has room for 256 entries, so `palette` must not be longer; the
        // same holds for `alphas` below.
        for (size_t i = 0; i < palette.size(); ++i) {
            plte.entries[i] = {static_cast<uint8_t>(palette[i] >> 16),
                               static_cast<uint8_t>(palette[i] >> 8),
                               static_cast<uint8_t>(palette[i]), 255};
        }
        spng_set_plte(context, &plte);
    }
    if (!alphas.empty()) {
        spng_trns trns{};
        // `alphas` may be shorter than the palette: PNG treats the entries without a value as
        // opaque.
        trns.n_type3_entries = static_cast<uint32_t>(alphas.size());
        std::copy(alphas.begin(), alphas.end(), trns.type3_alpha);
        spng_set_trns(context, &trns);
    }
    std::string file;
    // SPNG_FMT_PNG takes the rows in the layout the header describes, so their size must match
    // width, depth and colour type. Finalizing also writes the end chunk.
    const int code =
        spng_encode_image(context, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(context, &length, &error);
    if (code == 0 && buffer != nullptr) {
        file.assign(static_cast<const char*>(buffer), length);
    }
    // The buffer from spng_get_png_buffer belongs to the caller, so freeing the context does not
    // release it. Its bytes were copied into `file` above.
    std::free(buffer);
    spng_ctx_free(context);
    EXPECT_EQ(code, 0) << "libspng could not encode the test picture: " << spng_strerror(code);
    return file;
}

std::string pngChunk(const std::string& type, const std::string& data) {
    auto big32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    const std::string body = type + data;
    // The checksum covers type and data but not the length, and the length counts the data alone.
    // An empty IEND chunk is therefore 12 bytes: length 0, the type and the checksum.
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return big32(static_cast<uint32_t>(data.size())) + body + big32(crc);
}

std::string missingSuite(const std::string& kind, const fs::path& folder) {
    return "skipped: no " + kind + " samples at " + folder.string();
}

std::span<const Assembler> assemblers() {
    // Static, so the returned span stays valid. The include lines are printf formats, hence %% for
    // the single % that nasm and yasm expect.
    static const Assembler kAssemblers[] = {
        {"nasm", "%%include \"%s\"\n", "nasm -f bin wrap.asm -o wrap.bin"},
        {"yasm", "%%include \"%s\"\n", "yasm -f bin wrap.asm -o wrap.bin"},
        {"fasm", "include '%s'\n", "fasm wrap.asm wrap.bin >/dev/null"},
    };
    return kAssemblers;
}

std::string includeLine(const Assembler& assembler, const std::string& file) {
    // A longer line would be cut at 255 characters. The nasm form takes 12 for itself, which
    // leaves 243 for the name.
    char line[256];
    std::snprintf(line, sizeof line, assembler.includeLine, file.c_str());
    return line;
}

std::optional<std::string> assembleWith(const Assembler& assembler, const fs::path& dir,
                                        const std::string& source, std::string& failure) {
    writeFile(dir / "wrap.asm", source);
    // Removes the result of an earlier assembler, so the bytes read below can only come from this
    // run. A missing file is no error.
    fs::remove(dir / "wrap.bin");
    // The path stands in single quotes, so it must not contain one itself.
    const std::string command =
        "cd '" + dir.string() + "' && " + assembler.command + " 2>assembler.log";
    if (std::system(command.c_str()) != 0) {
        failure = std::string(assembler.name) + ": " + readFile(dir / "assembler.log");
        return std::nullopt;
    }
    return readFile(dir / "wrap.bin");
}

std::vector<std::pair<std::string, std::string>> assembledEveryWay(const fs::path& dir,
                                                                   const std::string& file) {
    std::vector<std::pair<std::string, std::string>> results;
    for (const Assembler& assembler : assemblers()) {
        std::string failure;
        const auto bytes = assembleWith(assembler, dir, includeLine(assembler, file), failure);
        if (!bytes) {
            ADD_FAILURE() << failure;
        }
        // Each assembler gets an entry even when it failed, so the results keep the order and
        // number of assemblers().
        results.emplace_back(assembler.name, bytes.value_or(""));
    }
    return results;
}

// Success means that DOSBox itself ended with status 0. What the DOS commands achieved has to be
// read from the files they leave in `dir`.
bool runDosbox(const fs::path& dir, const std::vector<std::string>& commands,
               std::string& failure) {
    std::string autoexec = "mount c \"" + dir.string() + "\"\nc:\n";
    for (const std::string& command : commands) {
        autoexec += command + "\n";
    }
    // The closing exit ends DOSBox after the last command; without it the emulator would sit at
    // its prompt until the timeout.
    writeFile(dir / "dosbox.conf",
              "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[autoexec]\n" +
                  autoexec + "exit\n");
    // The dummy SDL drivers let it run without a screen or sound device. timeout returns a nonzero
    // status when it has to stop DOSBox, so that counts as a failure too.
    const std::string run = "cd '" + dir.string() +
                            "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 "
                            "dosbox -conf dosbox.conf >dosbox.log 2>&1";
    if (std::system(run.c_str()) != 0) {
        failure = readFile(dir / "dosbox.log");
        return false;
    }
    return true;
}

std::optional<std::string> runCProgram(const fs::path& dir, const std::string& program,
                                       std::string& failure) {
    writeFile(dir / "program.c", program);
    // The && chain runs the program only after a clean compile, and the program's own exit status
    // decides the result. Its main must therefore return 0 explicitly, as C89 does not supply that
    // value at the closing brace.
    const std::string command = "cd '" + dir.string() +
                                "' && cc -std=c89 -Wall -Wextra -pedantic -Werror -o program "
                                "program.c 2>cc.log && ./program > program.txt";
    if (std::system(command.c_str()) != 0) {
        failure = readFile(dir / "cc.log");
        return std::nullopt;
    }
    return readFile(dir / "program.txt");
}

}  // namespace morvidex::test
