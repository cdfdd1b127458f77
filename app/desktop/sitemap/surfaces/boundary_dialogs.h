#pragma once
// Boundaries: a polygon measured on the site map kept with the project under a name, and
// a kept boundary renamed or deleted.

#include "app/log/geometry/site_boundary.h"

#include <QCoroTask>
#include <QPointF>
#include <QString>
#include <vector>

class QWidget;

namespace drelk {

class AppServices;

// "Area " and the number after the project's boundaries.
QString defaultBoundaryName(int boundaryCount);

// Asks for the name of the measured polygon (three or more points) and keeps it.
QCoro::Task<> saveBoundary(QWidget* context, int boundaryCount, std::vector<QPointF> points, QString projectUuid,
                           AppServices& services);

// A kept boundary: a new name is saved, "Delete" removes it at once.
QCoro::Task<> showBoundaryDialog(QWidget* context, SiteBoundary boundary, AppServices& services);

} // namespace drelk
