// The site plan commands of the site map: loading the plan when the page opens, adding
// or replacing it from files (with a world file or GeoTIFF tags, or placed by hand),
// placing it by two points, its opacity and removing it.

#include "app/data/repository.h"
#include "app/widgets/open_file.h"
#include "app/desktop/sitemap/place_plan_dialog.h"
#include "app/desktop/sitemap/site_map_page.h"
#include "app/services.h"
#include "app/sheet_pages/sheet_pages.h"
#include "app/sitemap/plan/georeference.h"
#include "app/sitemap/plan/plan_image.h"
#include "core/src/clock.h"
#include "core/src/db/core_tables.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QBuffer>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QtConcurrentRun>

namespace drelk {

namespace {

// Coroutines that change the page's plan through showPlan and keep it in three places: the picture
// as a blob in the repository, the plan record in the device store, and the server through
// SitePlanSync. Each command copies the services and the project's uuid before it waits, so its
// saving can finish after the page has closed. A QPointer to the page is tested after a wait
// before the page is touched again. The record is saved on the device before it is pushed, except
// that an opacity change is pushed by a timer of its own.
const QStringList planExtensions{QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                 QStringLiteral("pdf"), QStringLiteral("tif"),  QStringLiteral("tiff"),
                                 QStringLiteral("jgw"), QStringLiteral("jpgw"), QStringLiteral("pgw"),
                                 QStringLiteral("pngw"), QStringLiteral("tfw"), QStringLiteral("tifw"),
                                 QStringLiteral("wld")};

// What a chosen picture becomes: the stored bytes and size, the size of its source.
struct StoredPicture {
    // width and height measure the bytes that are kept, the source sizes the file as it was
    // chosen. A georeference counts in pixels of the source, so anchorsFrom needs both pairs to
    // carry positions over to the kept picture.
    QByteArray bytes;
    int width = 0;
    int height = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
};

// None means the file did not open; an empty file gives an empty array instead. It touches no page
// state, as addPlan runs it on a worker thread.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The first page of a picture or PDF; none when it gives no page or does not read.
std::optional<StoredPicture> firstPage(const QByteArray& bytes, const QString& name)
{
    std::vector<PageImage> pages;
    try {
        // A file that does not read is reported by an exception here; it is turned into none so
        // that the caller has one kind of failure to test.
        pages = sheetPagesFrom(bytes, name);
    } catch (const SheetPagesError&) {
        return std::nullopt;
    }
    if (pages.empty())
        return std::nullopt;
    // Both pairs of sizes start equal. For a PDF they stay so, as it has no pixel size of its own
    // to compare with.
    StoredPicture picture{.bytes = pages[0].bytes, .width = pages[0].width, .height = pages[0].height,
                          .sourceWidth = pages[0].width, .sourceHeight = pages[0].height};
    if (!(name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) || startsWithPdf(bytes))) {
        QBuffer buffer;
        buffer.setData(bytes);
        // QImageReader is asked only for the size, not for the picture. If a file 8000 pixels wide
        // gave a page 4000 wide, sourceWidth would become 8000 and width stay 4000. An invalid
        // size leaves the page's own size in place.
        const QSize source = QImageReader(&buffer).size();
        if (source.isValid()) {
            picture.sourceWidth = source.width();
            picture.sourceHeight = source.height();
        }
    }
    return picture;
}

} // namespace

// The sync engine is held by reference, so the third member may be called only while the services
// live. The fourth answers that: its QPointer turns null when the services are destroyed.
SitePlanServices SiteMapPage::planServices() const
{
    return {services_.repository(), services_.session().store(), [&sync = services_.sync()] { sync.scheduleSync(); },
            [guard = QPointer<AppServices>(&services_)] { return !guard.isNull(); }};
}

// Bytes that are not a readable picture give a null image, not an error.
QImage SiteMapPage::decode(const QByteArray& bytes) { return QImage::fromData(bytes); }

// The commands change the plan, its picture and the plan waiting to be pushed here, so that the
// three stay in step.
void SiteMapPage::showPlan(std::optional<SitePlan> plan, std::optional<QImage> image)
{
    plan_ = std::move(plan);
    // The test is on plan_, as the parameter has been moved from. Without a plan the picture is
    // dropped too, so no picture stays behind alone.
    planImage_ = plan_ ? std::move(image) : std::nullopt;
    // A waiting opacity push reads this when it fires. It therefore sends the newest plan, or none
    // after a removal, and not the plan it was started with.
    opacityPush_->plan = plan_;
    redraw();
}

QCoro::Task<> SiteMapPage::loadPlan()
{
    QPointer<SiteMapPage> self(this);
    const SitePlanServices services = planServices();
    const QString project = projectUuid_;
    // The services live as long as the page's window: each step goes on only while the
    // page is there.
    auto pulling = SitePlanSync::pull(services, project);
    // The pull comes first: the device's own plan is used only when the pull gives none, and is
    // then pushed so that the server gets it.
    std::optional<SitePlan> plan = co_await std::move(pulling);
    if (!self)
        co_return;
    if (!plan) {
        auto loading = SitePlan::load(services.deviceStore, project);
        plan = co_await std::move(loading);
        if (!self)
            co_return;
        if (plan) {
            auto pushing = SitePlanSync::push(services, project, plan);
            co_await std::move(pushing);
            if (!self)
                co_return;
        }
    }
    if (!plan)
        co_return;
    // The plan's uuid is also the key of its picture, as addPlan stores it. With no file, no bytes
    // or a picture that does not decode, the page stays as it was.
    auto fetching = services.repository.photoFile(plan->uuid);
    const std::optional<kit::PhotoFile> file = co_await std::move(fetching);
    if (!self || !file || file->bytes.isEmpty())
        co_return;
    QImage image = decode(file->bytes);
    if (!self || image.isNull())
        co_return;
    showPlan(std::move(plan), std::move(image));
}

QCoro::Task<> SiteMapPage::addPlan()
{
    QPointer<SiteMapPage> self(this);
    const QStringList files
        = chooseFilesToOpen(this, QStringLiteral("Plans and aerials, with a world file"), planExtensions);
    // The file dialog runs the event loop: the page may have gone behind it.
    if (files.isEmpty() || !self)
        co_return;
    // The first world file and the first other file count, in the order chosen, and the rest are
    // passed over: site.jpg, site.jgw and other.png give site.jpg with site.jgw.
    std::optional<QString> worldPath, picturePath;
    for (const QString& path : files) {
        const QString extension = QFileInfo(path).suffix();
        if (isWorldFile(extension)) {
            if (!worldPath)
                worldPath = path;
        } else if (!picturePath) {
            picturePath = path;
        }
    }
    if (!picturePath) {
        say(chooseImage);
        co_return;
    }
    const SitePlanServices services = planServices();
    const QString project = projectUuid_;
    // Noted before the first wait, since plan_ cannot be read later if the page has closed by
    // then.
    const std::optional<QString> oldUuid = plan_ ? std::optional(plan_->uuid) : std::nullopt;
    const QString name = QFileInfo(*picturePath).fileName();

    // Both files are read on a worker so the window stays responsive. The paths are captured by
    // value, as the worker must not reach into the page.
    QFuture<std::pair<std::optional<QByteArray>, std::optional<QByteArray>>> reading
        = QtConcurrent::run([picture = *picturePath, world = worldPath] {
              return std::pair(readFile(picture), world ? readFile(*world) : std::nullopt);
          });
    const auto [bytes, worldBytes] = co_await std::move(reading);
    if (!self)
        co_return;
    if (!bytes) {
        say(QStringLiteral("Could not read ") + name + QLatin1Char('.'));
        co_return;
    }
    std::optional<Georeference> georef;
    QString source;
    // worldBytes is empty both when no world file was chosen and when it did not open, so the path
    // tells the two apart. A world file that fails does not stop the command; the picture is still
    // taken.
    if (worldPath) {
        georef = worldBytes ? parseWorldFile(QString::fromUtf8(*worldBytes)) : std::nullopt;
        if (georef)
            source = QStringLiteral("world file");
        else
            say(QFileInfo(*worldPath).fileName() + QStringLiteral(" is not a world file; place the plan by two points."));
    }

    std::optional<StoredPicture> picture;
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension == QLatin1String("tif") || extension == QLatin1String("tiff")) {
        // A world file that parsed goes before the tags inside the TIFF, which are read only when
        // it gave nothing.
        if (!georef) {
            georef = geoTiffGeoref(*bytes);
            if (georef)
                source = QStringLiteral("GeoTIFF tags");
        }
        QFuture<std::optional<PlanPng>> decoding = QtConcurrent::run([data = *bytes] { return decodeToPng(data); });
        const std::optional<PlanPng> png = co_await std::move(decoding);
        if (!self)
            co_return;
        if (!png) {
            say(QStringLiteral("Could not read ") + name + QLatin1Char('.'));
            co_return;
        }
        picture = StoredPicture{.bytes = png->png, .width = png->width, .height = png->height,
                                .sourceWidth = png->originalWidth, .sourceHeight = png->originalHeight};
    } else {
        QFuture<std::optional<StoredPicture>> paging
            = QtConcurrent::run([data = *bytes, name] { return firstPage(data, name); });
        picture = co_await std::move(paging);
        if (!self || !picture)
            co_return;
    }

    // The new plan is kept, on this computer and on the server, before the old picture
    // goes, and whether or not the page is still open.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // saveBlob takes the height before the width, unlike the structures in this file.
    auto storing = services.repository.saveBlob(uuid, picture->bytes, picture->height, picture->width);
    co_await std::move(storing);
    QImage image = decode(picture->bytes);
    std::optional<std::vector<PlanAnchor>> anchors;
    if (georef)
        anchors = anchorsFrom(*georef, picture->sourceWidth, picture->sourceHeight,
                              QSize(picture->width, picture->height));
    // True only when a position was given but could not be turned into anchors; a picture that
    // came without one is not refused. It chooses the message further down.
    const bool refused = georef && !anchors;
    // The fresh uuid keeps the new picture apart from the old one, which stays whole until the new
    // plan is stored. The opacity starts at 0.6, one of the three the menu offers.
    const SitePlan plan{.uuid = uuid, .name = name, .width = picture->width, .height = picture->height,
                        .anchors = anchors.value_or(std::vector<PlanAnchor>{}), .opacity = 0.6};
    auto saving = SitePlan::save(services.deviceStore, project, plan);
    co_await std::move(saving);
    auto pushing = SitePlanSync::push(services, project, plan);
    co_await std::move(pushing);
    // The page may show another plan by now, for instance one that loadPlan brought in during the
    // waits, so that one is replaced as well as the one noted at the start.
    const std::optional<QString> shownUuid = self ? (plan_ ? std::optional(plan_->uuid) : std::nullopt) : oldUuid;
    QStringList old;
    // With A noted, B shown and C new, both A and B are deleted. When A is noted and shown it is
    // listed once, and the new uuid is left out so that the picture just stored is not deleted.
    for (const std::optional<QString>& before : {oldUuid, shownUuid})
        if (before && *before != uuid && !old.contains(*before))
            old << *before;
    for (const QString& before : old) {
        auto deleting = services.repository.deleteBlob(before);
        co_await std::move(deleting);
    }
    if (!self)
        co_return;
    showPlan(plan, std::move(image));
    if (plan.placed()) {
        fit();
        say(name + QStringLiteral(" placed from its ") + source + QLatin1Char('.'));
        co_return;
    }
    if (refused)
        say(name + QStringLiteral(" is not placed from its ") + source
            + QStringLiteral(": it is turned unevenly or scaled differently across and down. Place it by two points."));
    auto placing = placePlan();
    co_await std::move(placing);
}

QCoro::Task<> SiteMapPage::placePlan()
{
    if (!plan_ || !planImage_)
        co_return;
    QPointer<SiteMapPage> self(this);
    auto asking = showPlacePlanDialog(this, holes_, *planImage_, *plan_);
    const std::optional<std::vector<PlanAnchor>> anchors = co_await std::move(asking);
    // plan_ is tested again because it may have been removed while the dialog was open. The
    // anchors then go onto the plan as it is now, which keeps an opacity changed meanwhile.
    if (!self || !anchors || !plan_)
        co_return;
    const SitePlan plan = plan_->copyWith(*anchors);
    showPlan(plan, planImage_);
    const SitePlanServices services = planServices();
    const QString project = projectUuid_;
    auto saving = SitePlan::save(services.deviceStore, project, plan);
    co_await std::move(saving);
    auto pushing = SitePlanSync::push(services, project, plan);
    co_await std::move(pushing);
    if (self)
        fit();
}

QCoro::Task<> SiteMapPage::setPlanOpacity(double opacity)
{
    if (!plan_)
        co_return;
    const SitePlan plan = plan_->copyWith(std::nullopt, opacity);
    showPlan(plan, planImage_);
    const SitePlanServices services = planServices();
    const QString project = projectUuid_;
    std::shared_ptr<PlanPush> push = opacityPush_;
    // Numbers this change, so that the clean-up of an earlier timer can tell that a later one has
    // taken its place.
    const int generation = ++push->generation;
    // The new timer takes the place of the one before: changes at 0 and 500 ms lead to one push,
    // at 1300 ms. The callback holds the push and the push holds the timer, which keeps both alive
    // without the page.
    push->timer = clock_.after(std::chrono::milliseconds(800), [push, services, project, generation] {
        kit::runDetached(SitePlanSync::push(services, project, push->plan), "site plan opacity");
        // The fired timer goes after its call, and with it the push once the page is gone.
        QTimer::singleShot(0, [push, generation] {
            // If the opacity changed again before this ran, say from generation 4 to 5, the timer
            // held is the newer one, and dropping it would lose its push.
            if (push->generation == generation)
                push->timer.reset();
        });
    });
    // The device's copy does not wait for the timer, so the new opacity is kept there even if the
    // push never runs.
    auto saving = SitePlan::save(services.deviceStore, project, plan);
    co_await std::move(saving);
}

QCoro::Task<> SiteMapPage::removePlan()
{
    if (!plan_)
        co_return;
    // Copied first, as showPlan empties plan_ on the next line.
    const QString uuid = plan_->uuid;
    // This also empties the plan that a waiting opacity push would send, so that push cannot bring
    // the removed plan back.
    showPlan(std::nullopt, std::nullopt);
    const SitePlanServices services = planServices();
    const QString project = projectUuid_;
    auto deleting = services.repository.deleteBlob(uuid);
    co_await std::move(deleting);
    auto saving = SitePlan::save(services.deviceStore, project, std::nullopt);
    co_await std::move(saving);
    auto pushing = SitePlanSync::push(services, project, std::nullopt);
    co_await std::move(pushing);
}

} // namespace drelk
