/*
 * Sets both flags to true and notifies, even without a change.
 */
#include "core/src/storage_status.h"

namespace kit {

QCoro::Task<> StorageStatus::check()
{
    ownsDatabase_ = true;
    persistent_ = true;
    emit changed();
    co_return;
}

} // namespace kit
