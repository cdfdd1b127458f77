#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace drelk::test {

// Runs the computer's local time in another zone (a TZ text such as "Australia/Sydney"
// or "<+12>-12") for the life of the object, then restores the zone before it.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<std::string> old_;
};

} // namespace drelk::test
