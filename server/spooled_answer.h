#pragma once
// An answer body written piece by piece to an unnamed file beside the database, then sent
// from it as the client reads: a large answer (a whole workspace's pull) costs the server
// a small buffer while it is built and while a slow or stalled client reads it, instead of
// the whole text held in memory until the client has read it. The file has no name: it
// goes when the answer is sent or dropped, also when the process ends.
#include "server/http.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace server {

class SpooledAnswer {
public:
    // Throws std::system_error when no file can be made in `folder`.
    explicit SpooledAnswer(const std::filesystem::path& folder);
    ~SpooledAnswer();
    SpooledAnswer(const SpooledAnswer&) = delete;
    SpooledAnswer& operator=(const SpooledAnswer&) = delete;

    // Adds text to the body; throws std::system_error when the disk takes no more.
    void add(std::string_view text);
    // The body as the answer's source; nothing may be added after.
    std::shared_ptr<const BodySource> finish();

private:
    void flush();

    int file_ = -1;
    std::uint64_t size_ = 0;
    std::string buffer_;
};

} // namespace server
