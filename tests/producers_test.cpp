// BMP, PCX and GIF files the painting and conversion programs write (GIMP, ImageMagick,
// GraphicsMagick, ffmpeg, netpbm, Pillow), made at test time from PNG pictures: each holds
// its source's pixels as Pillow (an independent decoder) reads it, converts to what its source
// converts to, and with --indexed to the numbers and palette Pillow reads, which are the
// source's own wherever the program keeps them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace morvidex::test {
namespace {

// A picture the programs are given: its name and how its pixels are made (each 0xRRGGBB from
// a pixel's colour number `k`), as an indexed PNG or an RGB one.
struct Source {
    std::string name;
    bool indexed;
    unsigned colours;
    std::function<uint32_t(unsigned k)> colour;
};

constexpr uint32_t kWidth = 37, kHeight = 11;

unsigned numberAt(uint32_t x, uint32_t y, unsigned colours) {
    return x < 4 ? 0 : (x * 7 + y * 11 + x * y) % colours;  // runs, then none
}

std::string pngOf(const Source& s) {
    PngFile png{kWidth, kHeight, static_cast<uint8_t>(s.indexed ? 3 : 2)};
    for (unsigned k = 0; s.indexed && k < s.colours; ++k) {
        png.palette.push_back(s.colour(k));
    }
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const unsigned k = numberAt(x, y, s.colours);
            const uint32_t c = s.colour(k);
            if (s.indexed) {
                png.rows += static_cast<char>(k);
            } else {
                png.rows +=
                    {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
            }
        }
    }
    return png.bytes();
}

// A field of `bits` bits made 8 bits, rounded: the colours a 16-bit BMP holds exactly.
uint32_t widened(unsigned v, unsigned bits) {
    const unsigned top = (1u << bits) - 1;
    return (v % (top + 1) * 255 + top / 2) / top;
}

const std::vector<Source>& sources() {
    // Colours apart in 6 bits, no two alike, none grey.
    const auto spread = [](unsigned k) {
        return (k * 53 + 17) % 256 << 16 | (k * 97 + 5) % 256 << 8 | (255 - k * 6) % 256;
    };
    static const std::vector<Source> list = {
        {"pal12.png", true, 12, spread},
        {"pal40.png", true, 40, spread},
        {"rgb2.png", false, 2, [](unsigned k) { return k ? 0xFFFFFFu : 0u; }},
        {"rgb12.png", false, 12, spread},
        {"rgb200.png", false, 200,
         [](unsigned k) { return (k * 29) % 256 << 16 | (k * 13 + 40) % 256 << 8 | (255 - k); }},
        {"rgb565.png", false, 40,
         [](unsigned k) {
             return widened(k * 3, 5) << 16 | widened(k * 5, 6) << 8 | widened(31 - k, 5);
         }},
        {"rgb555.png", false, 40,
         [](unsigned k) {
             return widened(k * 3, 5) << 16 | widened(k * 5, 5) << 8 | widened(31 - k, 5);
         }},
    };
    return list;
}

enum class Decoder { Pillow, Other, None };

// A file one program writes from one source: shell commands run in the folder, or GIMP's
// Script-Fu with `image` and `drawable` the source as GIMP loaded it.
struct Written {
    std::string producer;
    std::string source;
    std::string file;
    std::string command;  // empty for GIMP
    std::string gimp;
    bool keepsNumbers = true;  // false where the program goes through colours alone
    // Which decoder checks the file: Pillow, or netpbm or ImageMagick where Pillow cannot
    // (GIMP's 4-bit PCX, RLE4 BMP and V3 headers; GraphicsMagick's PCX of lines stored as they
    // are), or none (then only its conversion, the source's, shows it right).
    Decoder decoder = Decoder::Pillow;
    std::string fields = "888";  // the bits of red, green and blue the file keeps
};

std::vector<Written> writtenFiles() {
    std::vector<Written> files;
    for (const Source& s : sources()) {
        const std::string& in = s.name;
        const std::string base = in.substr(0, in.size() - 4);
        size_t n = 0;
        auto add = [&](std::string producer, const std::string& extension,
                       const std::function<std::string(const std::string&)>& command,
                       bool keepsNumbers = true) {
            const std::string out = base + "-" + std::to_string(n++) + "." + extension;
            files.push_back({std::move(producer), in, out, command(out), "", keepsNumbers});
        };
        auto gimp = [&](std::string producer, const std::string& extension,
                        const std::function<std::string(const std::string&)>& script,
                        Decoder decoder = Decoder::Pillow) {
            const std::string out = base + "-" + std::to_string(n++) + "." + extension;
            files.push_back({std::move(producer), in, out, "",
                             script("\"" + out + "\" \"" + out + "\""), true, decoder});
        };
        if (s.name == "rgb565.png" || s.name == "rgb555.png") {
            const bool five = s.name == "rgb555.png";
            gimp(
                five ? "GIMP, 5-5-5" : "GIMP, 5-6-5", "bmp",
                [&](const std::string& o) {
                    return "(file-bmp-save2 1 image drawable " + o + " 0 1 " + (five ? "2" : "0") +
                           ")";
                },
                Decoder::Other);
            files.back().fields = five ? "555" : "565";
            continue;
        }
        const std::string im = "/usr/bin/convert-im6.q16 " + in + " ";
        const std::string gm = "gm convert " + in + " ";
        const std::string ff = "ffmpeg -v error -i " + in + " ";
        const std::string pnm = "pngtopnm " + in + " | ";
        const std::string pillow =
            "/usr/bin/python3 -c \"from PIL import Image; Image.open('" + in + "').save('";
        // ImageMagick and GraphicsMagick take the same commands but for interlacing.
        struct Magick {
            std::string program, command, interlace;
        };
        for (const auto& [program, magick, interlace] :
             {Magick{"ImageMagick", im, "-interlace GIF "},
              Magick{"GraphicsMagick", gm, "-interlace Line "}}) {
            add(program + " BMP2", "bmp",
                [&](const std::string& o) { return magick + "BMP2:" + o; });
            add(program + " BMP3", "bmp",
                [&](const std::string& o) { return magick + "BMP3:" + o; });
            add(program + " BMP", "bmp", [&](const std::string& o) { return magick + "BMP:" + o; });
            add(program + " BMP3, a palette", "bmp",
                [&](const std::string& o) { return magick + "-type Palette BMP3:" + o; });
            // GraphicsMagick stores the lines without runs, which Pillow does not read (nor
            // netpbm); ImageMagick reads them but for 1 bit a pixel in lines of an odd length.
            const Decoder pcxDecoder = program == "ImageMagick" ? Decoder::Pillow : Decoder::Other;
            const Decoder mappedPcxDecoder =
                program == "GraphicsMagick" && s.colours == 2 ? Decoder::None : pcxDecoder;
            add(program + " PCX", "pcx", [&](const std::string& o) { return magick + "PCX:" + o; });
            files.back().decoder = pcxDecoder;
            add(program + " PCX, a palette", "pcx",
                [&](const std::string& o) { return magick + "-type Palette PCX:" + o; });
            files.back().decoder = mappedPcxDecoder;
            add(program + " GIF89a", "gif",
                [&](const std::string& o) { return magick + "GIF:" + o; });
            add(program + " GIF87a", "gif",
                [&](const std::string& o) { return magick + "GIF87:" + o; });
            add(program + " GIF, interlaced", "gif",
                [&](const std::string& o) { return magick + interlace + "GIF:" + o; });
        }
        add("ImageMagick BMP3, a palette, RLE8", "bmp",
            [&](const std::string& o) { return im + "-type Palette -compress RLE BMP3:" + o; });
        add(
            "netpbm ppmtobmp", "bmp", [&](const std::string& o) { return pnm + "ppmtobmp > " + o; },
            false);
        add(
            "netpbm ppmtobmp, OS/2", "bmp",
            [&](const std::string& o) { return pnm + "ppmtobmp -os2 > " + o; }, false);
        add(
            "netpbm ppmtopcx", "pcx", [&](const std::string& o) { return pnm + "ppmtopcx > " + o; },
            false);
        add(
            "netpbm ppmtopcx, 24 bits", "pcx",
            [&](const std::string& o) { return pnm + "ppmtopcx -24bit > " + o; }, false);
        add(
            "netpbm ppmtopcx, 8 bits", "pcx",
            [&](const std::string& o) { return pnm + "ppmtopcx -8bit > " + o; }, false);
        add(
            "netpbm pamtogif", "gif", [&](const std::string& o) { return pnm + "pamtogif > " + o; },
            false);
        add(
            "netpbm pamtogif, interlaced", "gif",
            [&](const std::string& o) { return pnm + "pamtogif -interlace > " + o; }, false);
        for (const char* extension : {"bmp", "pcx", "gif"}) {
            add(std::string("Pillow ") + extension, extension,
                [&](const std::string& o) { return pillow + o + "')\""; });
        }
        add("ffmpeg BMP", "bmp", [&](const std::string& o) { return ff + o; });
        add("ffmpeg PCX", "pcx", [&](const std::string& o) { return ff + o; });
        // An RGB picture is given a palette of its own colours first (none dithered).
        add("ffmpeg GIF", "gif", [&](const std::string& o) {
            return ff +
                   (s.indexed ? ""
                              : "-vf 'split[a][b];[a]palettegen=reserve_transparent=0[p];"
                                "[b][p]paletteuse=dither=none' ") +
                   o;
        });
        // GIMP writes an indexed picture through its colour map; an RGB one at 24 bits, or 32
        // (with its alpha, or an unused byte); its GIF through a colour map made first.
        gimp("GIMP BMP", "bmp",
             [](const std::string& o) { return "(file-bmp-save 1 image drawable " + o + ")"; });
        // 4 bits a pixel where a colour map has 16 entries or fewer.
        const Decoder fourBits = s.indexed && s.colours <= 16 ? Decoder::Other : Decoder::Pillow;
        gimp(
            "GIMP PCX", "pcx",
            [](const std::string& o) { return "(file-pcx-save 1 image drawable " + o + ")"; },
            fourBits);
        const std::string mapped = s.indexed
                                       ? ""
                                       : "(gimp-image-convert-indexed image CONVERT-DITHER-NONE "
                                         "CONVERT-PALETTE-GENERATE 256 FALSE FALSE \"\") ";
        gimp("GIMP GIF", "gif", [&](const std::string& o) {
            return mapped + "(file-gif-save 1 image (car (gimp-image-get-active-layer image)) " +
                   o + " 0 0 0 0)";
        });
        gimp("GIMP GIF, interlaced", "gif", [&](const std::string& o) {
            return mapped + "(file-gif-save 1 image (car (gimp-image-get-active-layer image)) " +
                   o + " 1 0 0 0)";
        });
        if (s.indexed) {
            gimp(
                "GIMP BMP, RLE", "bmp",
                [](const std::string& o) {
                    return "(file-bmp-save2 1 image drawable " + o + " 1 1 0)";
                },
                fourBits);
        } else {
            add("ffmpeg BMP, 32 bits", "bmp",
                [&](const std::string& o) { return ff + "-pix_fmt bgra " + o; });
            gimp(
                "GIMP BMP, 32 bits", "bmp",
                [](const std::string& o) {
                    return "(file-bmp-save2 1 image drawable " + o + " 0 1 5)";
                },
                Decoder::Other);
            gimp(
                "GIMP BMP, 32 bits with alpha", "bmp",
                [](const std::string& o) {
                    return "(gimp-layer-add-alpha drawable) (file-bmp-save2 1 image drawable " + o +
                           " 0 1 4)";
                },
                Decoder::Other);
        }
    }
    return files;
}

bool runIn(const fs::path& dir, const std::string& command) {
    return std::system(
               ("cd '" + dir.string() + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// Every program's files, every source: the checks above, each file apart.
TEST(Producers, FilesProgramsWriteHoldTheirSourcesPixelsAndNumbers) {
    ASSERT_NO_FATAL_FAILURE(requireProducers(
        {"/usr/bin/convert-im6.q16", "gm", "ffmpeg", "gimp", "ppmtobmp", "pngtopnm"}, true));
    ScratchDir dir;
    for (const Source& s : sources()) {
        writeFile(dir / s.name, pngOf(s));
    }
    const std::vector<Written> files = writtenFiles();
    // GIMP starts once for all its files: each a batch command of its own, the source loaded
    // afresh.
    std::string gimp = "HOME=\"$PWD\" gimp -i -d -f";
    for (const Written& w : files) {
        if (w.command.empty()) {
            gimp += " -b '(let* ((image (car (file-png-load 1 \"" + w.source + "\" \"" + w.source +
                    "\"))) (drawable (car (gimp-image-get-active-layer image)))) " + w.gimp + ")'";
        } else {
            ASSERT_TRUE(runIn(dir.path(), w.command)) << w.producer << ": " << w.command;
        }
    }
    ASSERT_TRUE(runIn(dir.path(), gimp + " -b '(gimp-quit 0)'")) << gimp;
    std::string pairs;
    for (const Written& w : files) {
        ASSERT_TRUE(fs::exists(dir / w.file)) << w.producer << " from " << w.source;
        pairs += w.source + " " + w.file + " " + w.fields + "\n";
    }
    writeFile(dir / "pairs.txt", pairs);
    ASSERT_TRUE(runIn(dir.path(), "/usr/bin/python3 '" +
                                      (sourceDir() / "tests" / "independent_decoders.py").string() +
                                      "' < pairs.txt > kinds.txt"));
    std::map<std::string, std::string> kinds;
    std::istringstream lines(readFile(dir / "kinds.txt"));
    for (std::string file, kind; lines >> file >> kind;) {
        kinds[file] = kind;
    }
    std::map<std::string, std::string> expected, expectedIndexed;
    for (const Source& s : sources()) {
        ASSERT_EQ(runMorvidex(dir.path(), {"--label=pic", "-o", s.name + ".inc", s.name}).status,
                  0);
    }
    for (const Written& w : files) {
        const std::string what = w.producer + " from " + w.source + " (" + w.file + ")";
        const std::string& kind = kinds[w.file];
        ASSERT_NE(kind, "other-pixels")
            << what << ": the decoders read other colours than the source's";
        ASSERT_EQ(kind == "unread", w.decoder == Decoder::None) << what << ": " << kind;
        EXPECT_EQ(kind == "netpbm" || kind == "ImageMagick", w.decoder == Decoder::Other)
            << what << ": " << kind;
        const RunResult plain = runMorvidex(dir.path(), {"--label=pic", "-o", "got.inc", w.file});
        ASSERT_EQ(plain.status, 0) << what << ": " << plain.out;
        EXPECT_TRUE(sameBytes(readFile(dir / (w.source + ".inc")), readFile(dir / "got.inc")))
            << what;
        const RunResult indexed =
            runMorvidex(dir.path(), {"--indexed", "--label=pic", "-o", "got.inc", w.file});
        if (kind == "kept" || kind == "renumbered") {
            ASSERT_EQ(indexed.status, 0) << what << ": " << indexed.out;
            const RunResult pillow = runMorvidex(
                dir.path(),
                {"--indexed", "--label=pic", "-o", "pillow.inc", w.file + ".pillow.png"});
            ASSERT_EQ(pillow.status, 0) << what << ": " << pillow.out;
            EXPECT_TRUE(sameBytes(readFile(dir / "pillow.inc"), readFile(dir / "got.inc"))) << what;
            const bool sourceIndexed = w.source.starts_with("pal");
            EXPECT_EQ(kind == "kept", sourceIndexed && w.keepsNumbers) << what << ": " << kind;
        } else if (kind == "truecolour") {
            EXPECT_EQ(indexed.status, 1) << what;
            EXPECT_TRUE(indexed.out.starts_with("option '--indexed': " + w.file +
                                                " is not an indexed picture"))
                << what << ": " << indexed.out;
        }
    }
}

}  // namespace
}  // namespace morvidex::test
