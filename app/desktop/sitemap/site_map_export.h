#pragma once
// The site map saved through the save dialog: the picture as PNG, or the A3 drawing sheet
// with the picture as PDF.

#include "app/data/rows_on_device.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace drelk {

// "<baseName>.png" offered; the save dialog's outcome.
QCoro::Task<bool> exportSiteMapPng(QWidget* context, QByteArray png, QString baseName);

// The sheet is made first; nothing is offered when `context` has gone by then.
QCoro::Task<> exportSiteMapPdf(QWidget* context, QByteArray png, std::optional<QString> gridName, QString baseName,
                               std::optional<ProjectOnDevice> project, QString subject, double aspect,
                               double groundWidth);

} // namespace drelk
