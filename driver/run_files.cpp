// Checking a run's files against each other by the directory entry each names.
#include "driver/run_files.h"

#include <map>

#include "platform/platform_files.h"
#include "platform/standard_stream.h"

namespace morvidex {

namespace {

// The kinds the run writes. Any kind not listed counts as read, so a new written kind has to be
// added here, or clash() would let two such files share an entry.
bool isOutput(const RunFile& file) {
    return file.kind == RunFile::Kind::Include || file.kind == RunFile::Kind::Map ||
           file.kind == RunFile::Kind::WrittenTiles || file.kind == RunFile::Kind::Depfile ||
           file.kind == RunFile::Kind::WrittenPalette;
}

// The file as a message names it.
std::string roleOf(const RunFile& file) {
    switch (file.kind) {
        case RunFile::Kind::Input:
            return "the input '" + file.input + "'";
        case RunFile::Kind::Include:
            return "the include of '" + file.input + "'";
        case RunFile::Kind::Depfile:
            return "'--depfile'";
        case RunFile::Kind::Palette:
            return "the palette '" + file.path + "'";
        case RunFile::Kind::WrittenPalette:
            return "'--write-palette'";
        case RunFile::Kind::FrameData:
            return "the frame data '" + file.path + "'";
        case RunFile::Kind::Map:
            return "the map of '" + file.input + "'";
        case RunFile::Kind::WrittenTiles:
            return "'--write-tiles'";
        case RunFile::Kind::Tileset:
            return "the tile set '" + file.path + "'";
    }
    return {};
}

// Whether the output may take the input's place.
bool mayReplace(const RunFile& output, const RunFile& input) {
    // An include may replace only the input it was made from, matched by the input's name; over
    // another run input it is a clash. The palette and tile set pairs are matched by kind alone.
    return (output.kind == RunFile::Kind::Include && input.kind == RunFile::Kind::Input &&
            output.input == input.input) ||
           (output.kind == RunFile::Kind::WrittenPalette && input.kind == RunFile::Kind::Palette) ||
           (output.kind == RunFile::Kind::WrittenTiles && input.kind == RunFile::Kind::Tileset);
}

// Judges two files already known to be one directory entry; returns the message, or nothing where
// sharing the entry is allowed.
std::optional<std::string> clash(const RunFile& earlier, const RunFile& later) {
    const bool earlierWrites = isOutput(earlier);
    const bool laterWrites = isOutput(later);
    if (earlierWrites && laterWrites) {
        if (earlier.kind == RunFile::Kind::Include && later.kind == RunFile::Kind::Include) {
            return "inputs '" + earlier.input + "' and '" + later.input + "' would both write '" +
                   later.path + "'";
        }
        return roleOf(earlier) + " and " + roleOf(later) + " would both write '" + later.path + "'";
    }
    if (!earlierWrites && !laterWrites) {
        return std::nullopt;  // a file read twice loses nothing
    }
    // Just one of the two writes at this point, so the verdict does not depend on which came first
    // in the list.
    const RunFile& output = earlierWrites ? earlier : later;
    const RunFile& input = earlierWrites ? later : earlier;
    if (mayReplace(output, input)) {
        return std::nullopt;
    }
    return roleOf(output) + " would replace " + roleOf(input);
}

}  // namespace

std::optional<Failure> findFileClash(const std::vector<RunFile>& files) {
    // Allowed sharing can leave several files under one entry, hence a multimap. With the input
    // ship.tga and its own include both stored, a depfile of that name is still compared with each
    // until one clashes: "'--depfile' would replace the input 'ship.tga'". The pointers refer into
    // `files`, which must not change meanwhile.
    std::multimap<std::string, const RunFile*> byEntry;
    for (const RunFile& file : files) {
        if (isStandardStream(file.path)) {
            continue;  // standard input or output
        }
        const std::string identity = entryIdentity(file.path);
        const auto [first, last] = byEntry.equal_range(identity);
        for (auto it = first; it != last; ++it) {
            if (auto message = clash(*it->second, file)) {
                return Failure{std::move(*message), {}};
            }
        }
        // Stored only after the comparisons, so a file is never checked against itself and each
        // pair is met once, in list order.
        byEntry.emplace(identity, &file);
    }
    return std::nullopt;
}

}  // namespace morvidex
