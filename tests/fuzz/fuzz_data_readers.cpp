/*
 * Passes each libFuzzer input to the data-reader target and always returns 0.
 */
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::dataReadersOneInput(data, size);
    return 0;
}
