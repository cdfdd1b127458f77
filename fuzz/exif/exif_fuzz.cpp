// Feeds arbitrary bytes through the server's JPEG GPS reader: it must give a position
// or none, never read outside the bytes or crash.
#include "server/exif_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto position = server::readJpegGps(bytes))
        (void)position->empty();
    return 0;
}
