/*
 * Collects an answer's text in memory, spills it to an unnamed file in blocks, and hands that file
 * over as a readable source. Text goes in through add(), and finish() writes the rest and passes
 * the open descriptor to a SpooledFile, which closes it when destroyed.
 */
#include "server/spooled_answer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace server {
namespace {

constexpr std::size_t bufferSize = 256 * 1024;

// The written file, read where the answer asks.
class SpooledFile final : public BodySource {
public:
    SpooledFile(int file, std::uint64_t size)
        : file_(file)
        , size_(size)
    {
    }
    ~SpooledFile() override { ::close(file_); }
    std::uint64_t size() const override { return size_; }
    // Returns exactly `length` bytes or throws. pread takes its own offset and leaves the file
    // position alone, so reads do not disturb one another.
    std::string read(std::uint64_t offset, std::size_t length) const override
    {
        std::string bytes(length, '\0');
        std::size_t got = 0;
        while (got < length) {
            const ssize_t count = ::pread(file_, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                throw std::system_error(errno, std::generic_category(), "reading a spooled answer");
            got += static_cast<std::size_t>(count);
        }
        return bytes;
    }

private:
    const int file_;
    const std::uint64_t size_;
};

} // namespace

SpooledAnswer::SpooledAnswer(const std::filesystem::path& folder)
    : file_(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600))
{
    if (file_ < 0)
        throw std::system_error(errno, std::generic_category(), "making a spooled answer");
    buffer_.reserve(bufferSize);
}

SpooledAnswer::~SpooledAnswer()
{
    if (file_ >= 0)
        ::close(file_);
}

void SpooledAnswer::add(std::string_view text)
{
    // The buffer can pass the limit by the last piece: with pieces of 100 KiB the third makes 300
    // KiB, and all of it is written.
    buffer_.append(text);
    if (buffer_.size() >= bufferSize)
        flush();
}

void SpooledAnswer::flush()
{
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t count = ::write(file_, buffer_.data() + done, buffer_.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw std::system_error(errno, std::generic_category(), "writing a spooled answer");
        // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(count);
    }
    size_ += buffer_.size();
    buffer_.clear();
}

std::shared_ptr<const BodySource> SpooledAnswer::finish()
{
    flush();
    auto source = std::make_shared<SpooledFile>(file_, size_);
    // Ownership has moved to the source; without this the destructor would close its file.
    file_ = -1;
    return source;
}

} // namespace server
