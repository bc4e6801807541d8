// The program's entry: hands the arguments to the converter and exits with its status.
#include <string_view>
#include <vector>

#include "driver/allocator_settings.h"
#include "driver/converter.h"

int main(int argc, char** argv) {
    morvidex::settleAllocator();
    std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    morvidex::Converter converter;
    return converter.run(arguments);
}
