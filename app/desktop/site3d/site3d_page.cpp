/*
 * Shows a project's holes as a 3D scene with a toolbar, a side panel and a status line. The state
 * object holds project, model and camera: the widgets ask it for changes, its `changed` signal
 * calls `rebuild`, and `rebuild` carries the state back into the widgets. Flights go from `flyTo`
 * or `flyToHole` through `fly` to an animation that feeds camera steps into the same loop. Most
 * handlers read `state_` without a test, so it must exist before the first event, and the
 * animation must stop before it goes.
 */
#include "app/desktop/site3d/site3d_page.h"

#include "app/desktop/site3d/assign_units_dialog.h"
#include "app/desktop/site3d/site3d_panel.h"
#include "app/desktop/sitemap/surfaces/surface_dialogs.h"
#include "app/desktop/sitemap/surfaces/volumes_dialog.h"
#include "core/src/json_values.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/fence/fence_canvas.h"
#include "app/desktop/fence/fence_export.h"
#include "app/desktop/fence/fence_view_parts.h"
#include "app/desktop/grid/elided_label.h"
#include "app/desktop/message_bar_host.h"
#include "app/services.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace drelk {

// The handlers capture `this` and read `state_` when they run, so they may be set up before it is
// made; the panel and the `changed` connection need the object itself and come after it. The
// closing `rebuild` shows the state as it stands, without waiting for a signal.
Site3dPage::Site3dPage(AppServices& services, kit::DeviceStore& store, DocumentsController& documents,
                       QString projectUuid, kit::Clock& clock, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , documents_(documents)
{
    setObjectName(QStringLiteral("site3dPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget;
    outer->addWidget(pages_);

    progress_ = new QWidget;
    auto* centre = new QVBoxLayout(progress_);
    centre->addStretch();
    centre->addWidget(new kit::ActivitySpinner(22), 0, Qt::AlignCenter);
    centre->addStretch();
    pages_->addWidget(progress_);

    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("site3dBody"));
    body_->setAttribute(Qt::WA_StyledBackground);
    pages_->addWidget(body_);
    // `rebuild` shows this page by its position, 2, so the three pages must be added in this
    // order.
    pages_->addWidget(new QWidget); // no project: nothing
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    flyField_ = new QLineEdit;
    flyField_->setObjectName(QStringLiteral("site3dFlyTo"));
    flyField_->setPlaceholderText(QStringLiteral("Fly to hole\u2026"));
    flyField_->setFixedWidth(150);
    flyField_->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QLineEdit::LeadingPosition);
    connect(flyField_, &QLineEdit::returnPressed, this, [this] { flyTo(flyField_->text()); });
    toolbar_ = fenceToolbar(
        QStringLiteral("site3d"),
        {.preset =
             [this](const FencePreset& preset) {
                 if (state_->model().scene())
                     state_->change(std::nullopt, state_->model().framed(preset.pitch, preset.yaw));
             },
         .fit =
             [this] {
                 if (!state_->model().scene())
                     return;
                 // Fit hands the present angles to `framed`, so the direction of view is kept; a
                 // default camera stands in when none is set.
                 const FenceCamera camera = state_->model().camera().value_or(FenceCamera{});
                 state_->change(std::nullopt, state_->model().framed(camera.pitch, camera.yaw));
             },
         .exportAs = [this](const QString& format) { kit::runDetached(exportView(format), "Exporting the 3D view"); }},
        {flyField_});
    column->addWidget(toolbar_.bar);

    auto* main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    area_ = new QStackedWidget;
    canvas_ = new FenceCanvas;
    area_->addWidget(canvas_);
    empty_ = new QLabel(Site3dViewModel::tooFewHoles);
    empty_->setObjectName(QStringLiteral("site3dEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    area_->addWidget(empty_);
    main->addWidget(area_, 1);
    column->addLayout(main, 1);

    std::tie(status_, statusLabel_) = fenceStatusLine(QStringLiteral("site3d"));
    column->addWidget(status_);

    flight_ = new QVariantAnimation(this);
    flight_->setDuration(flightTime);
    flight_->setStartValue(0.0);
    flight_->setEndValue(1.0);
    flight_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(flight_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Values that come outside a run are dropped, so a stopped flight cannot pull the camera
        // back; the end value passes in either case, so that the flight arrives exactly.
        if (flight_->state() != QAbstractAnimation::Running && value.toDouble() < 1)
            return;
        const double t = value.toDouble();
        // Distance and target move from start to end, and the rest of the camera stays as at the
        // start. From distance 1000 to 200, t = 0.5 gives 1000 + (200 - 1000) * 0.5 = 600. Flight,
        // drag and wheel pass true as the last argument; preset and fit leave it out.
        state_->change(std::nullopt,
                       flightStart_.copyWith({.distance = flightStart_.distance
                                                          + (flightEnd_.distance - flightStart_.distance) * t,
                                              .target = Vec3::lerp(flightStart_.target, flightEnd_.target, t)}),
                       true);
    });

    state_ = std::make_unique<Site3dPageState>(services.repository(), services.reference(), store, clock,
                                               std::move(projectUuid));
    state_->onFlyTo = [this](const QString& uuid) { flyToHole(uuid); };
    panel_ = new Site3dPanel(
        *state_, {.flyTo = [this](const QString& uuid) { flyToHole(uuid); },
                  .assignUnits =
                      [this] {
                          // The dialog's coroutine takes the project by value, so it keeps its own
                          // copy when the state moves on.
                          if (state_->project())
                              kit::runDetached(
                                  showAssignUnitsDialog(this, services_, *state_->project(), kit::Clock::system()),
                                  "Assigning units");
                      },
                  .importSurface =
                      [this] {
                          kit::runDetached(importSurface(this, state_->projectUuid(), services_), "Importing a surface");
                      },
                  .showVolumes = [this] { showVolumes(); }});
    main->addWidget(panel_);

    connect(canvas_, &FenceCanvas::turned, this, [this](QPointF d) {
        // The movement is added to the present camera: a step of (100, 100) adds 0.8 to the yaw
        // and 0.6 to the pitch.
        const FenceCamera camera = state_->model().camera().value_or(FenceCamera{});
        state_->change(std::nullopt,
                       camera.copyWith({.yaw = camera.yaw + d.x() * 0.008, .pitch = camera.pitch + d.y() * 0.006}),
                       true);
    });
    connect(canvas_, &FenceCanvas::moved, this, [this](QPointF d) {
        state_->change(std::nullopt,
                       state_->model().camera().value_or(FenceCamera{}).pan(d, canvas_->canvasSize().height()), true);
    });
    // The wheel takes the eye nearer or farther about the target.
    connect(canvas_, &FenceCanvas::zoomed, this, [this](double dy, QPointF) {
        // A factor instead of a sum keeps the distance above zero and lets equal turns back and
        // forth cancel: dy = 120 multiplies by e^0.4, about 1.49, and dy = -120 by about 0.67.
        const FenceCamera camera = state_->model().camera().value_or(FenceCamera{});
        state_->change(std::nullopt, camera.copyWith({.distance = camera.distance * std::exp(dy / 300)}), true);
    });
    // Each move of the pointer without a button: what lies under it, for the status line.
    connect(canvas_, &FenceCanvas::pointed, this, [this](const std::optional<ScenePick>& pick) {
        if (pick) {
            auto [text, hole] = state_->hoverOf(*pick);
            state_->hover(std::move(text), std::move(hole));
        } else {
            state_->hover(std::nullopt, std::nullopt);
        }
    });
    connect(canvas_, &FenceCanvas::clicked, this, &Site3dPage::open);
    canvas_->installEventFilter(this);
    connect(state_.get(), &Site3dPageState::changed, this, &Site3dPage::rebuild);
    restyle();
    rebuild();
}

// The state goes first: nothing of it calls back into the widgets as it goes.
Site3dPage::~Site3dPage()
{
    // The flight's handler reads `state_`, so the animation stops before the state goes; the
    // signal is cut as well, so that no `rebuild` runs on a page being destroyed.
    flight_->stop();
    disconnect(state_.get(), nullptr, this, nullptr);
    state_->onFlyTo = nullptr;
    state_.reset();
}

QString Site3dPage::statusText() const { return statusLabel_->text(); }

// Screen and export both take their painter from here, so a saved view has the camera, colours and
// faded layers of the shown one. The values are those of the moment of the call. Surfaces can be
// picked but are not textured, so the two lists differ.
FencePainter Site3dPage::painterOf(const FenceScene& scene) const
{
    const Site3dSettings& settings = state_->model().settings();
    return {.scene = scene,
            .camera = state_->model().camera().value_or(FenceCamera{}),
            .colours = {kit::themeSurface(this), kit::themeInk(this), kit::themeMuted(this), kit::themeAccent(this)},
            .textures = state_->textures(),
            .exaggeration = settings.exaggeration,
            .faded = QSet<QString>(settings.faded.begin(), settings.faded.end()),
            .highlight = state_->highlight(),
            .pickable = {QStringLiteral("stick"), QStringLiteral("solid"), QStringLiteral("surface")},
            .textured = {QStringLiteral("stick"), QStringLiteral("solid")},
            .depthTested = true};
}

// Runs on each `changed` signal, camera moves included, so the costly parts are skipped unless
// their inputs differ: the painter by scene, settings and theme, the panel by a text key.
void Site3dPage::rebuild()
{
    if (!state_->loaded()) {
        pages_->setCurrentWidget(progress_);
        return;
    }
    const std::optional<ProjectOnDevice>& project = state_->project();
    if (!project) {
        pages_->setCurrentIndex(2);
        return;
    }
    toolbar_.title->setText(QStringLiteral("3D view \u00b7 ") + project->name());
    const Site3dViewModel& model = state_->model();
    const bool enough = model.modelHoles().size() >= 3;
    // With fewer than three holes the message takes the canvas's place and the painter is left as
    // it was. The cast gives both branches of the condition one type.
    area_->setCurrentWidget(enough ? static_cast<QWidget*>(canvas_) : empty_);
    if (const FenceScene* scene = model.shownScene(); scene && enough) {
        // A camera move repaints with the scene the canvas holds; anything else paints anew.
        const QString theme = kit::cssColour(kit::themeSurface(this));
        // Scenes are compared by address, so a new scene object is painted anew even if its
        // content is equal. The surface colour stands for the whole theme in this test.
        if (scene == painted_ && model.settings() == paintedSettings_ && theme == paintedTheme_) {
            if (model.camera())
                canvas_->setCamera(*model.camera());
            canvas_->setHighlight(state_->highlight());
        } else {
            painted_ = scene;
            paintedSettings_ = model.settings();
            paintedTheme_ = theme;
            canvas_->setPainter(painterOf(*scene));
        }
    }
    // The panel is laid out again only when what it shows changed, not on camera moves.
    QStringList findings;
    for (const ModelCheck& finding : model.findings())
        findings << finding.message;
    // Joins the settings, the scene's address, the number of sections and the finding messages.
    // Anything else the panel comes to show must be added here, or the panel stays stale when it
    // changes.
    const QString panelKey = kit::toQString(model.settings().toJson().dump())
                             + QString::number(reinterpret_cast<quintptr>(model.scene()))
                             + QString::number(state_->sections().size()) + findings.join(u'\n');
    if (panelKey != panelKey_) {
        panelKey_ = panelKey;
        panel_->refresh();
    }
    const QString status = state_->status();
    statusLabel_->setText(status);
    statusLabel_->setToolTip(status);
    pages_->setCurrentWidget(body_);
}

void Site3dPage::restyle()
{
    body_->setStyleSheet(fenceBodyStyle(this, QStringLiteral("site3d")));
    toolbar_.title->setFont(kit::themeFont(this, 15, 600));
    statusLabel_->setFont(kit::themeFont(this, 11.5));
    statusLabel_->setColour(kit::themeMuted(this));
    empty_->setFont(kit::themeFont(this, 14));
    toolbar_.exportButton->setFont(kit::themeFont(this, 13));
}

void Site3dPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange) {
        // Fonts and colours are looked up through this widget, so a new parent calls for a fresh
        // look as a new palette or style does.
        restyle();
        if (state_) {
            // A new style need not alter either key, so both are forgotten and `rebuild` sets the
            // painter and refreshes the panel in full.
            painted_ = nullptr;
            panelKey_.clear();
            panel_->restyle();
            rebuild();
        }
    }
}

bool Site3dPage::eventFilter(QObject* watched, QEvent* event)
{
    // A rebuild follows just when `setViewSize` returns true. The event is not consumed and still
    // reaches the canvas.
    if (watched == canvas_ && event->type() == QEvent::Resize && state_
        && state_->model().setViewSize(canvas_->canvasSize()))
        rebuild();
    return QWidget::eventFilter(watched, event);
}

void Site3dPage::open(const SceneHit& hit)
{
    // Solids and surfaces can be hit as well, but a click on them does nothing; a stick's id
    // serves as the location to open.
    if (hit.kind == QLatin1String("stick"))
        documents_.show(DesktopDocument{.kind = DocumentKind::page, .locationUuid = hit.id}, true);
}

namespace {

// The dialog's answer (what to show on a map) means nothing here.
QCoro::Task<> volumesOf(QWidget* page, std::vector<SiteBoundary> boundaries, std::vector<TerrainSurface> surfaces,
                        VolumesOptions options)
{
    auto showing = showVolumesDialog(page, std::move(boundaries), std::move(surfaces), std::move(options));
    co_await std::move(showing);
}

} // namespace

void Site3dPage::showVolumes()
{
    const Site3dViewModel& model = state_->model();
    // The dialog keeps its own copies: the page may build a new model while it is open.
    VolumesOptions options{.canShow = false,
                           .label = [styles = model.styles()](const StrataKey& key) -> std::optional<QString> {
                               return site3dLabel(styles, key);
                           },
                           .measured = std::nullopt,
                           .model = model.model() ? std::make_shared<const SiteModel>(*model.model()) : nullptr};
    kit::runDetached(volumesOf(this, state_->boundaries(), state_->inputs().surfaces, std::move(options)),
                     "Showing the volumes");
}

void Site3dPage::message(const QString& text)
{
    if (MessageBarHost* host = MessageBarHost::of(this))
        host->showBar(MessageBar{.text = text});
}

void Site3dPage::flyTo(const QString& text)
{
    const QString query = text.trimmed().toLower();
    const std::vector<ModelHole>& holes = state_->model().modelHoles();
    // An exact match first, then the first that holds the text; every identifier holds a
    // blank one.
    const ModelHole* found = nullptr;
    // With BH10 listed before BH1, the query "bh1" finds BH1 in this pass, where a search for a
    // part would have stopped at BH10. Both sides are compared in lower case.
    for (const ModelHole& hole : holes)
        if (hole.identifier.toLower() == query) {
            found = &hole;
            break;
        }
    if (!found)
        for (const ModelHole& hole : holes)
            if (hole.identifier.toLower().contains(query)) {
                found = &hole;
                break;
            }
    // A missing scene or camera ends here too, since `fly` reads the camera without a test.
    if (!found || !state_->model().scene() || !state_->model().camera()) {
        message(QStringLiteral("No hole called ") + text + QStringLiteral(" here."));
        return;
    }
    fly(*found);
}

void Site3dPage::flyToHole(const QString& uuid)
{
    // The same precondition as in `flyTo`, but here a missing scene or an unknown uuid ends
    // without a message.
    if (!state_->model().scene() || !state_->model().camera())
        return;
    for (const ModelHole& hole : state_->model().modelHoles())
        if (hole.uuid == uuid) {
            fly(hole);
            return;
        }
}

void Site3dPage::fly(const ModelHole& hole)
{
    // The start is the camera of this moment, so a flight begun during another goes on from where
    // that one has got to.
    flightStart_ = *state_->model().camera();
    flightEnd_ = state_->model().flightTo(hole, flightStart_);
    // `start` does nothing on a running animation, so it is stopped first and then runs from the
    // beginning.
    flight_->stop();
    state_->setHighlight(hole.uuid);
    flight_->start();
}

QCoro::Task<> Site3dPage::exportView(QString format)
{
    const Site3dViewModel& model = state_->model();
    const QSizeF size = canvas_->canvasSize();
    // Before the canvas is laid out there is nothing to save.
    if (!model.scene() || !model.camera() || size.width() < 1 || size.height() < 1 || !canvas_->isVisible())
        co_return;
    FencePainter painter = painterOf(*model.scene());
    // The export gets a set of pattern textures of its own in place of the one the screen uses.
    painter.textures = std::make_shared<PatternTextures>(state_->reference());
    const std::optional<ProjectOnDevice> project = state_->project();
    const Site3dSettings settings = model.settings();
    QStringList legend;
    // Names the layers in the order of the model's column, without the hidden ones; with no model
    // the legend stays empty.
    if (const SiteModel* site = model.model())
        for (const StrataKey& key : site->column.keys) {
            if (settings.hidden.contains(key.id()))
                continue;
            legend << site3dLabel(model, key);
        }
    // No separator hangs at the end when every layer is hidden.
    QString shows = QString::number(model.modelHoles().size()) + QStringLiteral(" holes");
    // Five holes with layers labelled Clay and Sand read "5 holes · Clay, Sand".
    if (!legend.isEmpty())
        shows += QStringLiteral(" \u00b7 ") + legend.join(QStringLiteral(", "));
    auto saving = saveView(this, std::move(painter), size, std::move(format),
                           viewFileBase(project, QStringLiteral("3D view")), project,
                           {.title = QStringLiteral("3D SITE VIEW"), .grid = fenceGridText(settings.exaggeration),
                            .shows = shows});
    co_await std::move(saving);
}

} // namespace drelk
