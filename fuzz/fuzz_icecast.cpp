// An Icecast status document, whatever its bytes, gives a summary or an
// OtherFailure, whether the first source or a named mount is followed.
#include "readers/failures.h"
#include "readers/icecast.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const char* mount : {"", "/live.mp3"}) {
        try {
            icecast_reading(body, "radio.example", "8000", mount);
        } catch (const OtherFailure&) {
        }
    }
    return 0;
}
