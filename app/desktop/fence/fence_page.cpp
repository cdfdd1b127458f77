/*
 * Shows one fence by joining a toolbar, a canvas and a side panel to a `FencePageState`, which
 * holds the camera, the settings and the scene. Gestures and toolbar buttons work out a new camera
 * and pass it to `state_->change`; the canvas receives it when the state signals `cameraChanged`,
 * while `changed` rebuilds the whole page. The hover highlight is kept by the page itself and goes
 * to the canvas directly. An export works on copies taken at the moment it starts.
 */
#include "app/desktop/fence/fence_page.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/fence/fence_canvas.h"
#include "app/desktop/fence/fence_export.h"
#include "app/desktop/fence/fence_panel.h"
#include "app/desktop/fence/fence_view_parts.h"
#include "app/desktop/grid/elided_label.h"
#include "app/services.h"
#include "core/src/office/office_theme.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace drelk {

FencePage::FencePage(AppServices& services, DocumentsController& documents, QString projectUuid, QString fenceUuid,
                     kit::Clock& clock, QWidget* parent)
    : QWidget(parent)
    , documents_(documents)
{
    setObjectName(QStringLiteral("fencePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("fenceBody"));
    body_->setAttribute(Qt::WA_StyledBackground);
    // Hidden until `rebuild` finds a fence, so that no empty toolbar and canvas show before then.
    body_->hide();
    outer->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // These callbacks use `state_`, which is made further down, so none may run before the
    // constructor has got there.
    toolbar_ = fenceToolbar(
        QStringLiteral("fence"),
        {.preset = [this](const FencePreset& preset) { state_->change({.camera = state_->fitted(preset.pitch, preset.yaw)}); },
         .fit =
             [this] {
                 // Fitting keeps the direction of view and leaves the rest of the camera to
                 // `fitted`. Before there is a camera, the default one supplies the angles.
                 const FenceCamera camera = state_->camera().value_or(FenceCamera{});
                 state_->change({.camera = state_->fitted(camera.pitch, camera.yaw)});
             },
         .exportAs = [this](const QString& format) { kit::runDetached(exportView(format), "Exporting the fence"); }});
    column->addWidget(toolbar_.bar);

    notice_ = new kit::MessageBox(std::nullopt, true);
    column->addWidget(notice_);

    auto* main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    canvas_ = new FenceCanvas;
    main->addWidget(canvas_, 1);
    column->addLayout(main, 1);

    std::tie(status_, statusLabel_) = fenceStatusLine(QStringLiteral("fence"));
    column->addWidget(status_);

    // Made before the panel, which is built on it, and before the connections to its signals.
    state_ = std::make_unique<FencePageState>(
        services.repository(), services.reference(), clock, [&sync = services.sync()] { sync.scheduleSync(); },
        std::move(projectUuid), std::move(fenceUuid));
    panel_ = new FencePanel(*state_);
    main->addWidget(panel_);

    // Each step adds to the camera as it stands now: 100 pixels to the right add 0.8 to the yaw,
    // 100 pixels down add 0.6 to the pitch.
    connect(canvas_, &FenceCanvas::turned, this, [this](QPointF d) {
        const FenceCamera camera = state_->camera().value_or(FenceCamera{});
        state_->change({.camera = camera.copyWith({.yaw = camera.yaw + d.x() * 0.008,
                                                   .pitch = camera.pitch + d.y() * 0.006})});
    });
    connect(canvas_, &FenceCanvas::moved, this, [this](QPointF d) {
        state_->change({.camera = state_->camera().value_or(FenceCamera{}).pan(d, canvas_->canvasSize().height())});
    });
    // The exponential makes steps multiply, so the distance stays positive and equal steps back
    // and forth cancel out. A step of 20 towards the user multiplies the distance by about 1.07,
    // one of -20 by about 0.94.
    connect(canvas_, &FenceCanvas::zoomed, this, [this](double dy) {
        const FenceCamera camera = state_->camera().value_or(FenceCamera{});
        state_->change({.camera = camera.copyWith({.distance = camera.distance * std::exp(dy / 300)})});
    });
    // Kept here as well as in the canvas, because `rebuild` replaces the canvas's whole painter
    // and `painterOf` has to put the highlight back.
    connect(canvas_, &FenceCanvas::hovered, this, [this](std::optional<QString> id) {
        highlight_ = id;
        canvas_->setHighlight(std::move(id));
    });
    connect(canvas_, &FenceCanvas::clicked, this, &FencePage::open);
    connect(state_.get(), &FencePageState::changed, this, &FencePage::rebuild);
    // Takes only the camera across, so a drag does not copy the scene and refresh the panel at
    // every step.
    connect(state_.get(), &FencePageState::cameraChanged, this, [this] {
        if (state_->camera())
            canvas_->setCamera(*state_->camera());
    });
    restyle();
    rebuild();
}

// The state goes first: its last save reads nothing of the widgets.
FencePage::~FencePage()
{
    // Disconnected first, because the slots read `state_`, which is already null while `reset`
    // destroys the object; a signal sent during that last save must not reach them.
    disconnect(state_.get(), nullptr, this, nullptr);
    state_.reset();
}

QString FencePage::statusText() const { return statusLabel_->text(); }

// Gathers a complete painter from the state, the theme and the page's highlight. The textures are
// shared with the state, not copied, which is why `exportView` replaces them.
FencePainter FencePage::painterOf() const
{
    const FenceSettings& settings = state_->settings();
    return {.scene = state_->scene(),
            .camera = state_->camera().value_or(FenceCamera{}),
            .colours = {kit::themeSurface(this), kit::themeInk(this), kit::themeMuted(this), kit::themeAccent(this)},
            .textures = state_->textures(),
            .exaggeration = settings.exaggeration,
            .faded = QSet<QString>(settings.faded.begin(), settings.faded.end()),
            .highlight = highlight_};
}

// Runs at the end of the constructor and at every `changed`. Without a fence the body is hidden
// and its widgets keep their old contents; once there is one, all of them are filled before the
// body shows.
void FencePage::rebuild()
{
    const std::optional<SectionOnDevice>& fence = state_->fence();
    if (!fence) {
        body_->hide();
        return;
    }
    toolbar_.title->setText(QStringLiteral("Fence \u00b7 ") + fence->name());
    notice_->setText(state_->notice(), true);
    canvas_->setPainter(painterOf());
    panel_->refresh();
    statusLabel_->setText(state_->status());
    statusLabel_->setToolTip(state_->status());
    body_->show();
}

void FencePage::restyle()
{
    body_->setStyleSheet(fenceBodyStyle(this, QStringLiteral("fence")));
    toolbar_.title->setFont(kit::themeFont(this, 15, 600));
    statusLabel_->setFont(kit::themeFont(this, 11.5));
    statusLabel_->setColour(kit::themeMuted(this));
    toolbar_.exportButton->setFont(kit::themeFont(this, 13));
}

void FencePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The painter holds colours read from the theme when it was made, so after these events it has
    // to be made anew.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange) {
        // The style sheet is set on `body_`, not on the page, so the style change it causes does
        // not come back to this handler.
        restyle();
        // The state is made late in the constructor and released in the destructor, so it can be
        // missing here.
        if (state_ && state_->fence()) {
            canvas_->setPainter(painterOf());
            panel_->refresh();
        }
    }
}

// The meaning of `hit.id` depends on the kind: for a stick it is the hole's uuid, otherwise it
// goes out as the record type of a section document, which needs the project's uuid too.
void FencePage::open(const SceneHit& hit)
{
    if (hit.kind == QLatin1String("stick"))
        documents_.show(DesktopDocument{.kind = DocumentKind::details, .locationUuid = hit.id}, true);
    else
        documents_.show(DesktopDocument{.kind = DocumentKind::section, .recordType = hit.id,
                                        .projectUuid = state_->projectUuid()},
                        true);
}

// Copies all it needs before the first wait, so the picture, the file name and the sheet's texts
// describe the same moment even if the fence changes while the worker paints.
QCoro::Task<> FencePage::exportView(QString format)
{
    if (!state_->fence() || !state_->camera())
        co_return;
    // The scene and camera of this moment, painted on a worker with textures of its own.
    FencePainter painter = painterOf();
    // The painter from `painterOf` shares its texture cache with the screen; the worker fills the
    // cache it is given, so it gets a new one.
    painter.textures = std::make_shared<PatternTextures>(state_->reference());
    const QSizeF size = canvas_->canvasSize();
    const std::optional<ProjectOnDevice> project = state_->project();
    const QString name = state_->fence()->name();
    const FenceSettings settings = state_->settings();
    const int chosen = static_cast<int>(state_->chosen().size());
    const QStringList units = state_->scene().units;
    const std::shared_ptr<const Reference> reference = state_->reference();
    // The page goes in as a `QPointer`, so closing it during the export ends the work quietly.
    auto saving = saveView(this, std::move(painter), size, std::move(format), fenceFileBase(project, name), project,
                           {.title = QStringLiteral("FENCE DIAGRAM"),
                            .grid = fenceGridText(settings.exaggeration),
                            .shows = fenceShowsText(name, chosen, units, settings.hidden, reference.get())});
    co_await std::move(saving);
}

} // namespace drelk
