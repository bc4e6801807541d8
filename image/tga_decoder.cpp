// Decoding of run-length encoded, colour-mapped, greyscale and 15/16/32-bit TGA pixel data.
#include "image/tga_decoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "common/parallel_work.h"

namespace morvidex {

namespace {

// A decoded colour is blue | green << 8 | red << 16, with these flags above it.
constexpr uint32_t kTransparent = 1u << 24;
constexpr uint32_t kBadIndex = 1u << 25;
constexpr uint32_t kTranslucent = 1u << 26;  // opaque, but its alpha is below 255

// How a pixel's alpha is read: not at all, or transparent below the threshold.
struct AlphaRule {
    bool used = false;
    uint8_t threshold = kDefaultAlphaThreshold;

    uint32_t flagsOf(uint8_t alpha) const {
        if (!used) {
            return 0;
        }
        return alpha < threshold ? kTransparent : alpha < 255 ? kTranslucent : 0;
    }
};

// 5-bit channels widen so that 0 stays 0 and 31 becomes 255.
uint32_t widen5(uint32_t c) {
    return (c << 3) | (c >> 2);
}

// 15- and 16-bit values hold red in bits 14-10, green in 9-5, blue in 4-0; bit 15 of a
// 16-bit value is the attribute (alpha) bit.
uint32_t colourOf16(const uint8_t* p, AlphaRule alpha) {
    const uint32_t v = readLittle16(p);
    const uint32_t colour =
        widen5(v & 31) | (widen5((v >> 5) & 31) << 8) | (widen5((v >> 10) & 31) << 16);
    return colour | alpha.flagsOf((v & 0x8000) != 0 ? 255 : 0);
}

uint32_t colourOf24(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}

uint32_t colourOf32(const uint8_t* p, AlphaRule alpha) {
    return colourOf24(p) | alpha.flagsOf(p[3]);
}

uint32_t colourOfEntry(const uint8_t* p, uint8_t bits, AlphaRule alpha) {
    switch (bits) {
        case 15:
            return colourOf16(p, {});
        case 16:
            return colourOf16(p, alpha);
        case 24:
            return colourOf24(p);
        default:
            return colourOf32(p, alpha);
    }
}

// Writes decoded colours into the output and notes whether any pixel is opaque.
class PixelOutput {
  public:
    PixelOutput(uint8_t* out, uint8_t* transparent, uint64_t count)
        : next_(out), transparent_(transparent), left_(count) {}

    uint64_t left() const { return left_; }
    bool opaqueSeen() const { return opaqueSeen_; }
    bool transparentSeen() const { return transparentSeen_; }
    uint64_t translucentPixels() const { return translucent_; }

    // Writes `repeat` copies of one colour; false for a colour that came from a bad index.
    bool put(uint32_t colour, uint64_t repeat) {
        if (colour & kBadIndex) {
            return false;
        }
        const bool transparent = (colour & kTransparent) != 0;
        if (transparent) {
            colour = 0;
            transparentSeen_ = true;
        } else {
            opaqueSeen_ = true;
            translucent_ += (colour & kTranslucent) != 0 ? repeat : 0;
        }
        if (transparent_ != nullptr) {
            std::fill_n(transparent_, repeat, static_cast<uint8_t>(transparent ? 1 : 0));
            transparent_ += repeat;
        }
        const auto b = static_cast<uint8_t>(colour);
        const auto g = static_cast<uint8_t>(colour >> 8);
        const auto r = static_cast<uint8_t>(colour >> 16);
        for (uint64_t i = 0; i < repeat; ++i) {
            next_[0] = b;
            next_[1] = g;
            next_[2] = r;
            next_ += 3;
        }
        left_ -= repeat;
        return true;
    }

  private:
    uint8_t* next_;
    uint8_t* transparent_;  // one flag a pixel, or none
    uint64_t left_;
    bool opaqueSeen_ = false;
    bool transparentSeen_ = false;
    uint64_t translucent_ = 0;
};

// Runs over the pixel values, raw or as run-length packets that may cross row ends; a packet
// running past the last pixel is cut there.
template <size_t Bytes, typename ColourOf>
ImageError decodeStream(std::span<const uint8_t> data, bool rle, PixelOutput& output,
                        ColourOf colourOf) {
    const uint8_t* p = data.data();
    size_t left = data.size();
    if (!rle) {
        if (output.left() > left / Bytes) {
            return ImageError::Truncated;
        }
        while (output.left() > 0) {
            if (!output.put(colourOf(p), 1)) {
                return ImageError::Unsupported;
            }
            p += Bytes;
        }
        return ImageError::None;
    }
    while (output.left() > 0) {
        if (left < 1) {
            return ImageError::Truncated;
        }
        const uint8_t packet = *p++;
        --left;
        uint64_t count = (packet & 0x7F) + 1u;
        if (count > output.left()) {
            count = output.left();
        }
        if (packet & 0x80) {
            if (left < Bytes) {
                return ImageError::Truncated;
            }
            if (!output.put(colourOf(p), count)) {
                return ImageError::Unsupported;
            }
            p += Bytes;
            left -= Bytes;
            continue;
        }
        if (left / Bytes < count) {
            return ImageError::Truncated;
        }
        for (uint64_t i = 0; i < count; ++i) {
            if (!output.put(colourOf(p), 1)) {
                return ImageError::Unsupported;
            }
            p += Bytes;
        }
        left -= count * Bytes;
    }
    return ImageError::None;
}

// The colours of a map's entries by pixel index: index i names entry i - first index, and
// any index outside the map gives kBadIndex.
std::vector<uint32_t> mapColours(const TgaHeader& header, std::span<const uint8_t> colourMap,
                                 AlphaRule alpha) {
    if (!header.hasColourMap() || header.baseType() != kTgaColourMapped) {
        return {};
    }
    const size_t entryBytes = header.bytesPerMapEntry();
    std::vector<uint32_t> entries(header.mapFirstIndex + size_t{header.mapLength}, kBadIndex);
    for (size_t i = 0; i < header.mapLength; ++i) {
        entries[header.mapFirstIndex + i] =
            colourOfEntry(colourMap.data() + i * entryBytes, header.mapEntryBits, alpha);
    }
    return entries;
}

ImageError decodeSegment(const TgaHeader& header, const std::vector<uint32_t>& entries,
                         std::span<const uint8_t> pixelData, AlphaRule alpha, PixelOutput& output) {
    const bool rle = header.isRunLengthEncoded();
    switch (header.baseType()) {
        case kTgaGreyscale:
            if (header.pixelBits == 16) {
                // A grey byte, then its alpha.
                return decodeStream<2>(pixelData, rle, output, [alpha](const uint8_t* p) {
                    return uint32_t{p[0]} * 0x010101u | alpha.flagsOf(p[1]);
                });
            }
            return decodeStream<1>(pixelData, rle, output,
                                   [](const uint8_t* p) { return uint32_t{p[0]} * 0x010101u; });
        case kTgaColourMapped:
            if (header.pixelBits == 8) {
                return decodeStream<1>(pixelData, rle, output, [&entries](const uint8_t* p) {
                    return p[0] < entries.size() ? entries[p[0]] : kBadIndex;
                });
            }
            return decodeStream<2>(pixelData, rle, output, [&entries](const uint8_t* p) {
                const size_t index = readLittle16(p);
                return index < entries.size() ? entries[index] : kBadIndex;
            });
        default:
            switch (header.pixelBits) {
                case 15:
                    return decodeStream<2>(pixelData, rle, output,
                                           [](const uint8_t* p) { return colourOf16(p, {}); });
                case 16:
                    return decodeStream<2>(pixelData, rle, output, [alpha](const uint8_t* p) {
                        return colourOf16(p, alpha);
                    });
                case 24:
                    return decodeStream<3>(pixelData, rle, output, colourOf24);
                default:
                    return decodeStream<4>(pixelData, rle, output, [alpha](const uint8_t* p) {
                        return colourOf32(p, alpha);
                    });
            }
    }
}

// A stretch of the pixels that starts with a packet of its own, so that stretches decode
// independently of each other.
struct Segment {
    size_t dataOffset = 0;
    uint64_t firstPixel = 0;
    uint64_t pixelCount = 0;
};

// The segments as they are planned: decoding starts on the first while the walk over the
// packet headers goes on.
class SegmentPlan {
  public:
    // Room for every segment of `perSegment` pixels, so that the list never moves.
    SegmentPlan(uint64_t pixelCount, uint64_t perSegment) {
        segments_.reserve(pixelCount / perSegment + 1);
    }

    size_t capacity() const { return segments_.capacity(); }
    const Segment& operator[](size_t i) const { return segments_[i]; }
    ImageError error() const { return error_; }

    // The walk's side: a segment begins; the one before it is complete.
    void begin(Segment segment) {
        segments_.push_back(segment);
        publish(segments_.size() - 1, false);
    }
    Segment& last() { return segments_.back(); }
    // The walk is over: every segment is complete, or `error` says why not.
    void finish(ImageError error) {
        error_ = error;
        publish(segments_.size(), true);
    }

    // The decoders' side: waits until segment i is complete; false when the walk ended
    // without it.
    bool await(size_t i) const {
        for (uint64_t state = state_.load(std::memory_order_acquire);;
             state = state_.load(std::memory_order_acquire)) {
            if (i < (state & ~kDone)) {
                return true;
            }
            if ((state & kDone) != 0) {
                return false;
            }
            state_.wait(state, std::memory_order_acquire);
        }
    }

  private:
    static constexpr uint64_t kDone = uint64_t{1} << 63;
    static constexpr size_t kWakeEvery = 16;

    // Waking the decoders costs the walk more than a segment's walk: they are woken for every
    // 16 segments, enough for each to take one, and at the end. Decoders still awake see every
    // segment at once.
    void publish(size_t complete, bool done) {
        state_.store(complete | (done ? kDone : 0), std::memory_order_release);
        if (done || complete % kWakeEvery == 0) {
            state_.notify_all();
        }
    }

    std::vector<Segment> segments_;
    ImageError error_ = ImageError::None;
    std::atomic<uint64_t> state_{0};  // segments complete, and kDone once the walk is over
};

// Cuts the pixels into segments of about `perSegment` pixels. For run-length data this walks
// the packet headers once, and finds here any data that ends before the last pixel.
ImageError walkSegments(std::span<const uint8_t> data, bool rle, size_t valueBytes,
                        uint64_t pixelCount, uint64_t perSegment, SegmentPlan& plan) {
    if (!rle) {
        if (pixelCount > data.size() / valueBytes) {
            return ImageError::Truncated;
        }
        for (uint64_t first = 0; first < pixelCount; first += perSegment) {
            plan.begin({static_cast<size_t>(first * valueBytes), first,
                        std::min(perSegment, pixelCount - first)});
        }
        return ImageError::None;
    }
    // Each header's place depends on the one before: the walk is one chain of loads, kept
    // short by a table of each header's pixels and bytes, with no branch on the packet kind
    // (which comes in no order a predictor learns) and no bound checks while a whole packet
    // surely fits.
    std::array<uint8_t, 256> pixelsOf{};
    std::array<uint16_t, 256> bytesOf{};
    for (unsigned packet = 0; packet < 256; ++packet) {
        pixelsOf[packet] = static_cast<uint8_t>((packet & 0x7F) + 1);
        bytesOf[packet] =
            static_cast<uint16_t>(1 + valueBytes * ((packet & 0x80) ? 1 : pixelsOf[packet]));
    }
    const uint8_t* bytes = data.data();
    const size_t size = data.size();
    const size_t largestPacket = 1 + 128 * valueBytes;
    size_t at = 0;
    uint64_t pixel = 0;
    while (pixel < pixelCount) {
        const uint64_t first = pixel;
        const uint64_t end = std::min(pixelCount, first + perSegment);
        if (first > 0) {
            plan.last().pixelCount = first - plan.last().firstPixel;
        }
        plan.begin({at, first, 0});
        while (pixel < end && pixelCount - pixel >= 128 && size - at >= largestPacket) {
            const uint8_t packet = bytes[at];
            at += bytesOf[packet];
            pixel += pixelsOf[packet];
        }
        while (pixel < end) {
            if (at >= size) {
                return ImageError::Truncated;
            }
            const uint8_t packet = bytes[at];
            const uint64_t count = std::min<uint64_t>(pixelsOf[packet], pixelCount - pixel);
            const uint64_t packetBytes = 1 + ((packet & 0x80) ? valueBytes : count * valueBytes);
            if (size - at < packetBytes) {
                return ImageError::Truncated;
            }
            at += packetBytes;
            pixel += count;
        }
    }
    if (pixel > 0) {
        plan.last().pixelCount = pixel - plan.last().firstPixel;
    }
    return ImageError::None;
}

// What a decode of every segment saw of the pixels' alpha.
struct AlphaSeen {
    bool opaque = false;
    bool transparent = false;
    uint64_t translucent = 0;  // opaque pixels of an alpha below 255
};

// Decodes every segment, spread over the threads; notes what it saw of the alpha. With
// `walkFirst` the calling thread walks the data for the plan while the others decode the
// segments it has planned.
ImageError decodeSegments(const TgaHeader& header, std::span<const uint8_t> colourMap,
                          std::span<const uint8_t> pixelData, SegmentPlan& plan, bool walkFirst,
                          uint64_t perSegment, unsigned threads, AlphaRule alpha, uint8_t* out,
                          uint8_t* transparent, AlphaSeen& seen) {
    const std::vector<uint32_t> entries = mapColours(header, colourMap, alpha);
    const uint64_t pixelCount = uint64_t{header.width} * header.height;
    const size_t most = plan.capacity();
    std::vector<ImageError> errors(most, ImageError::None);
    std::vector<char> opaque(most, 0);
    std::vector<char> clear(most, 0);
    std::vector<uint64_t> translucent(most, 0);
    std::atomic<size_t> next{0};
    const bool done =
        runOnThreads(static_cast<unsigned>(std::min<size_t>(threads, most)), [&](unsigned job) {
            if (job == 0 && walkFirst) {
                plan.finish(walkSegments(pixelData, header.isRunLengthEncoded(),
                                         header.bytesPerPixel(), pixelCount, perSegment, plan));
            }
            for (size_t i; plan.await(i = next++);) {
                const Segment& segment = plan[i];
                PixelOutput output(out + segment.firstPixel * 3,
                                   transparent ? transparent + segment.firstPixel : nullptr,
                                   segment.pixelCount);
                errors[i] = decodeSegment(header, entries, pixelData.subspan(segment.dataOffset),
                                          alpha, output);
                opaque[i] = output.opaqueSeen();
                clear[i] = output.transparentSeen();
                translucent[i] = output.translucentPixels();
            }
        });
    if (!done) {
        return ImageError::OutOfMemory;
    }
    if (plan.error() != ImageError::None) {
        return plan.error();
    }
    seen.opaque = std::find(opaque.begin(), opaque.end(), 1) != opaque.end();
    seen.transparent = std::find(clear.begin(), clear.end(), 1) != clear.end();
    seen.translucent = 0;
    for (uint64_t count : translucent) {
        seen.translucent += count;
    }
    for (ImageError error : errors) {
        if (error != ImageError::None) {
            return error;
        }
    }
    return ImageError::None;
}

}  // namespace

std::vector<ColourKey> colourMapKeys(const TgaHeader& header, std::span<const uint8_t> colourMap) {
    std::vector<ColourKey> keys;
    const size_t entryBytes = header.bytesPerMapEntry();
    for (size_t i = 0; i < header.mapLength; ++i) {
        const uint32_t colour =
            colourOfEntry(colourMap.data() + i * entryBytes, header.mapEntryBits, {});
        const uint8_t bgr[] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                               static_cast<uint8_t>(colour >> 16)};
        keys.push_back(keyOf(bgr));
    }
    return keys;
}

ImageError decodeTgaPixels(const TgaHeader& header, std::span<const uint8_t> colourMap,
                           std::span<const uint8_t> pixelData, uint8_t* out,
                           LargeBuffer& transparent, uint64_t& translucentPixels, unsigned threads,
                           uint8_t alphaThreshold) {
    transparent.reset();
    translucentPixels = 0;
    const uint64_t pixelCount = uint64_t{header.width} * header.height;
    if (pixelCount == 0) {
        return ImageError::None;
    }
    threads = threadCountFor(pixelCount, threads);
    const uint64_t perSegment = threads == 1 ? pixelCount : kPixelsPerThread / 4;
    SegmentPlan plan(pixelCount, perSegment);
    // A map of 32-bit entries marks its transparent entries by their alpha, whether or not the
    // descriptor announces alpha bits (editors leave them out for indexed images).
    const bool mapAlpha =
        header.hasColourMap() && header.baseType() == kTgaColourMapped && header.mapEntryBits == 32;
    const AlphaRule alpha{header.alphaBits() != 0 || mapAlpha, alphaThreshold};
    AlphaSeen seen;
    ImageError error = decodeSegments(header, colourMap, pixelData, plan, true, perSegment, threads,
                                      alpha, out, nullptr, seen);
    translucentPixels = seen.translucent;
    if (error != ImageError::None || !alpha.used || !seen.transparent) {
        return error;
    }
    if (!seen.opaque) {
        // Every pixel is transparent: the writer left the alpha unset, so it is not used.
        translucentPixels = 0;
        return decodeSegments(header, colourMap, pixelData, plan, false, perSegment, threads, {},
                              out, nullptr, seen);
    }
    // Some pixels are transparent: decoded once more, noting which (most images have none,
    // and pay nothing for the flags).
    transparent = allocateLargeBuffer(pixelCount);
    if (!transparent) {
        return ImageError::OutOfMemory;
    }
    return decodeSegments(header, colourMap, pixelData, plan, false, perSegment, threads, alpha,
                          out, transparent.get(), seen);
}

}  // namespace morvidex
