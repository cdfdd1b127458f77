#pragma once
// A 3D view (the fence or the site) saved as a file: the painter's frame at twice the
// canvas size as a PNG, or that picture on an A3 drawing sheet ("FENCE DIAGRAM", "3D SITE
// VIEW"). The picture is painted afresh on a worker (without the hover highlight), not
// copied from the screen.

#include "app/data/rows_on_device.h"
#include "app/log/scene3d/fence_painter.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace drelk {

class Reference;

// The project's number once the server knows the project, its name before; "project"
// without one. Then a blank and `what`, all reduced to a safe file name (project names
// arrive by sync).
QString viewFileBase(const std::optional<ProjectOnDevice>& project, const QString& what);
// The view file base of "fence " and the fence's name.
QString fenceFileBase(const std::optional<ProjectOnDevice>& project, const QString& fenceName);

// "<fence> · N section(s) · <visible units' legend names, joined by ", ">".
QString fenceShowsText(const QString& fenceName, int chosen, const QStringList& units, const QStringList& hidden,
                       const Reference* reference);

// "Vertical exaggeration N:1", N rounded.
QString fenceGridText(double exaggeration);

// The frame of `painter` at twice `size`, encoded as PNG, made on a worker. The painter's
// highlight is dropped; its textures must be its own (the worker fills their cache).
QCoro::Task<QByteArray> fencePng(FencePainter painter, QSizeF size);

// The texts of the A3 sheet: its title, the grid line and what it shows.
struct ViewSheetText {
    QString title;
    QString grid;
    QString shows;
};

// Paints the view (`fencePng`) and saves it as "png", or as "pdf" on the A3 sheet "Not to
// scale (perspective)", through the save dialog as `base` with the format's suffix. A
// sheet that cannot be made says why in the page's message bar; once the page has gone
// nothing more happens.
QCoro::Task<> saveView(QPointer<QWidget> page, FencePainter painter, QSizeF size, QString format, QString base,
                       std::optional<ProjectOnDevice> project, ViewSheetText sheet);

} // namespace drelk
