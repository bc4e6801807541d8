// The primitives through which all text reaches the include file (the pixel rows, formatted
// in bulk, come in through reserve and writeBlock). Bytes are gathered in a large buffer and handed
// to the sink in few writes; once a write fails, everything after it is dropped and ok() turns
// false.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "output/byte_sink.h"

namespace morvidex {

inline constexpr std::string_view kDigitTable = "0123456789abcdef";

class IncludeWriter {
  public:
    explicit IncludeWriter(ByteSink& sink, size_t bufferSize = size_t{64} << 10);
    IncludeWriter(const IncludeWriter&) = delete;
    IncludeWriter& operator=(const IncludeWriter&) = delete;

    void writeText(std::string_view bytes);  // the bytes unchanged
    void writeChar(char ch);
    void writeComma();                   // ","
    void writeDataPrefix();              // " db "
    void writeLineEnd();                 // CR LF
    void writeHexDigit(unsigned value);  // kDigitTable[value & 15]
    void writeHexByte(uint8_t value);    // two digits
    void writeDecimal(uint16_t value);   // no leading zeros

    // Room for at least `size` bytes in the buffer, to be filled and then committed; for
    // formatting many values at once. Commit at most the reserved size.
    char* reserve(size_t size);
    void commit(char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }

    // Bytes formatted elsewhere, handed on after whatever is buffered.
    void writeBlock(std::span<const char> bytes);

    // Out-of-order writes into the sink from several threads (see ByteSink): openSpan() hands
    // on what is buffered first and says false where the sink cannot take them, or a write has
    // failed; closeSpan() counts the span's bytes as written.
    bool openSpan(uint64_t mostBytes) { return flush() && sink_.openSpan(mostBytes); }
    bool writeInSpan(uint64_t offset, std::span<const char> bytes) {
        return sink_.writeInSpan(offset, bytes);
    }
    void closeSpan(uint64_t used, bool allWritten);

    // Hands everything buffered to the sink; false if any write so far has failed.
    bool flush();
    bool ok() const { return !failed_; }

    // Everything given to the writer so far, buffered or handed on.
    uint64_t bytesSoFar() const { return handedOn_ + used_; }
    // Passes the hint on to the sink: at most about `bytes` more will follow.
    void expectMore(uint64_t bytes) { sink_.expectBytes(bytesSoFar() + bytes); }

  private:
    void put(char ch) {
        if (used_ == buffer_.size()) {
            flush();
        }
        buffer_[used_++] = ch;
    }

    ByteSink& sink_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    uint64_t handedOn_ = 0;
    bool failed_ = false;
};

}  // namespace morvidex
