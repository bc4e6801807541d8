// The include file's writing primitives.
#include "output/include_writer.h"

#include <algorithm>

namespace morvidex {

// Gathers text in one buffer and passes it to the sink when room runs out or flush() is called.
// The small writers end in put(), which flushes a full buffer and then stores, so the buffer must
// hold at least one byte. Callers of reserve() fill the room, then commit() its end. After a
// failed write, later bytes are dropped but still counted.
IncludeWriter::IncludeWriter(ByteSink& sink, size_t bufferSize)
    : sink_(sink), buffer_(bufferSize > 0 ? bufferSize : 1) {}

void IncludeWriter::writeText(std::string_view bytes) {
    for (char ch : bytes) {
        put(ch);
    }
}

void IncludeWriter::writeChar(char ch) {
    put(ch);
}

void IncludeWriter::writeComma() {
    put(',');
}

void IncludeWriter::writeDataPrefix() {
    writeText(" db ");
}

void IncludeWriter::writeLineEnd() {
    put('\r');
    put('\n');
}

void IncludeWriter::writeHexDigit(unsigned value) {
    put(kDigitTable[value & 15]);
}

void IncludeWriter::writeHexByte(uint8_t value) {
    writeHexDigit(value >> 4);
    writeHexDigit(value);
}

void IncludeWriter::writeDecimal(uint16_t value) {
    // The units digit is written apart from these, so 0 still gives "0". For 305 these are 0, 0,
    // 3, 0: writing starts at the 3, and the 5 follows.
    const unsigned digits[] = {value / 10000u, value % 10000u / 1000u, value % 1000u / 100u,
                               value % 100u / 10u};
    bool started = false;
    for (unsigned digit : digits) {
        if (digit != 0 || started) {
            writeHexDigit(digit);
            started = true;
        }
    }
    writeHexDigit(value % 10u);
}

char* IncludeWriter::reserve(size_t size) {
    if (buffer_.size() - used_ < size) {
        flush();
        // The flush has set used_ to 0, so `size` bytes in total are enough.
        if (buffer_.size() < size) {
            buffer_.resize(size);
        }
    }
    return buffer_.data() + used_;
}

void IncludeWriter::writeBlock(std::span<const char> bytes) {
    if (bytes.size() <= buffer_.size() - used_) {
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<ptrdiff_t>(used_));
        used_ += bytes.size();
        return;
    }
    // What is buffered came earlier, so it must reach the sink before this block.
    flush();
    if (!failed_ && !bytes.empty() && !sink_.write(bytes)) {
        failed_ = true;
    }
    handedOn_ += bytes.size();
}

void IncludeWriter::closeSpan(uint64_t used, bool allWritten) {
    // A span with a failed write is still closed, so that the sink is left in order.
    if (!sink_.closeSpan(used) || !allWritten) {
        failed_ = true;
    }
    handedOn_ += used;
}

bool IncludeWriter::flush() {
    if (!failed_ && used_ > 0 && !sink_.write(std::span(buffer_.data(), used_))) {
        failed_ = true;
    }
    handedOn_ += used_;
    // Emptied even after a failure, so put() finds room again.
    used_ = 0;
    return !failed_;
}

}  // namespace morvidex
