/*
 * Reads a DXF drawing into an overlay of the project and tells the user how it went. importDxf
 * picks the file, parses it on a worker through readFile, stores the overlay, asks for a sync and
 * then shows the text of dxfReport. That text includes a warning when farFromHoles finds the
 * drawing away from the rectangle of the holes, which a caller can get from holesBounds. The
 * warning comes after the overlay is stored and does not undo it.
 */
#include "app/desktop/sitemap/dxf_import.h"

#include "app/data/repository.h"
#include "app/desktop/commands/command_targets.h"
#include "app/widgets/open_file.h"
#include "app/log/geometry/dxf_reader.h"
#include "app/services.h"
#include "core/src/sync/sync_engine.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <QtConcurrentRun>
#include <cmath>
#include <nlohmann/json.hpp>
#include <variant>

namespace drelk {

namespace {

using DxfReading = std::variant<DxfResult, QString>;

// Runs on the worker and lets no standard exception out: a failed open or parse comes back as the
// text to show.
DxfReading readFile(const QString& path, const QString& name, const QString& uuid)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    try {
        return readDxf(file, name, uuid);
    } catch (const DxfException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

std::optional<QRectF> holesBounds(const std::vector<QPointF>& positions)
{
    if (positions.empty())
        return std::nullopt;
    // Seeded from the first position rather than from zero, which would stretch the rectangle to
    // the grid's origin. A single hole gives a rectangle of no width and no height.
    double left = positions.front().x(), right = left, bottom = positions.front().y(), top = bottom;
    for (const QPointF at : positions) {
        left = std::min(left, at.x());
        right = std::max(right, at.x());
        bottom = std::min(bottom, at.y());
        top = std::max(top, at.y());
    }
    // Northings grow upwards but QRectF counts downwards, so the lowest northing becomes top() and
    // the height stays positive.
    return QRectF(QPointF(left, bottom), QPointF(right, top));
}

bool farFromHoles(const SiteOverlay& overlay, const std::optional<QRectF>& holes)
{
    const std::optional<QRectF> bounds = overlay.bounds();
    // With either side unknown there is nothing to compare, so no warning is given.
    if (!bounds || !holes)
        return false;
    const QRectF drawing = bounds->normalized();
    const QRectF placed = holes->normalized();
    // A drawing from 100 to 300 east and 0 to 50 north grows by 200, to -100 to 500 east and -200
    // to 250 north. A hole at 499 east, 10 north is then near; one at 500 east is far.
    const double grow = std::max(drawing.width(), drawing.height());
    const double left = drawing.left() - grow, right = drawing.right() + grow;
    const double low = drawing.top() - grow, high = drawing.bottom() + grow;
    // Compared by hand because QRectF::intersects is false for a rectangle without area, which is
    // what a single hole or a straight row of holes gives.
    const bool overlaps
        = left < placed.right() && placed.left() < right && low < placed.bottom() && placed.top() < high;
    return !overlaps;
}

QString dxfReport(const QString& fileName, const SiteOverlay& overlay, int skipped, const std::optional<QRectF>& holes)
{
    QStringList parts{QString::number(overlay.layers.size()) + QStringLiteral(" layers, ")
                      + QString::number(overlay.lines.size()) + QStringLiteral(" lines")};
    if (skipped > 0)
        parts << QString::number(skipped) + QStringLiteral(" blocks, hatches and other objects left out");
    // The tolerance is in metres and is said in whole millimetres: 0.025 becomes "simplified to 25
    // mm to fit".
    if (overlay.simplified > 0)
        parts << QStringLiteral("simplified to ") + QString::number(std::llround(overlay.simplified * 1000))
                     + QStringLiteral(" mm to fit");
    if (farFromHoles(overlay, holes))
        parts << QStringLiteral("it lies far from the holes: is it on the project grid, in metres?");
    return fileName + QStringLiteral(": ") + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QCoro::Task<> importDxf(QWidget* context, std::optional<QRectF> holes, QString projectUuid, AppServices& services)
{
    QPointer<QWidget> guard(context);
    const std::optional<QString> path
        = chooseFileToOpen(context, QStringLiteral("CAD drawing (DXF)"), {QStringLiteral("dxf")});
    if (!path)
        co_return;
    const QString name = QFileInfo(*path).fileName();
    // The identifier is made before the reading starts, so the reader can put it into the overlay
    // it builds.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFuture<DxfReading> reading
        = QtConcurrent::run([path = *path, name, uuid] { return readFile(path, name, uuid); });
    // Kept in the coroutine's frame, because the overlay inside it is still needed for the report
    // after the write.
    const DxfReading read = co_await std::move(reading);
    if (const QString* problem = std::get_if<QString>(&read)) {
        if (guard)
            showCommandMessage(guard, QStringLiteral("Could not read ") + name + QStringLiteral(": ") + *problem);
        co_return;
    }
    const DxfResult& result = std::get<DxfResult>(read);
    try {
        auto creating = services.repository().createSection(projectUuid, result.overlay.toDocument(), name,
                                                            QStringLiteral("overlay"));
        co_await std::move(creating);
    } catch (const std::exception& e) {
        if (guard)
            showCommandMessage(guard, QStringLiteral("Could not save ") + name + QStringLiteral(": ")
                                          + QString::fromUtf8(e.what()));
        co_return;
    }
    services.sync().scheduleSync();
    // Said last, so the report appears only for an overlay that was stored.
    if (guard)
        showCommandMessage(guard, dxfReport(name, result.overlay, result.skipped, holes));
}

} // namespace drelk
