// The least a converter of this input into an output of this size must do, as one program:
// map the input and read every cache line of it on all cores, then write a file of the output's
// size in 1 MiB writes into space set aside for it (fallocate), and rename it into place.
// It is the floor bench/run holds the converter against, tighter than cp for a converter
// that sets space aside.
//   floor INPUT OUTPUT BYTES
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

int fail(const char* what) {
    std::perror(what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: floor INPUT OUTPUT BYTES\n");
        return 2;
    }
    const std::string output = argv[2];
    const uint64_t bytes = std::strtoull(argv[3], nullptr, 10);

    const int input = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (input < 0 || ::fstat(input, &status) != 0) {
        return fail(argv[1]);
    }
    const auto size = static_cast<size_t>(status.st_size);
    std::atomic<uint64_t> sum{0};
    if (size > 0) {
        void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, input, 0);
        if (mapping == MAP_FAILED) {
            return fail("mmap");
        }
        const auto* data = static_cast<const uint8_t*>(mapping);
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t part = (size / threads / page + 1) * page;
        constexpr size_t kLine = 64;  // every cache line, as a converter reads every pixel
        std::vector<std::thread> group;
        for (unsigned t = 0; t < threads; ++t) {
            group.emplace_back([&, t] {
                uint64_t local = 0;
                const size_t end = std::min(size, (t + 1) * part);
                for (size_t at = t * part; at < end; at += kLine) {
                    local += data[at];
                }
                sum += local;
            });
        }
        for (std::thread& thread : group) {
            thread.join();
        }
        ::munmap(mapping, size);
    }
    ::close(input);

    const std::string temporary = output + ".floor";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        return fail(temporary.c_str());
    }
    if (bytes > 0) {
        ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    }
    std::vector<char> chunk(size_t{1} << 20, static_cast<char>('0' + sum % 10));
    for (uint64_t left = bytes; left > 0;) {
        const size_t now = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        const ssize_t written = ::write(out, chunk.data(), now);
        if (written <= 0) {
            return fail("write");
        }
        left -= static_cast<uint64_t>(written);
    }
    if (::close(out) != 0 || ::rename(temporary.c_str(), output.c_str()) != 0) {
        return fail(output.c_str());
    }
    return 0;
}
