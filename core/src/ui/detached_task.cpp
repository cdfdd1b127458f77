/*
 * Awaits a task inside a wrapper coroutine whose own task is dropped, so that an exception ends in
 * the log.
 */
#include "core/src/ui/detached_task.h"

#include <QtGlobal>
#include <exception>

namespace kit {

void runDetached(QCoro::Task<> task, const char* what)
{
    // Task and name are parameters, not captures: the coroutine frame keeps parameters, while the
    // lambda object is gone after this statement. The name is a bare pointer and must outlive the
    // task.
    [](QCoro::Task<> running, const char* name) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (const std::exception& failure) {
            qWarning("%s: %s", name, failure.what());
        } catch (...) {
            qWarning("%s failed", name);
        }
    }(std::move(task), what);
}

} // namespace kit
