// Text made of pieces, as one string: joined({label, "_", std::to_string(k)}). One allocation,
// and none of the temporaries that chains of operator+ build.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace morvidex {

inline std::string joined(std::initializer_list<std::string_view> pieces) {
    size_t size = 0;
    for (std::string_view piece : pieces) {
        size += piece.size();
    }
    std::string text;
    text.reserve(size);
    for (std::string_view piece : pieces) {
        text.append(piece);
    }
    return text;
}

}  // namespace morvidex
