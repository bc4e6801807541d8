// Names every supported assembler (NASM, YASM, FASM, MASM, TASM) accepts as a label.
#pragma once

#include <span>
#include <string_view>

namespace morvidex {

struct ReservedWord {
    std::string_view word;  // lowercase; the assemblers ignore case here
};

// The words no label may be: the 8086-to-Pentium instructions (x87 included), the registers,
// and the data and layout directives and operators the four assemblers share or reserve.
std::span<const ReservedWord> reservedWords();

// Letters, digits and '_', not starting with a digit, not empty, and not a reserved word in
// any case.
bool isAssemblerName(std::string_view name);

}  // namespace morvidex
