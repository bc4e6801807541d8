// PNG input: every colour type and depth gives the include file that a TGA of the same pixels
// gives, transparency works as TGA alpha does, and damaged files are refused with the PNG
// messages. The PNG files are made here with libspng's encoder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// At 2 bits a row takes 38 bits, four bytes and six bits of a fifth; at 4 bits it takes nine and a
// half bytes.
constexpr uint32_t kWidth = 19;  // odd, so that rows of small depths end inside a byte
constexpr uint32_t kHeight = 11;

// A picture of a few colours and black, as 0xRRGGBB, top row first.
std::vector<uint32_t> picture(const std::vector<uint32_t>& colours) {
    // The fixed seed gives the same picture on each run. `colours` must not be empty, since its
    // size is the divisor below.
    std::minstd_rand random(5);
    std::vector<uint32_t> rgb;
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
        rgb.push_back(colours[random() % colours.size()]);
    }
    return rgb;
}

// Samples packed at `depth` bits, each row starting on a byte.
std::string packRows(const std::vector<uint32_t>& samples, uint32_t perRow, unsigned depth) {
    std::string rows;
    // The number of samples must be a multiple of `perRow`, or the inner loop would read past the
    // end.
    for (size_t start = 0; start < samples.size(); start += perRow) {
        uint32_t bits = 0;
        unsigned used = 0;
        for (size_t i = start; i < start + perRow; ++i) {
            // Samples of 16 bits are stored high byte first and leave `bits` and `used` alone.
            if (depth == 16) {
                rows.push_back(static_cast<char>(samples[i] >> 8));
                rows.push_back(static_cast<char>(samples[i] & 0xFF));
                continue;
            }
            // A sample must fit in `depth` bits, or it would spill into the one before it. Depths
            // 1, 2, 4 and 8 divide 8, so `used` meets 8 exactly.
            bits = (bits << depth) | samples[i];
            used += depth;
            if (used == 8) {
                rows.push_back(static_cast<char>(bits));
                bits = 0;
                used = 0;
            }
        }
        // The bits left over move to the top of the last byte: three samples of 2 bits leave six
        // used and are shifted by 2.
        if (used > 0) {
            rows.push_back(static_cast<char>(bits << (8 - used)));
        }
    }
    return rows;
}

// The channels of each pixel, in order, as samples (8-bit values widened for 16 bits).
std::vector<uint32_t> samplesOf(const std::vector<uint32_t>& rgb, bool alpha, unsigned depth,
                                const std::vector<bool>& transparent = {}) {
    std::vector<uint32_t> samples;
    for (size_t i = 0; i < rgb.size(); ++i) {
        for (int shift : {16, 8, 0}) {
            const uint32_t value = (rgb[i] >> shift) & 0xFF;
            // Multiplying by 257 repeats the byte, 0xAA becoming 0xAAAA, so that 0 and 255 map to
            // the two ends of the 16-bit range.
            samples.push_back(depth == 16 ? value * 257 : value);
        }
        if (alpha) {
            // An empty `transparent` makes every pixel opaque; otherwise it needs one entry for
            // each pixel.
            const uint32_t a = !transparent.empty() && transparent[i] ? 0 : 255;
            samples.push_back(depth == 16 ? a * 257 : a);
        }
    }
    return samples;
}

// A TGA file of the same picture stored top-down: 24-bit, or 32-bit with alpha 0 where marked.
std::string tgaOf(const std::vector<uint32_t>& rgb, const std::vector<bool>& transparent = {}) {
    TgaFile file;
    file.width = kWidth;
    file.height = kHeight;
    file.descriptor = 0x20;
    // Without marks the file has no alpha at all, so opaque RGBA pictures are compared with a
    // 24-bit TGA.
    file.pixelBits = transparent.empty() ? 24 : 32;
    if (!transparent.empty()) {
        // The low four bits of the descriptor give the number of alpha bits, here 8.
        file.descriptor |= 0x08;
    }
    for (size_t i = 0; i < rgb.size(); ++i) {
        // TGA stores blue first, so the shifts run the other way from samplesOf.
        for (int shift : {0, 8, 16}) {
            file.body.push_back(static_cast<char>((rgb[i] >> shift) & 0xFF));
        }
        if (!transparent.empty()) {
            file.body.push_back(static_cast<char>(transparent[i] ? 0 : 255));
        }
    }
    return file.bytes();
}

// Each call has a directory of its own, and both kinds of input share the base name, so the output
// is picture.inc either way. A failed run is reported with EXPECT because ASSERT cannot be used in
// a function that returns a value; reading the output is tried all the same.
std::string includeOf(const std::string& file, const std::string& extension) {
    ScratchDir dir;
    writeFile(dir / ("picture" + extension), file);
    const RunResult run = runMorvidex(dir.path(), {"picture" + extension});
    EXPECT_EQ(run.status, 0) << extension << ": " << run.out;
    return readFile(dir / "picture.inc");
}

TEST(PngImage, EveryKindGivesTheIncludeOfTheSameTga) {
    const std::vector<uint32_t> colours = {0, 0xFF0000, 0x10E080, 0x3355AA, 0xFFFFFF};
    const std::vector<uint32_t> rgb = picture(colours);
    // The indices are positions in `colours`, and the same list is given to the indexed cases as
    // their palette, so the two must stay in the same order.
    std::vector<uint32_t> indices;
    for (uint32_t pixel : rgb) {
        indices.push_back(static_cast<uint32_t>(std::find(colours.begin(), colours.end(), pixel) -
                                                colours.begin()));
    }
    const std::vector<uint32_t> greys = {0, 0x55, 0xAA, 0xFF};  // exact at 2 bits and up
    std::vector<uint32_t> grey;
    std::vector<uint32_t> greyRgb;
    for (uint32_t i = 0; i < rgb.size(); ++i) {
        // Five colours are folded onto four greys: index 4 becomes level 0 again.
        grey.push_back(indices[i] % 4);
        greyRgb.push_back(greys[indices[i] % 4] * 0x010101);
    }
    // Level 2, grey 0xAA, becomes 2 at 2 bits, 0xA at 4 bits, 0xAA at 8 bits and 0xAAAA at 16
    // bits.
    auto scaled = [&](unsigned depth) {
        std::vector<uint32_t> values;
        for (uint32_t level : grey) {
            values.push_back(depth == 16 ? greys[level] * 257 : (greys[level] >> (8 - depth)));
        }
        return values;
    };
    // `expected` is the picture as 0xRRGGBB, from which the TGA to compare with is built.
    struct Case {
        const char* name;
        PngFile png;
        std::vector<uint32_t> expected;
    };
    // The numbers after the size are the PNG colour type and the depth: type 0 is grey, 2 RGB, 3
    // indexed, 4 grey with alpha and 6 RGBA. packRows counts samples, not pixels, so a row has
    // kWidth * 3 of them for RGB and kWidth * 4 for RGBA. The rows are packed in plain order for
    // the interlaced cases too.
    std::vector<Case> cases = {
        {"RGB 8",
         {kWidth, kHeight, 2, 8, false, packRows(samplesOf(rgb, false, 8), kWidth * 3, 8)},
         rgb},
        {"RGB 8 interlaced",
         {kWidth, kHeight, 2, 8, true, packRows(samplesOf(rgb, false, 8), kWidth * 3, 8)},
         rgb},
        {"RGB 16",
         {kWidth, kHeight, 2, 16, false, packRows(samplesOf(rgb, false, 16), kWidth * 3, 16)},
         rgb},
        {"RGBA 8",
         {kWidth, kHeight, 6, 8, false, packRows(samplesOf(rgb, true, 8), kWidth * 4, 8)},
         rgb},
        {"RGBA 16 interlaced",
         {kWidth, kHeight, 6, 16, true, packRows(samplesOf(rgb, true, 16), kWidth * 4, 16)},
         rgb},
        {"indexed 8", {kWidth, kHeight, 3, 8, false, packRows(indices, kWidth, 8), colours}, rgb},
        {"indexed 4 interlaced",
         {kWidth, kHeight, 3, 4, true, packRows(indices, kWidth, 4), colours},
         rgb},
        {"grey 2", {kWidth, kHeight, 0, 2, false, packRows(scaled(2), kWidth, 2)}, greyRgb},
        {"grey 4", {kWidth, kHeight, 0, 4, false, packRows(scaled(4), kWidth, 4)}, greyRgb},
        {"grey 8", {kWidth, kHeight, 0, 8, true, packRows(scaled(8), kWidth, 8)}, greyRgb},
        {"grey 16", {kWidth, kHeight, 0, 16, false, packRows(scaled(16), kWidth, 16)}, greyRgb},
    };
    std::vector<uint32_t> greyAlpha;
    // Each grey sample is followed by an alpha of 255, so the result must match the opaque grey
    // picture.
    for (uint32_t value : scaled(8)) {
        greyAlpha.insert(greyAlpha.end(), {value, 255});
    }
    cases.push_back({"grey+alpha 8",
                     {kWidth, kHeight, 4, 8, false, packRows(greyAlpha, kWidth * 2, 8)},
                     greyRgb});
    for (const Case& c : cases) {
        EXPECT_TRUE(
            sameBytes(includeOf(tgaOf(c.expected), ".tga"), includeOf(c.png.bytes(), ".png")))
            << c.name;
    }
}

TEST(PngImage, TransparencyWorksAsTgaAlpha) {
    // The transparent colour has to come first, because the palette case gives its tRNS a single
    // entry, which applies to index 0; entries without a tRNS value are opaque.
    const std::vector<uint32_t> colours = {0xFF00FF, 0x10E080, 0x3355AA};
    const std::vector<uint32_t> rgb = picture(colours);
    std::vector<bool> magenta;  // the key colour is transparent
    std::vector<uint32_t> indices;
    for (uint32_t pixel : rgb) {
        magenta.push_back(pixel == 0xFF00FF);
        indices.push_back(static_cast<uint32_t>(std::find(colours.begin(), colours.end(), pixel) -
                                                colours.begin()));
    }
    // Alpha is 0 everywhere, in the PNG and in the TGA made from the same marks.
    const std::vector<bool> everyPixel(rgb.size(), true);
    struct Case {
        const char* name;
        PngFile png;
        std::vector<bool> transparent;
    };
    const std::vector<Case> cases = {
        {"alpha channel",
         {kWidth, kHeight, 6, 8, false, packRows(samplesOf(rgb, true, 8, magenta), kWidth * 4, 8)},
         magenta},
        {"palette tRNS",
         {kWidth, kHeight, 3, 8, false, packRows(indices, kWidth, 8), colours, {0}},
         magenta},
        {"every pixel transparent: the alpha is ignored",
         {kWidth, kHeight, 6, 8, false,
          packRows(samplesOf(rgb, true, 8, everyPixel), kWidth * 4, 8)},
         everyPixel},
    };
    for (const Case& c : cases) {
        // The marks are not empty in any case, so tgaOf writes 32-bit files here.
        EXPECT_TRUE(sameBytes(includeOf(tgaOf(rgb, c.transparent), ".tga"),
                              includeOf(c.png.bytes(), ".png")))
            << c.name;
    }
}

// A small file that claims a huge picture takes memory for the rows it holds, not for the
// picture it claims: here three rows with a transparent pixel, then nothing.
TEST(PngImage, MemoryFollowsTheRowsDecoded) {
    const uint32_t width = 65535;
    // One row is a filter byte and 65535 pixels of four bytes, 262141 bytes in all.
    std::string row(1 + size_t{width} * 4, '\xFF');  // filter 0, opaque white
    row[0] = 0;
    // Byte 0 is the filter and bytes 1 to 3 are the colour, so byte 4 is the alpha.
    row[4] = 0;        // the first pixel's alpha
    // The right side is built before anything is appended, so the result is three copies and not
    // four.
    row += row + row;  // three such rows
    std::string packed(compressBound(static_cast<uLong>(row.size())), '\0');
    // compress2 reads the room available from this variable and puts the size used into it, so it
    // has to be set beforehand.
    uLongf packedSize = static_cast<uLongf>(packed.size());
    ASSERT_EQ(
        compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(row.data()), static_cast<uLong>(row.size()), 9),
        Z_OK);
    packed.resize(packedSize - 4);  // no Adler-32: the stream goes on past this row
    // Width and height are both 65535, at 8 bits in RGBA. At four bytes a pixel the picture
    // claimed would take about 16 GiB.
    const std::string header{'\0', '\0', '\xFF', '\xFF', '\0', '\0', '\xFF', '\xFF', 8, 6, 0, 0, 0};
    // No IEND follows: the file stops after its only IDAT.
    const std::string file =
        "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", packed);
    ScratchDir dir;
    writeFile(dir / "claim.png", file);
    const RunResult run = runMorvidex(dir.path(), {"claim.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Input file is truncated!");
    // The peak is counted in KiB, so the limit of 256 << 10 is 256 MiB.
    EXPECT_LT(run.peakMemoryKiB, uint64_t{256} << 10) << file.size() << " bytes of file";
}

// Valid files whose ancillary chunks are past libspng's own limits convert: the converter
// ignores those chunks.
TEST(PngImage, ChunksTheConverterIgnoresAreNoLimit) {
    const std::string indexed =
        PngFile{
            kWidth, kHeight, 3, 8, false, std::string(kWidth * kHeight, '\1'), {0xFF0000, 0x00FF00}}
            .bytes();
    // The four-byte length of a chunk stands before its type, so the chunk begins 4 bytes ahead of
    // the name found.
    const size_t dataAt = indexed.find("IDAT") - 4;
    std::string manyTexts;
    for (int i = 0; i < 2000; ++i) {
        // The explicit length of 8 keeps the NUL that parts the keyword from the text; from the
        // bare literal the string would end before it.
        manyTexts += pngChunk("tEXt", std::string("Comment\0", 8) + std::to_string(i));
    }
    struct Case {
        const char* name;
        std::string chunks;
    };
    for (const Case& c : std::vector<Case>{
             {"2000 text chunks", manyTexts},
             {"a 60 MiB text chunk",
              pngChunk("tEXt", std::string("Comment\0", 8) + std::string(size_t{60} << 20, 'x'))},
             {"an empty eXIf", pngChunk("eXIf", "")},
         }) {
        ScratchDir dir;
        writeFile(dir / "plain.png", indexed);
        writeFile(dir / "extra.png", indexed.substr(0, dataAt) + c.chunks + indexed.substr(dataAt));
        // The picture without the extra chunks must convert first, so that a failure below is due
        // to those chunks.
        ASSERT_EQ(runMorvidex(dir.path(), {"plain.png"}).status, 0);
        const RunResult run = runMorvidex(dir.path(), {"extra.png"});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.out;
        const std::string plain = readFile(dir / "plain.inc");
        const std::string extra = readFile(dir / "extra.inc");
        // Only the part from the first " dw " on is compared. If either include had none, substr
        // would throw and the test would fail.
        EXPECT_EQ(extra.substr(extra.find(" dw ")), plain.substr(plain.find(" dw "))) << c.name;
    }
}

// A PNG of 4x2 pixels, colour type and depth as given, from its chunks: the IDAT holds
// `imageData` as it is, and `before` stands between IHDR and IDAT.
std::string handMadePng(uint8_t colourType, uint8_t depth, const std::string& before,
                        const std::string& imageData) {
    // The size is two big-endian numbers, 4 and 2; the length of 8 keeps their NUL bytes. In the
    // header the depth comes before the colour type, the reverse of the parameters. The three
    // zeros are the compression method, the filter method and no interlacing.
    const std::string header =
        std::string("\0\0\0\4\0\0\0\2", 8) +
        std::string{static_cast<char>(depth), static_cast<char>(colourType)} + std::string(3, '\0');
    // pngChunk is given `imageData` unaltered, so damage within the compressed stream is not
    // hidden behind a wrong chunk checksum.
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + before + pngChunk("IDAT", imageData) +
           pngChunk("IEND", "");
}

// The rows' bytes compressed by zlib; with `unended`, flushed but never finished (no final
// block, no Adler-32).
std::string zlibOf(const std::string& raw, bool unended = false) {
    // Zeroed fields make zlib use its own memory functions.
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    // The spare 1024 bytes let a single deflate call put out everything, even for the short rows
    // used here, where the compressed form may be longer than the input.
    std::string out(raw.size() + 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END shows that the stream was finished in this one call; after a sync flush the
    // stream is still open and the result is Z_OK.
    EXPECT_EQ(deflate(&stream, unended ? Z_SYNC_FLUSH : Z_FINISH), unended ? Z_OK : Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(PngImage, DamagedFilesAreRefusedWithThePngMessages) {
    const std::vector<uint32_t> rgb = picture({0, 0xFF0000, 0x00FF00});
    const std::string good =
        PngFile{kWidth, kHeight, 2, 8, false, packRows(samplesOf(rgb, false, 8), kWidth * 3, 8)}
            .bytes();
    std::string badCrc = good;
    // The signature takes 8 bytes, the length and type 8 more and the IHDR data 13, so the
    // checksum begins at byte 29.
    badCrc[29] = static_cast<char>(badCrc[29] ^ 1);  // the IHDR chunk's checksum
    // Every pixel has index 2 while the palette has two entries, so only 0 and 1 are valid.
    std::string badIndex =
        PngFile{
            kWidth, kHeight, 3, 8, false, std::string(kWidth * kHeight, '\2'), {0xFF0000, 0x00FF00}}
            .bytes();
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // An indexed picture with its tRNS, and chunks set in before its image data.
    const std::string indexed = PngFile{
        kWidth, kHeight, 3, 8, false, std::string(kWidth * kHeight, '\1'), {0xFF0000, 0x00FF00},
        {0}}.bytes();
    const size_t dataAt = indexed.find("IDAT") - 4;
    // The chunks go in right before the IDAT, after the picture's own PLTE and tRNS, which is what
    // makes another PLTE or tRNS a second one.
    auto withChunks = [&](const std::string& chunks) {
        return indexed.substr(0, dataAt) + chunks + indexed.substr(dataAt);
    };
    const std::string plte = pngChunk("PLTE", std::string("\xFF\0\0\0\xFF\0", 6));
    const std::string trns = pngChunk("tRNS", std::string(1, '\0'));
    std::string badTrns = indexed;
    // The type takes four bytes and the data one, so the checksum starts 5 bytes after the name.
    badTrns[indexed.find("tRNS") + 5] ^= 1;  // its checksum no longer holds
    // The image data's Adler-32 wrong, in a second IDAT after the one that holds every row.
    const uint32_t dataLength = static_cast<uint32_t>(
        (uint8_t(indexed[dataAt]) << 24) | (uint8_t(indexed[dataAt + 1]) << 16) |
        (uint8_t(indexed[dataAt + 2]) << 8) | uint8_t(indexed[dataAt + 3]));
    // The data begins after the length and type, 8 bytes. With the checksum a chunk takes 12 bytes
    // more than its data, so dataAt + 12 + dataLength is the start of the next chunk.
    std::string data = indexed.substr(dataAt + 8, dataLength);
    data.back() = static_cast<char>(data.back() ^ 1);
    // The last two bytes of the Adler-32 go into the second IDAT. pngChunk is called after the
    // change, so both chunk checksums match and the Adler-32 alone is wrong.
    const std::string splitAdler =
        indexed.substr(0, dataAt) + pngChunk("IDAT", data.substr(0, data.size() - 2)) +
        pngChunk("IDAT", data.substr(data.size() - 2)) + indexed.substr(dataAt + 12 + dataLength);
    // Two pieces of image data, the first damaged under its checksum.
    std::string firstPiece = pngChunk("IDAT", indexed.substr(dataAt + 8, dataLength - 3));
    // Byte 9 of the chunk is the second byte of its data. It is changed after pngChunk has made
    // the checksum, which therefore no longer matches.
    firstPiece[9] = static_cast<char>(firstPiece[9] ^ 0x10);
    const std::string damagedPiece =
        indexed.substr(0, dataAt) + firstPiece +
        pngChunk("IDAT", indexed.substr(dataAt + 8 + dataLength - 3, 3)) +
        indexed.substr(dataAt + 12 + dataLength);
    // Two rows of 4 grey pixels at 8 bits, each with its filter byte; of 16-bit RGB likewise.
    const std::string greyRow = std::string(1, '\0') + std::string(4, '\x40');
    // This is 10 bytes, all that a 4x2 picture of 8-bit grey takes.
    const std::string grey = greyRow + greyRow;
    const std::string greyAlphaRow = std::string(1, '\0') + std::string(8, '\x40');
    // Four pixels of three 16-bit samples make 24 bytes after each filter byte.
    const std::string rgb16 = std::string(1, '\0') + std::string(24, '\x22') +
                              std::string(1, '\0') + std::string(24, '\x44');
    // More compressed data than the rows take, its checksum wrong: the rows come out whole.
    std::string surplus = zlibOf(grey + std::string(500, '\0'));
    // The last byte belongs to the Adler-32 of the whole stream, which lies beyond the 500 bytes
    // that no row uses.
    surplus.back() = static_cast<char>(surplus.back() ^ 1);
    const std::string threeEntries = pngChunk("PLTE", std::string(9, '\x10'));
    // A tRNS must be 2 bytes for grey, 6 for RGB and no longer than the palette for indexed
    // pictures. The damaged text chunk sits at dataAt, so byte dataAt + 8 is its "k", changed
    // under a checksum made for "k". The last 12 bytes of a file are its IEND; cutting 30 also
    // takes the IDAT's checksum and 14 bytes of its data. Keeping 20 leaves four bytes of the IHDR
    // data.
    const std::vector<Case> cases = {
        {"compressed data that never ends", handMadePng(2, 16, "", zlibOf(rgb16, true)),
         "Input file is not a valid PNG image!"},
        {"the Adler-32 wrong after surplus data", handMadePng(0, 8, "", surplus),
         "Input file is not a valid PNG image!"},
        {"a PLTE in a greyscale picture", handMadePng(0, 8, threeEntries, zlibOf(grey)),
         "Input file is not a valid PNG image!"},
        {"a PLTE in a grey+alpha picture",
         handMadePng(4, 8, threeEntries, zlibOf(greyAlphaRow + greyAlphaRow)),
         "Input file is not a valid PNG image!"},
        {"a greyscale tRNS of 3 bytes",
         handMadePng(0, 8, pngChunk("tRNS", std::string(3, '\0')), zlibOf(grey)),
         "Input file is not a valid PNG image!"},
        {"an RGB tRNS of 2 bytes",
         handMadePng(2, 16, pngChunk("tRNS", std::string(2, '\0')), zlibOf(rgb16)),
         "Input file is not a valid PNG image!"},
        {"an indexed tRNS longer than its palette",
         handMadePng(3, 8, threeEntries + pngChunk("tRNS", std::string(4, '\0')),
                     zlibOf(std::string(10, '\0'))),
         "Input file is not a valid PNG image!"},
        {"a tRNS in an RGBA picture",
         handMadePng(6, 8, pngChunk("tRNS", std::string(6, '\0')),
                     zlibOf(std::string(1, '\0') + std::string(16, '\x7F') + std::string(1, '\0') +
                            std::string(16, '\x7F'))),
         "Input file is not a valid PNG image!"},
        {"a damaged tRNS", badTrns, "Input file is not a valid PNG image!"},
        {"a damaged piece of image data", damagedPiece, "Input file is not a valid PNG image!"},
        {"a second PLTE", withChunks(plte), "Input file is not a valid PNG image!"},
        {"a second tRNS", withChunks(trns), "Input file is not a valid PNG image!"},
        {"a damaged text chunk", withChunks(pngChunk("tEXt", "k")).replace(dataAt + 8, 1, "x"),
         "Input file is not a valid PNG image!"},
        {"the Adler-32 wrong, after the last row", splitAdler,
         "Input file is not a valid PNG image!"},
        {"signature cut short", good.substr(0, 6), "Input file is truncated!"},
        {"ends inside IHDR", good.substr(0, 20), "Input file is truncated!"},
        {"ends inside the image data", good.substr(0, good.size() - 30),
         "Input file is truncated!"},
        {"no IEND", good.substr(0, good.size() - 12), "Input file is truncated!"},
        {"IHDR checksum wrong", badCrc, "Input file is not a valid PNG image!"},
        {"a palette index past the palette", badIndex, "Input file is not a valid PNG image!"},
        {"signature with CR LF turned", "\x89PNG\n\n\x1a\n" + good.substr(8),
         "Input file is not a valid PNG image!"},
        {"wider than an include file can say",
         PngFile{70000, 1, 0, 8, false, std::string(70000, '\x7F')}.bytes(),
         "Not enough extended memory to load file!!!"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir / "bad.png", c.bytes);
        // An include from an earlier run is put in place so that its loss or change would show.
        writeFile(dir / "bad.inc", "the earlier include\r\n");
        // The snapshot has to come after both files are written and before the run.
        const auto before = snapshot(dir.path());
        const RunResult run = runMorvidex(dir.path(), {"bad.png"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, c.message) << c.name;
        // A refusal must leave the directory as it was: the earlier include intact and no new file
        // beside it.
        EXPECT_EQ(snapshot(dir.path()), before) << c.name;
    }
}

}  // namespace
}  // namespace morvidex::test
