#pragma once
// The one-page A3 drawing sheet of the drawing views: the picture of a drawing, framed
// and centred above a title block of project, client, project number, drawing, what it
// shows, grid, printed scale and date.

#include "app/data/rows_on_device.h"
#include "core/src/clock.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace drelk {

// How the sheet's scale is given: a finished `scale` text, printed as it stands, or the
// ground distance in metres across the picture's full width, from which it is worked out.
struct DrawingSheetScale {
    std::optional<double> groundWidth{};
    std::optional<QString> scale{};
};

// The width over the height of the sheet's picture frame: a picture of this shape fills it.
double drawingSheetAspect();
// How wide a picture of that aspect is drawn on the sheet, in millimetres.
double drawingSheetPictureWidthMm(double aspect);

// groundWidth × 1000 / paperWidthMm, rounded to the nearest whole number, halves away
// from zero.
long long printedScale(double groundWidth, double paperWidthMm);

// The sheet's PDF bytes, made on a worker. `aspect` is the picture's width over its
// height. Fails with std::invalid_argument for an aspect that is not positive or a scale
// given neither way, and with std::runtime_error for a picture that does not decode.
QCoro::Task<QByteArray> drawingSheetPdf(QByteArray png, QString title, QString grid,
                                        std::optional<ProjectOnDevice> project, QString shows, double aspect,
                                        DrawingSheetScale scale, const kit::Clock& clock = kit::Clock::system());

} // namespace drelk
