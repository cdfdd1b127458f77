#pragma once
// Runs a started task to its end with nobody waiting for it; a failure is logged.

#include <QCoroTask>

namespace kit {

void runDetached(QCoro::Task<> task, const char* what);

} // namespace kit
