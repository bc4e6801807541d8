// Reading an IFF picture: the FORM's chunks walked, BMHD and CMAP checked, BODY decoded.
#include "image/lbm_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace morvidex {

namespace {

constexpr uint32_t kHam = 0x800;
constexpr uint32_t kExtraHalfBrite = 0x80;

uint16_t big16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
uint32_t big32(const uint8_t* b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

struct Chunk {
    std::string_view id;
    std::span<const uint8_t> data;
};

// The FORM's chunks in order; Truncated where the file ends inside one (or before its FORM
// does), InvalidLbm where a chunk passes its FORM.
struct Form {
    bool chunky = false;  // PBM rather than ILBM
    std::vector<Chunk> chunks;

    const Chunk* find(std::string_view id) const {
        for (const Chunk& c : chunks) {
            if (c.id == id) {
                return &c;
            }
        }
        return nullptr;
    }
};

ImageError readForm(std::span<const uint8_t> file, Form& form) {
    if (file.size() < 12) {
        return ImageError::Truncated;
    }
    const uint64_t formEnd = uint64_t{big32(file.data() + 4)} + 8;
    const auto type = std::string_view(reinterpret_cast<const char*>(file.data() + 8), 4);
    if (type != "ILBM" && type != "PBM ") {
        return ImageError::UnreadLbm;
    }
    form.chunky = type == "PBM ";
    if (formEnd < 12) {
        return ImageError::InvalidLbm;
    }
    if (file.size() < formEnd) {
        return ImageError::Truncated;
    }
    size_t at = 12;
    while (at < formEnd) {
        if (formEnd - at < 8) {
            return ImageError::InvalidLbm;
        }
        const uint64_t size = big32(file.data() + at + 4);
        if (size > formEnd - at - 8) {
            return ImageError::InvalidLbm;
        }
        form.chunks.push_back({std::string_view(reinterpret_cast<const char*>(file.data() + at), 4),
                               file.subspan(at + 8, size)});
        at += 8 + size + (size % 2);  // chunks are padded to an even size
    }
    return ImageError::None;
}

struct Header {
    uint16_t width = 0, height = 0;
    uint8_t planes = 0, masking = 0, compression = 0;
    uint16_t transparent = 0;
    uint32_t viewModes = 0;
};

// The colours of CMAP (and their halves for extra-half-brite).
std::vector<ColourKey> coloursOf(const Chunk& cmap, const Header& h) {
    std::vector<ColourKey> colours;
    for (size_t k = 0; k + 3 <= cmap.data.size() && colours.size() < 256; k += 3) {
        colours.push_back(ColourKey{cmap.data[k]} << 24 | ColourKey{cmap.data[k + 1]} << 16 |
                          ColourKey{cmap.data[k + 2]} << 8);
    }
    if ((h.viewModes & kExtraHalfBrite) != 0 && h.planes == 6) {
        colours.resize(32, 0);
        for (size_t k = 0; k < 32; ++k) {
            colours.push_back((colours[k] >> 1) & 0x7F7F7F00);
        }
    }
    return colours;
}

ImageError readHeader(const Form& form, Header& h) {
    const Chunk* bmhd = form.find("BMHD");
    if (bmhd == nullptr || bmhd->data.size() < 20) {
        return ImageError::InvalidLbm;
    }
    const uint8_t* b = bmhd->data.data();
    h.width = big16(b);
    h.height = big16(b + 2);
    h.planes = b[8];
    h.masking = b[9];
    h.compression = b[10];
    h.transparent = big16(b + 12);
    if (const Chunk* camg = form.find("CAMG"); camg != nullptr && camg->data.size() >= 4) {
        h.viewModes = big32(camg->data.data());
    }
    if ((h.viewModes & kHam) != 0) {
        return ImageError::LbmHam;
    }
    if (h.width == 0 || h.height == 0) {
        return ImageError::InvalidLbm;
    }
    const bool planesRead =
        form.chunky ? h.planes == 8 : (h.planes >= 1 && h.planes <= 8) || h.planes == 24;
    if (!planesRead || h.compression > 1 || h.masking > 3) {
        return ImageError::UnreadLbm;
    }
    return ImageError::None;
}

// ByteRun1: a byte n of 0 to 127 copies the next n + 1, one of -1 to -127 repeats the next
// 1 - n times, -128 does nothing.
ImageError unpackByteRun(std::span<const uint8_t> in, std::vector<uint8_t>& out, size_t total) {
    // Two bytes give at most 128: rows the BODY cannot hold are not made.
    if (total > (uint64_t{in.size()} / 2 + 1) * 128) {
        return ImageError::InvalidLbm;
    }
    out.resize(total);
    size_t at = 0, put = 0;
    while (put < total) {
        if (at >= in.size()) {
            return ImageError::InvalidLbm;  // the BODY ends first
        }
        const auto n = static_cast<int8_t>(in[at++]);
        if (n >= 0) {
            const size_t count = static_cast<size_t>(n) + 1;
            if (in.size() - at < count) {
                return ImageError::InvalidLbm;  // the BODY ends first
            }
            if (total - put < count) {
                return ImageError::InvalidLbm;  // past the picture
            }
            std::copy_n(in.begin() + static_cast<ptrdiff_t>(at), count,
                        out.begin() + static_cast<ptrdiff_t>(put));
            at += count;
            put += count;
        } else if (n != -128) {
            const size_t count = static_cast<size_t>(1 - n);
            if (at >= in.size()) {
                return ImageError::InvalidLbm;  // the BODY ends first
            }
            if (total - put < count) {
                return ImageError::InvalidLbm;
            }
            std::fill_n(out.begin() + static_cast<ptrdiff_t>(put), count, in[at++]);
            put += count;
        }
    }
    return ImageError::None;
}

// The colour-cycling ranges of the form's CRNG and CCRT chunks, in its order.
std::vector<CycleRange> cyclesOf(const Form& form) {
    std::vector<CycleRange> ranges;
    for (const Chunk& c : form.chunks) {
        const uint8_t* b = c.data.data();
        if (c.id == "CRNG" && c.data.size() >= 8) {
            ranges.push_back(cycleOfCrng(b + 2));
        } else if (c.id == "CCRT" && c.data.size() >= 14) {
            const auto direction = static_cast<int16_t>(big16(b));
            const uint64_t micros = uint64_t{big32(b + 4)} * 1000000 + big32(b + 8);
            // A step each `micros`: 16384 units are 60 steps a second.
            const uint64_t rate =
                micros == 0 ? 0 : (16384ull * 1000000 + 30 * micros) / (60 * micros);
            ranges.push_back({b[2], b[3], static_cast<uint32_t>(std::min<uint64_t>(rate, 65535)),
                              direction < 0, direction != 0});
        }
    }
    return ranges;
}

}  // namespace

bool isLbm(std::span<const uint8_t> head) {
    return head.size() >= 4 && std::memcmp(head.data(), "FORM", 4) == 0;
}

uint64_t lbmFileBound(std::span<const uint8_t> head) {
    return head.size() < 8 ? 8 : uint64_t{big32(head.data() + 4)} + 8;
}

ImageError readLbm(std::span<const uint8_t> file, Picture& picture) {
    picture = Picture();
    Form form;
    Header h;
    if (ImageError error = readForm(file, form); error != ImageError::None) {
        return error;
    }
    if (ImageError error = readHeader(form, h); error != ImageError::None) {
        return error;
    }
    const Chunk* cmap = form.find("CMAP");
    const Chunk* body = form.find("BODY");
    const bool deep = h.planes == 24;  // red, green and blue, 8 planes each, lowest bit first
    if ((cmap == nullptr && !deep) || body == nullptr) {
        return ImageError::InvalidLbm;
    }
    const std::vector<ColourKey> colours = deep ? std::vector<ColourKey>{} : coloursOf(*cmap, h);
    const size_t w = h.width, hh = h.height;
    // A row: PBM's bytes (padded to even), or each plane's words, then the mask's.
    const size_t planeBytes = (w + 15) / 16 * 2;
    const size_t planesInBody = size_t{h.planes} + (h.masking == 1 ? 1u : 0u);
    const size_t rowBytes = form.chunky ? w + (w % 2) : planeBytes * planesInBody;
    std::vector<uint8_t> rows;
    if (h.compression == 1) {
        if (ImageError error = unpackByteRun(body->data, rows, rowBytes * hh);
            error != ImageError::None) {
            return error;
        }
    } else {
        if (body->data.size() < rowBytes * hh) {
            return ImageError::InvalidLbm;  // the BODY is whole, its FORM too: rows missing
        }
        rows.assign(body->data.begin(), body->data.begin() + static_cast<ptrdiff_t>(rowBytes * hh));
    }
    Picture read;
    read.width = h.width;
    read.height = h.height;
    read.decoded = allocateLargeBuffer(w * hh * 3 + 1);
    if (!read.decoded) {
        return ImageError::OutOfMemory;
    }
    const bool masked = h.masking == 1 || h.masking == 2;
    if (masked) {
        read.transparent = allocateLargeBuffer(w * hh, true);
        if (!read.transparent) {
            return ImageError::OutOfMemory;
        }
    }
    if (!deep) {
        read.indices = allocateLargeBuffer(w * hh + 1);
        if (!read.indices) {
            return ImageError::OutOfMemory;
        }
        read.transparentIndex = h.masking == 2 ? h.transparent : -1;
    }
    uint8_t* out = read.decoded.get();
    for (size_t y = 0; y < hh; ++y) {
        const uint8_t* row = rows.data() + y * rowBytes;
        for (size_t x = 0; x < w; ++x) {
            size_t index = 0;
            if (form.chunky) {
                index = row[x];
            } else {
                for (size_t p = 0; p < h.planes; ++p) {
                    index |= size_t{(unsigned{row[p * planeBytes + x / 8]} >> (7 - x % 8)) & 1u}
                             << p;
                }
            }
            if (!deep) {
                read.indices[y * w + x] = static_cast<uint8_t>(index);
            }
            const bool clear = (h.masking == 1 &&
                                ((row[h.planes * planeBytes + x / 8] >> (7 - x % 8)) & 1) == 0) ||
                               (h.masking == 2 && index == h.transparent);
            uint8_t* pixel = out + 3 * (y * w + x);
            if (clear) {
                read.transparent[y * w + x] = 1;
                pixel[0] = pixel[1] = pixel[2] = 0;  // transparent pixels are black
                continue;
            }
            if (deep) {
                pixel[0] = static_cast<uint8_t>(index >> 16);
                pixel[1] = static_cast<uint8_t>(index >> 8);
                pixel[2] = static_cast<uint8_t>(index);
                continue;
            }
            if (index >= colours.size()) {
                return ImageError::InvalidLbm;  // a colour past CMAP
            }
            pixel[0] = blueOf(colours[index]);
            pixel[1] = greenOf(colours[index]);
            pixel[2] = redOf(colours[index]);
        }
    }
    read.pixels = std::span<const uint8_t>(read.decoded.get(), w * hh * 3);
    read.cycles = activeCycles(cyclesOf(form));
    picture = std::move(read);
    return ImageError::None;
}

ImageError readLbmPalette(std::span<const uint8_t> file, std::vector<ColourKey>& entries,
                          uint16_t& firstIndex) {
    entries.clear();
    firstIndex = 0;
    Form form;
    Header h;
    if (ImageError error = readForm(file, form); error != ImageError::None) {
        return error == ImageError::Truncated ? error : ImageError::Unsupported;
    }
    const Chunk* cmap = form.find("CMAP");
    if (cmap == nullptr || readHeader(form, h) != ImageError::None) {
        return ImageError::Unsupported;
    }
    entries = coloursOf(*cmap, h);
    return entries.empty() ? ImageError::Unsupported : ImageError::None;
}

ImageError readLbmCycles(std::span<const uint8_t> file, std::vector<CycleRange>& ranges) {
    ranges.clear();
    Form form;
    if (ImageError error = readForm(file, form); error != ImageError::None) {
        return error;
    }
    ranges = cyclesOf(form);
    return ImageError::None;
}

}  // namespace morvidex
