#pragma once
// Waiting on the server behind a small office dialog with a spinner and "Cancel": a
// reading job polled until it is done (its failure told in a dialog of its own), and one
// request that answers at once.

#include "app/reading/server_reading.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace kit {
class Api;
class Clock;
}

namespace drelk {

// The job's last answer when it is done; none when the user cancelled (Cancel, Escape)
// or after a failure was told under `title`.
QCoro::Task<std::optional<kit::Json>> readOnServer(QWidget* context, kit::Api& api, ReadingSteps steps, QString title,
                                                   kit::Clock* clock = nullptr, ReadingTimes times = {});

// The answer of a request under way, shown as `text` until it comes; none when the user
// cancelled. A failure is thrown to the caller, or, once cancelled, told under `title`.
QCoro::Task<std::optional<kit::Json>> awaitOnServer(QWidget* context, QCoro::Task<kit::Json> request, QString text,
                                                    QString failureTitle);

} // namespace drelk
