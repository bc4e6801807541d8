// Reference pictures and the assembled bytes expected of them.
#include "tests/reference_picture.h"

#include <algorithm>
#include <map>

namespace morvidex::test {

namespace {

uint32_t byteAt(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes.at(at));
}
uint16_t word(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(byteAt(bytes, at) | (byteAt(bytes, at + 1) << 8));
}

// Maps a stored pixel index to its index in output order.
size_t outputIndex(const Picture& p, size_t stored) {
    const size_t row = stored / p.width;
    const size_t column = stored % p.width;
    const size_t outRow = (p.descriptor & 0x20) ? row : p.height - 1 - row;
    const size_t outColumn = (p.descriptor & 0x10) ? p.width - 1 - column : column;
    return outRow * p.width + outColumn;
}

}  // namespace

std::vector<uint32_t> Picture::storedOrder() const {
    std::vector<uint32_t> stored(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) {
        stored[i] = rgb[outputIndex(*this, i)];
    }
    return stored;
}

Picture pictureFromReference(const std::string& tga, const std::string& rgba) {
    Picture picture;
    picture.width = word(tga, 12);
    picture.height = word(tga, 14);
    picture.descriptor = static_cast<uint8_t>(byteAt(tga, 17));
    const uint32_t pixelBits = byteAt(tga, 16);
    const size_t count = rgba.size() / 4;
    std::vector<bool> transparent(count, false);
    const bool alphaBits = (picture.descriptor & 0x0F) != 0;
    if (alphaBits && pixelBits == 32) {
        for (size_t i = 0; i < count; ++i) {
            transparent[i] = byteAt(rgba, i * 4 + 3) == 0;
        }
    }
    if (alphaBits && pixelBits == 16 && byteAt(tga, 2) == 2) {
        const size_t data = 18 + byteAt(tga, 0);
        for (size_t stored = 0; stored < count; ++stored) {
            transparent[outputIndex(picture, stored)] =
                (byteAt(tga, data + stored * 2 + 1) & 0x80) == 0;
        }
    }
    const bool allTransparent =
        std::all_of(transparent.begin(), transparent.end(), [](bool t) { return t; });
    for (size_t i = 0; i < count; ++i) {
        const uint32_t rgb =
            (byteAt(rgba, i * 4) << 16) | (byteAt(rgba, i * 4 + 1) << 8) | byteAt(rgba, i * 4 + 2);
        picture.rgb.push_back(transparent[i] && !allTransparent ? 0 : rgb);
    }
    return picture;
}

std::optional<Picture> pictureFromRaw24(const std::string& tga) {
    if (tga.size() < 18 || byteAt(tga, 2) != 2 || byteAt(tga, 16) != 24 || byteAt(tga, 1) != 0) {
        return std::nullopt;
    }
    Picture picture;
    picture.width = word(tga, 12);
    picture.height = word(tga, 14);
    picture.descriptor = static_cast<uint8_t>(byteAt(tga, 17));
    const size_t count = size_t{picture.width} * picture.height;
    const size_t data = 18 + byteAt(tga, 0);
    picture.rgb.assign(count, 0);
    for (size_t stored = 0; stored < count; ++stored) {
        const size_t at = data + stored * 3;
        picture.rgb[outputIndex(picture, stored)] =
            (byteAt(tga, at + 2) << 16) | (byteAt(tga, at + 1) << 8) | byteAt(tga, at);
    }
    return picture;
}

std::string assembledBytes(const Picture& picture, unsigned indexOffset) {
    std::vector<uint32_t> palette;
    for (uint32_t rgb : picture.storedOrder()) {
        if (rgb != 0 && palette.size() < 999 &&
            std::find(palette.begin(), palette.end(), rgb) == palette.end()) {
            palette.push_back(rgb);
        }
    }
    if (palette.size() > 2) {
        std::sort(palette.begin(), palette.end());
    }
    std::map<uint32_t, unsigned> value;
    for (size_t i = 0; i < palette.size(); ++i) {
        value[palette[i]] = indexOffset + static_cast<unsigned>(i);
    }
    std::string bytes;
    if (palette.empty() || palette.size() == 255) {
        bytes.append(3, '\0');
    }
    for (uint32_t rgb : palette) {
        for (int shift : {16, 8, 0}) {
            bytes.push_back(static_cast<char>(((rgb >> shift) & 0xFF) >> 2));
        }
    }
    for (uint16_t size : {picture.width, picture.height}) {
        bytes.push_back(static_cast<char>(size & 0xFF));
        bytes.push_back(static_cast<char>(size >> 8));
    }
    for (uint32_t rgb : picture.rgb) {
        const auto found = value.find(rgb);
        bytes.push_back(static_cast<char>(rgb == 0 || found == value.end() ? 0 : found->second));
    }
    return bytes;
}

}  // namespace morvidex::test
