// The include file's layout.
#include "output/write_include_file.h"

#include <algorithm>
#include <cstdint>

#include "output/include_writer.h"
#include "output/pixel_block.h"

namespace morvidex {

namespace {

// " db " then 0,0,0: the palette's black entry.
void writeBlackEntry(IncludeWriter& writer) {
    writer.writeDataPrefix();
    writer.writeChar('0');
    writer.writeComma();
    writer.writeChar('0');
    writer.writeComma();
    writer.writeChar('0');
    writer.writeLineEnd();
}

// Each channel as its 6-bit value in hexadecimal, as in 03fh; then the palette number.
void writeColourLine(IncludeWriter& writer, Rgb6 colour, uint16_t number) {
    writer.writeDataPrefix();
    const uint8_t channels[] = {colour.red, colour.green, colour.blue};
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            writer.writeComma();
        }
        writer.writeChar('0');
        writer.writeHexByte(channels[i]);
        writer.writeChar('h');
    }
    writer.writeChar(' ');
    writer.writeChar(';');
    writer.writeChar(' ');
    writer.writeDecimal(number);
    writer.writeLineEnd();
}

// "LABEL_name equ value", for a program to load the DAC and walk the rows by.
void writeEquate(IncludeWriter& writer, std::string_view label, std::string_view name,
                 int32_t value) {
    writer.writeText(label);
    writer.writeText(name);
    writer.writeText(" equ ");
    if (value < 0) {
        writer.writeChar('-');
    }
    writer.writeDecimal(static_cast<uint16_t>(value < 0 ? -value : value));
    writer.writeLineEnd();
}

}  // namespace

IncludeFileResult writeIncludeFile(ByteSink& sink, const AnalysedImage& analysed,
                                   const IncludeOptions& options) {
    IncludeWriter writer(sink);
    const ColourTable& table = analysed.table();
    const Picture& image = analysed.picture();
    const uint8_t indexOffset = options.indexOffset;
    const std::string_view baseName = options.label;
    const Palette* palette = options.palette;
    writer.writeText("; number of colours detected: ");
    writer.writeDecimal(palette != nullptr ? options.coloursUsed : table.count());
    writer.writeLineEnd();
    writer.writeLineEnd();

    // The label's line takes the first colour line, or a black entry when the count is 255
    // (black then takes number 0 of a full 256-entry palette) or 0 (the label names data).
    // A given palette is listed as it is, black entries like the others.
    const bool blackEntry = palette == nullptr && (table.count() == 255 || table.count() == 0);
    if (options.equates) {
        // The black entry stands one number below the first colour: with offset 0 that is -1,
        // which the DAC's write index, counting modulo 256, takes as 255.
        writeEquate(writer, baseName, "_width", image.width);
        writeEquate(writer, baseName, "_height", image.height);
        if (palette != nullptr) {
            writeEquate(writer, baseName, "_colours",
                        static_cast<int32_t>(palette->entries.size()));
            writeEquate(writer, baseName, "_first", options.paletteFirst);
        } else {
            writeEquate(writer, baseName, "_colours", table.count() + (blackEntry ? 1 : 0));
            writeEquate(writer, baseName, "_first", indexOffset - (blackEntry ? 1 : 0));
        }
        writer.writeLineEnd();
    }
    if (!options.noPalette) {
        writer.writeText(baseName);
        writer.writeText("palette");
        if (palette != nullptr) {
            for (size_t k = 0; k < palette->entries.size(); ++k) {
                writeColourLine(writer, palette->entries[k],
                                static_cast<uint16_t>(options.paletteFirst + k));
            }
        } else {
            if (blackEntry) {
                writeBlackEntry(writer);
            }
            for (uint16_t p = 0; p < table.count(); ++p) {
                writeColourLine(writer, rgb6Of(table.key(p)),
                                static_cast<uint16_t>(indexOffset + p));
            }
        }
        writer.writeLineEnd();
    }

    writer.writeText(baseName);
    writer.writeText(" dw ");
    writer.writeDecimal(image.width);
    writer.writeComma();
    writer.writeDecimal(image.height);
    writer.writeText(" ; x,y size of icon\r\n");

    IncludeFileResult result;
    PixelNumbering numbering{
        .table = &table, .offset = indexOffset, .transparentKey = options.transparentKey};
    if (palette != nullptr) {
        numbering = {.palette = options.paletteIndex,
                     .offset = options.paletteFirst,
                     .transparentKey = options.transparentKey,
                     .transparentNumber = options.transparentNumber,
                     .flagsCount = true};
    }
    // The largest number a pixel can be written as (0 for a missing colour) bounds the
    // rows' room and the block's size.
    const size_t entries = palette != nullptr ? palette->entries.size() : table.count();
    numbering.largest = static_cast<uint16_t>(std::min<size_t>(
        kLargestValue, std::max<size_t>(numbering.offset + entries, numbering.transparentNumber)));
    const LinePlan plan = LinePlan::rowsOf(image);
    const RowFormatter rows(kAssemblerRows);
    writer.expectMore(plan.size() * rows.maxLineBytes(plan.longest(), numbering.largest));
    result.pixels = writePixelBlock(writer, plan, numbering, rows);
    result.written = writer.flush();
    return result;
}

Palette dacOf(const AnalysedImage& analysed, const IncludeOptions& options) {
    Palette dac;
    dac.entries.resize(kDacEntries);
    auto place = [&dac](int number, Rgb6 colour) {
        if (number >= 0 && number < static_cast<int>(kDacEntries)) {
            dac.entries[static_cast<size_t>(number)] = colour;
        }
    };
    if (options.palette != nullptr) {
        for (size_t k = 0; k < options.palette->entries.size(); ++k) {
            place(options.paletteFirst + static_cast<int>(k), options.palette->entries[k]);
        }
        return dac;
    }
    const ColourTable& table = analysed.table();
    for (uint16_t p = 0; p < table.count(); ++p) {
        place(options.indexOffset + p, rgb6Of(table.key(p)));
    }
    return dac;
}

}  // namespace morvidex
