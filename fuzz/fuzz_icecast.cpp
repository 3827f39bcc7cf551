// An Icecast status document, whatever its bytes, gives a summary or an OtherFailure.
#include "readers/failures.h"
#include "readers/icecast.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        icecast_reading(body, "radio.example", "8000");
    } catch (const OtherFailure&) {
    }
    return 0;
}
