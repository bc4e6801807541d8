// Every text the program prints on standard output. Failure messages carry no line end.
#pragma once

#include <optional>
#include <string_view>

#include "image/image_error.h"
#include "platform/atomic_output_file.h"

namespace morvidex {

inline constexpr std::string_view kUsageText =
    "SYNTAX: MORVIDEX [-a#] filename\r\n"
    "\r\n"
    "   -a add number to all numbers in sorted TGA output\r\n";
inline constexpr std::string_view kOpenFailed = "Error opening input file!";
inline constexpr std::string_view kReadFailed = "Error reading input file!";
inline constexpr std::string_view kNoMemory = "Not enough extended memory to load file!!!";
inline constexpr std::string_view kCreateFailed = "Error creating output file!";
inline constexpr std::string_view kWriteFailed = "Error writing output file!";
inline constexpr std::string_view kTruncated = "Input file is truncated!";
inline constexpr std::string_view kUnsupported = "Input file is not a supported TGA image!";
inline constexpr std::string_view kInvalidPng = "Input file is not a valid PNG image!";
inline constexpr std::string_view kInvalidBmp = "Input file is not a valid BMP image!";
inline constexpr std::string_view kUnreadBmp = "Input file is a BMP of a kind that is not read!";
inline constexpr std::string_view kBmpWithJpeg =
    "Input file is a BMP with an embedded JPEG, which is not read!";
inline constexpr std::string_view kBmpWithPng =
    "Input file is a BMP with an embedded PNG, which is not read!";
inline constexpr std::string_view kInvalidPcx = "Input file is not a valid PCX image!";
inline constexpr std::string_view kUnreadPcx = "Input file is a PCX of a kind that is not read!";
inline constexpr std::string_view kInvalidLbm = "Input file is not a valid LBM image!";
inline constexpr std::string_view kUnreadLbm =
    "Input file is an IFF picture of a kind that is not read!";
inline constexpr std::string_view kLbmHam = "Input file is a HAM picture, which is not read!";
inline constexpr std::string_view kInvalidGif = "Input file is not a valid GIF image!";
inline constexpr std::string_view kUnreadGif =
    "Input file is a GIF of more frames than 65535 rows hold, which is not read!";

inline constexpr std::string_view kWarningPrefix = "morvidex: warning: ";
inline constexpr std::string_view kErrorPrefix = "morvidex: error: ";

// The message of a refused image; every kind is named, so a new one is a compiler warning.
inline std::string_view messageFor(ImageError error) {
    switch (error) {
        case ImageError::None:
            return {};
        case ImageError::Unsupported:
            return kUnsupported;
        case ImageError::Truncated:
            return kTruncated;
        case ImageError::OutOfMemory:
            return kNoMemory;
        case ImageError::InvalidPng:
            return kInvalidPng;
        case ImageError::InvalidBmp:
            return kInvalidBmp;
        case ImageError::UnreadBmp:
            return kUnreadBmp;
        case ImageError::BmpWithJpeg:
            return kBmpWithJpeg;
        case ImageError::BmpWithPng:
            return kBmpWithPng;
        case ImageError::InvalidPcx:
            return kInvalidPcx;
        case ImageError::UnreadPcx:
            return kUnreadPcx;
        case ImageError::InvalidLbm:
            return kInvalidLbm;
        case ImageError::UnreadLbm:
            return kUnreadLbm;
        case ImageError::LbmHam:
            return kLbmHam;
        case ImageError::InvalidGif:
            return kInvalidGif;
        case ImageError::UnreadGif:
            return kUnreadGif;
    }
    return kUnsupported;
}

// The text of a fixed failure; every kind is named, so a new one is a compiler warning.
inline std::string_view textOf(FixedText text) {
    switch (text) {
        case FixedText::None:
            return {};
        case FixedText::OpenFailed:
            return kOpenFailed;
        case FixedText::ReadFailed:
            return kReadFailed;
        case FixedText::NoMemory:
            return kNoMemory;
        case FixedText::CreateFailed:
            return kCreateFailed;
        case FixedText::WriteFailed:
            return kWriteFailed;
    }
    return kWriteFailed;
}

// The message a failure prints: its fixed text, or its words.
inline std::string_view messageOf(const Failure& failure) {
    return failure.text == FixedText::None ? std::string_view(failure.message)
                                           : textOf(failure.text);
}

// The failure of an output that could not be committed, or none when it was.
inline std::optional<Failure> failureOf(AtomicOutputFile::CommitError error) {
    switch (error) {
        case AtomicOutputFile::CommitError::None:
            return std::nullopt;
        case AtomicOutputFile::CommitError::Write:
            return fixedFailure(FixedText::WriteFailed);
        case AtomicOutputFile::CommitError::Create:
            return fixedFailure(FixedText::CreateFailed);
    }
    return fixedFailure(FixedText::CreateFailed);
}

}  // namespace morvidex
