#pragma once
// A position service that answers what the test sets: a permission, the answer to a
// request, and a fix or a failure.

#include "app/field/position_service.h"

#include <stdexcept>

namespace drelk_testing {

class FakePositions final : public drelk::PositionService {
public:
    drelk::LocationPermission status = drelk::LocationPermission::granted;
    std::optional<drelk::LocationPermission> answer;
    int requests = 0;
    std::optional<drelk::PositionFix> fix;
    std::string failure = "No fix.";

    QCoro::Task<drelk::LocationPermission> permission() override { co_return status; }
    QCoro::Task<drelk::LocationPermission> requestPermission() override
    {
        ++requests;
        co_return answer.value_or(status);
    }
    QCoro::Task<drelk::PositionFix> currentPosition(std::chrono::milliseconds) override
    {
        if (!fix)
            throw std::runtime_error(failure);
        co_return *fix;
    }
};

} // namespace drelk_testing
