/*
 * Shows the 3D view's settings as a scrolling column of controls and hands changes back to the
 * page state as complete settings. `refresh` compares a key of what the rows are made of with the
 * last one; a difference makes `build` replace the whole list, and `setValues` then writes the
 * slider headings and positions in either case. Handlers start from the state's current settings,
 * so a list that has stayed up for long does not bring old values back. The cut and corridor
 * sliders exist only while a cut or slice is set, so their pointers can be null.
 */
#include "app/desktop/site3d/site3d_panel.h"

#include "app/desktop/fence/fence_panel.h"
#include "app/desktop/grid/elided_label.h"
#include "app/desktop/site3d/site3d_page_state.h"
#include "app/log/geometry/terrain_surface.h"
#include "app/log/sections/section_document.h"
#include "app/log/sections/surface_line.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

QString site3dRoleLabel(SurfaceRole role)
{
    QString name = surfaceRoleName(role);
    // An empty name has no first letter to index.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QColor site3dSwatchColour(const std::optional<QString>& colour)
{
    // Only a hash and six hex digits pass: "#336699" is used, while "red" or "#369", which QColor
    // would also read, get the fallback colour below.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (colour && hex.match(*colour).hasMatch())
        return QColor(*colour);
    return QColor(0xB8, 0xA5, 0x8A);
}

// A row of buttons of which one is chosen. `context` supplies the theme's font and colours, read
// once here, and the values are plain numbers that `chosen` gets back.
Site3dSegments::Site3dSegments(const QWidget* context, const std::vector<std::pair<int, QString>>& segments,
                               std::optional<int> current, std::function<void(int)> chosen, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& [value, label] = segments[i];
        auto* button = new QPushButton(label);
        button->setCheckable(true);
        // Without a current value the comparison is false for all of them, so no segment starts
        // out checked.
        button->setChecked(current == value);
        button->setAutoDefault(false);
        // The style sheet below picks borders and rounded corners by this property. Three segments
        // become first, middle and last; only the first draws a left border, so neighbours share a
        // single line.
        button->setProperty("segment", i == 0 ? "first" : i + 1 == segments.size() ? "last" : "middle");
        // A click on the checked button would uncheck it, so the whole row is set again from the
        // button that was clicked. Setting the checks sends no `clicked`, so this does not call
        // itself. `chosen` comes last because it can lead to the list holding this control being
        // replaced.
        connect(button, &QPushButton::clicked, this, [this, button, chosen, value] {
            for (QPushButton* other : buttons_)
                other->setChecked(other == button);
            chosen(value);
        });
        button->setFont(kit::themeFont(context, 11.5));
        buttons_.push_back(button);
        row->addWidget(button, 1);
    }
    const QString line = kit::cssColour(kit::themeLine(context));
    setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-left: none; padding: 3px 4px;"
                                 " background: %2; color: %3; border-radius: 0; }"
                                 " QPushButton[segment=\"first\"] { border-left: 1px solid %1;"
                                 " border-top-left-radius: 5px; border-bottom-left-radius: 5px; }"
                                 " QPushButton[segment=\"last\"] { border-top-right-radius: 5px;"
                                 " border-bottom-right-radius: 5px; }"
                                 " QPushButton:checked { background: %4; font-weight: 600; }")
                      .arg(line, kit::cssColour(kit::themeSurface(context)), kit::cssColour(kit::themeInk(context)),
                           kit::cssColour(kit::mixColour(kit::themeSurface(context), kit::themeAccent(context), 0.2))));
}

// Finds by the visible text and gives null when no segment bears it, so a caller has to test the
// result.
QPushButton* Site3dSegments::segment(const QString& label) const
{
    for (QPushButton* button : buttons_)
        if (button->text() == label)
            return button;
    return nullptr;
}

std::optional<QString> Site3dSegments::selected() const
{
    for (QPushButton* button : buttons_)
        if (button->isChecked())
            return button->text();
    return std::nullopt;
}

// Starts without a list: the first `refresh` finds no widget and builds one. The state is kept by
// reference and has to stay alive while the panel is in use.
Site3dPanel::Site3dPanel(Site3dPageState& state, Site3dPanelActions actions, QWidget* parent)
    : QScrollArea(parent)
    , state_(state)
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("site3dPanel"));
    setFixedWidth(panelWidth);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

std::pair<double, double> Site3dPanel::cutRange() const { return state_.model().cutRange(); }

bool Site3dPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A choice or slider under the pointer takes the wheel only while it has the focus;
    // otherwise the wheel scrolls the panel.
    // (The panel watches its own scroll bars too: those are left to it.)
    if (event->type() == QEvent::Wheel && (qobject_cast<QComboBox*>(watched) || qobject_cast<QAbstractSlider*>(watched)))
        if (auto* control = static_cast<QWidget*>(watched); widget() && widget()->isAncestorOf(control) && !control->hasFocus()) {
            // Sending the event to the viewport scrolls the panel, and returning true keeps it
            // from the control, whose value would otherwise change as the user scrolls past.
            QCoreApplication::sendEvent(viewport(), event);
            return true;
        }
    return QScrollArea::eventFilter(watched, event);
}

void Site3dPanel::refresh()
{
    const QString key = structureKey();
    // The missing widget is tested as well, since the headings that `setValues` writes to exist
    // only after a build.
    if (key != key_ || !widget()) {
        key_ = key;
        build();
    }
    setValues();
}

// Everything the rows are made of; the values that sliders set are left out (only whether
// a cut is set counts), so a slider's own moves never lay the list out again.
QString Site3dPanel::structureKey() const
{
    using kit::Json;
    const Site3dViewModel& model = state_.model();
    Site3dSettings settings = model.settings();
    const bool cut = settings.cutAbove.has_value();
    // Fixed values take the place of the four that sliders set, in a copy of the settings. Moving
    // the exaggeration from 3 to 4 thus gives the same key and the slider under the hand survives.
    // `cut` was read before the reset, as switching the cut adds or removes a slider.
    settings.exaggeration = 0;
    settings.explode = 0;
    settings.corridor = 0;
    settings.cutAbove.reset();
    Json styles = Json::array();
    // The keys go in by column order, so a changed order of the layers lays the list out again
    // just as a new label or colour does.
    if (const SiteModel* site = model.model())
        for (const StrataKey& key : site->column.keys) {
            const auto style = model.styles().find(key);
            styles.push_back({kit::toStdString(key.id()), kit::toStdString(site3dLabel(model, key)),
                              style != model.styles().end() && style->colour ? kit::toStdString(*style->colour) : ""});
        }
    Json surfaces = Json::array();
    for (const TerrainSurface& surface : state_.inputs().surfaces)
        surfaces.push_back({kit::toStdString(surface.uuid), kit::toStdString(surface.name),
                            kit::toStdString(surfaceRoleName(surface.role))});
    Json sections = Json::array();
    for (const SectionOnDevice& section : state_.sections())
        sections.push_back({kit::toStdString(section.uuid()),
                            kit::toStdString(SectionDocument(section.document()).name())});
    Json findings = Json::array();
    for (const ModelCheck& finding : model.findings())
        findings.push_back({kit::toStdString(finding.message), kit::toStdString(finding.hole.value_or(QString()))});
    // The address stands for the model's identity, so a newly built model gives new rows even when
    // its names are equal. The node count goes in because it decides whether the volumes button is
    // enabled.
    return kit::toQString(Json{settings.toJson(), cut, reinterpret_cast<quintptr>(model.model()),
                               model.model() ? model.model()->nodes.size() : 0, styles, surfaces, sections, findings}
                              .dump());
}

void Site3dPanel::build()
{
    ++layouts_;
    const Site3dViewModel& model = state_.model();
    const Site3dSettings& settings = model.settings();
    const SiteModel* site = model.model();
    const QColor muted = kit::themeMuted(this);
    // The new list is filled apart from the panel and shown only at the end. What is added to its
    // column becomes its child and is deleted with it.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("site3dPanelList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    auto heading = [&](const QString& text, const QString& name = {}) {
        QLabel* label = fencePanelHeading(this, text);
        label->setObjectName(name);
        return label;
    };
    auto note = [&](const QString& text) {
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        label->setFont(kit::themeFont(this, 11.5));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(muted)));
        return label;
    };
    auto swatch = [](const QColor& colour, const QString& name) {
        auto* square = new QLabel;
        square->setObjectName(name);
        square->setFixedSize(12, 12);
        QPixmap fill(12, 12);
        fill.fill(colour);
        square->setPixmap(fill);
        return square;
    };
    // Every change starts from the settings of that moment, not those the list was built on.
    auto change = [this](Site3dSettingsChanges changes) {
        state_.change(state_.model().settings().copyWith(changes));
    };
    // Works on lists that name the exceptions, so `on` takes the id out and off puts it in, not
    // twice. From {a, b}, b on gives {a} and c off gives {a, b, c}.
    auto toggled = [](QStringList ids, const QString& id, bool on) {
        if (on)
            ids.removeAll(id);
        else if (!ids.contains(id))
            ids << id;
        return ids;
    };
    auto segments = [&](const QString& name, const std::vector<std::pair<int, QString>>& values, int current,
                        std::function<void(int)> chosen) {
        auto* control = new Site3dSegments(this, values, current, std::move(chosen));
        control->setObjectName(name);
        column->addWidget(control);
    };
    auto slider = [&](const QString& name, int lo, int hi, std::function<void(int)> moved) {
        auto* control = new QSlider(Qt::Horizontal);
        control->setObjectName(name);
        control->setRange(lo, hi);
        // Qt's page step of 10 would cross a range of 1 to 10 with one click beside the handle.
        control->setPageStep(1);
        // Connected after `setRange`, which itself moves the value from 0 to 1 when the range
        // starts at 1; that move must not be taken for a change by the user.
        connect(control, &QSlider::valueChanged, this, [moved = std::move(moved)](int value) { moved(value); });
        column->addWidget(control);
        return control;
    };

    column->addWidget(heading(QStringLiteral("LAYERS, TOP TO BOTTOM")));
    if (site)
        for (const StrataKey& key : site->column.keys) {
            // The handlers hold a copy of the id rather than the key, which belongs to a model
            // that can be replaced while the row is still there.
            const QString id = key.id();
            const auto style = model.styles().find(key);
            const bool legend = key.kind == StrataKeyKind::legend;
            const QString label = site3dLabel(model, key) + (legend ? QStringLiteral(" (legend)") : QString());
            auto* row = new QHBoxLayout;
            row->setSpacing(0);
            auto* box = new QCheckBox;
            box->setObjectName(QStringLiteral("layer:") + id);
            box->setAccessibleName(label);
            box->setChecked(!settings.hidden.contains(id));
            // The box gets its state before it is connected, so laying the list out does not write
            // a setting and start another rebuild. The boxes further down keep to the same order.
            connect(box, &QCheckBox::toggled, this, [change, toggled, this, id](bool on) {
                change({.hidden = toggled(state_.model().settings().hidden, id, on)});
            });
            row->addWidget(box);
            row->addSpacing(2);
            row->addWidget(swatch(site3dSwatchColour(style != model.styles().end() ? style->colour : std::nullopt),
                                  QStringLiteral("swatch:") + id));
            row->addSpacing(6);
            auto* name = new ElidedLabel(label);
            name->setObjectName(QStringLiteral("label:") + id);
            name->setToolTip(label);
            name->setFont(kit::themeFont(this, 13));
            if (legend)
                name->setColour(kit::themeAt(this).scheme.onSurfaceVariant.value_or(muted));
            row->addWidget(name, 1);
            // The tool tip names what a press will do, not the present state: a see-through layer
            // offers "Solid". It is fixed here and renewed by the new list that the changed
            // setting brings.
            const bool faded = settings.faded.contains(id);
            auto* fade = new FenceUnitButton(FenceUnitButton::Shape::drop, faded);
            fade->setObjectName(QStringLiteral("fade:") + id);
            fade->setToolTip(faded ? QStringLiteral("Solid") : QStringLiteral("See-through"));
            connect(fade, &QToolButton::clicked, this, [change, toggled, this, id] {
                // Pressing a see-through layer's button makes it solid again, and the reverse.
                const QStringList& now = state_.model().settings().faded;
                change({.faded = toggled(now, id, now.contains(id))});
            });
            row->addWidget(fade);
            column->addLayout(row);
        }
    // One loop serves three flags through member pointers. The handler captures the pointer by
    // value, since the list of tuples is gone after the loop.
    for (const auto& [text, name, field] :
         {std::tuple{QStringLiteral("Ground"), QStringLiteral("site3dGround"), &Site3dSettings::ground},
          std::tuple{QStringLiteral("Water table"), QStringLiteral("site3dWater"), &Site3dSettings::water},
          std::tuple{QStringLiteral("Holes"), QStringLiteral("site3dHoles"), &Site3dSettings::holes}}) {
        auto* box = new QCheckBox(text);
        box->setObjectName(name);
        box->setChecked(settings.*field);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            Site3dSettings next = state_.model().settings();
            next.*field = on;
            state_.change(next);
        });
        column->addWidget(box);
    }

    column->addSpacing(8);
    auto* surfacesRow = new QHBoxLayout;
    surfacesRow->addWidget(heading(QStringLiteral("IMPORTED SURFACES")), 1);
    auto* volumes = new QPushButton(QStringLiteral("Volumes\u2026"));
    volumes->setObjectName(QStringLiteral("site3dVolumes"));
    volumes->setFlat(true);
    // It takes three nodes to span a surface, but one imported surface is enough by itself: 2
    // nodes and no surface leave the button disabled.
    volumes->setEnabled((site && site->nodes.size() >= 3) || !state_.inputs().surfaces.empty());
    connect(volumes, &QPushButton::clicked, this, [this] { actions_.showVolumes(); });
    auto* import = new QPushButton(QStringLiteral("Import\u2026"));
    import->setObjectName(QStringLiteral("site3dImport"));
    import->setFlat(true);
    connect(import, &QPushButton::clicked, this, [this] { actions_.importSurface(); });
    column->addLayout(surfacesRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(volumes);
    buttons->addWidget(import);
    buttons->addStretch();
    column->addLayout(buttons);
    if (state_.inputs().surfaces.empty())
        column->addWidget(note(QStringLiteral("None. A ground surface becomes the model's ground where it reaches.")));
    const TerrainSurface* ground = model.groundSurface();
    for (const TerrainSurface& surface : state_.inputs().surfaces) {
        // Surfaces share the `hidden` list with the layers; the prefix keeps the two apart and is
        // the one `Site3dPageState::hoverOf` expects on a surface's triangles.
        const QString id = QStringLiteral("surface:") + surface.uuid;
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("layer:") + id);
        box->setAccessibleName(surface.name);
        box->setChecked(!settings.hidden.contains(id));
        connect(box, &QCheckBox::toggled, this, [change, toggled, this, id](bool on) {
            change({.hidden = toggled(state_.model().settings().hidden, id, on)});
        });
        row->addWidget(box, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new ElidedLabel(surface.name);
        name->setObjectName(QStringLiteral("label:") + id);
        name->setToolTip(surface.name);
        name->setFont(kit::themeFont(this, 13));
        texts->addWidget(name);
        // The note goes by the uuid of the surface that the model reports as its ground, not by
        // the role, and no row gets it when the model reports none.
        auto* role = new QLabel(site3dRoleLabel(surface.role)
                                + (ground && ground->uuid == surface.uuid ? QStringLiteral(": the model's ground")
                                                                          : QString()));
        role->setObjectName(QStringLiteral("role:") + id);
        role->setFont(kit::themeFont(this, 11.5));
        role->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(muted)));
        texts->addWidget(role);
        row->addLayout(texts, 1);
        row->addWidget(swatch(surfaceColour(surface.role), QStringLiteral("swatch:") + id));
        column->addLayout(row);
    }

    column->addSpacing(8);
    column->addWidget(heading(QStringLiteral("COLOUR BY")));
    // Enum values pass through the control as numbers and are cast back in the handler, so the
    // list may hold only values of that enum. The detail setting below is a plain number and needs
    // no cast.
    segments(QStringLiteral("site3dColourBy"),
             {{int(ColourBy::unit), QStringLiteral("Unit")},
              {int(ColourBy::legend), QStringLiteral("Legend")},
              {int(ColourBy::symbol), QStringLiteral("Symbol")}},
             int(settings.colourBy), [change](int value) { change({.colourBy = ColourBy(value)}); });

    column->addSpacing(8);
    column->addWidget(heading(QStringLiteral("SURFACES")));
    segments(QStringLiteral("site3dInterpolation"),
             {{int(Interpolation::linear), QStringLiteral("Linear")},
              {int(Interpolation::smooth), QStringLiteral("Smooth")}},
             int(settings.interpolation), [change](int value) { change({.interpolation = Interpolation(value)}); });
    column->addSpacing(4);
    segments(QStringLiteral("site3dDetail"),
             {{0, QStringLiteral("Coarse")}, {1, QStringLiteral("Normal")}, {2, QStringLiteral("Fine")}},
             settings.detail, [change](int value) { change({.detail = value}); });

    column->addSpacing(8);
    // The slider headings are made empty here; their texts depend on values outside the structure
    // key and are written by `setValues`.
    exaggerationHeading_ = heading({}, QStringLiteral("site3dExaggerationHeading"));
    column->addWidget(exaggerationHeading_);
    exaggeration_ = slider(QStringLiteral("site3dExaggeration"), 1, 10,
                           [change](int value) { change({.exaggeration = double(value)}); });
    explodeHeading_ = heading({}, QStringLiteral("site3dExplodeHeading"));
    column->addWidget(explodeHeading_);
    explode_ = slider(QStringLiteral("site3dExplode"), 0, 20, [change](int value) { change({.explode = double(value)}); });

    const auto [lo, hi] = cutRange();
    auto* cutRow = new QHBoxLayout;
    cutHeading_ = heading({}, QStringLiteral("site3dCutHeading"));
    cutRow->addWidget(cutHeading_, 1);
    auto* cutSwitch = new QCheckBox;
    cutSwitch->setObjectName(QStringLiteral("site3dCut"));
    cutSwitch->setProperty("officeRole", "switch");
    cutSwitch->setChecked(settings.cutAbove.has_value());
    // Switching on starts the cut at the level the model proposes. The structure key notes whether
    // a cut is set, so either switch lays out a new list, with or without the level slider.
    connect(cutSwitch, &QCheckBox::toggled, this, [this, change](bool on) {
        change({.cutAbove = on ? std::optional(state_.model().cutStart()) : std::nullopt});
    });
    cutRow->addWidget(cutSwitch);
    column->addLayout(cutRow);
    // The old slider goes with the old list, so `setValues` must not find it here. An empty range
    // gets no slider even with a cut set, as `setValues` divides by `hi - lo`.
    cut_ = nullptr;
    if (settings.cutAbove && lo < hi)
        cut_ = slider(QStringLiteral("site3dCutLevel"), 0, cutSteps, [change, lo, hi](int value) {
            change({.cutAbove = std::optional(lo + (hi - lo) * value / double(cutSteps))});
        });

    column->addSpacing(8);
    column->addWidget(heading(QStringLiteral("SLICE ALONG A SECTION")));
    auto* slice = new QComboBox;
    slice->setObjectName(QStringLiteral("site3dSlice"));
    // An item without data stands for no slice, which keeps it distinct from any section's uuid.
    slice->addItem(QStringLiteral("Whole site"), QVariant());
    for (const SectionOnDevice& section : state_.sections()) {
        const QString name = SectionDocument(section.document()).name();
        slice->addItem(QStringLiteral("Section ") + (name.isEmpty() ? QStringLiteral("Section") : name), section.uuid());
        if (settings.slice == section.uuid())
            slice->setCurrentIndex(slice->count() - 1);
    }
    // `activated` is sent for the user's choices only, so selecting the current section above does
    // not come back as a change.
    connect(slice, &QComboBox::activated, this, [change, slice](int index) {
        const QVariant value = slice->itemData(index);
        change({.slice = value.isNull() ? std::optional<QString>() : std::optional(value.toString())});
    });
    column->addWidget(slice);
    // Both are cleared together for lists without a slice, because `setValues` tests only the
    // slider before it writes to the heading.
    corridorHeading_ = nullptr;
    corridor_ = nullptr;
    if (settings.slice) {
        corridorHeading_ = heading({}, QStringLiteral("site3dCorridorHeading"));
        column->addWidget(corridorHeading_);
        // One step is 5 m, so 1 to 20 covers corridors of 5 to 100 m, and position 4 means 20 m.
        corridor_ = slider(QStringLiteral("site3dCorridor"), 1, 20,
                           [change](int value) { change({.corridor = value * 5.0}); });
    }

    column->addSpacing(10);
    auto* checksRow = new QHBoxLayout;
    checksRow->addWidget(heading(QStringLiteral("CHECKS")), 1);
    auto* assign = new QPushButton(QStringLiteral("Assign units\u2026"));
    assign->setObjectName(QStringLiteral("site3dAssignUnits"));
    assign->setFlat(true);
    connect(assign, &QPushButton::clicked, this, [this] { actions_.assignUnits(); });
    checksRow->addWidget(assign);
    column->addLayout(checksRow);
    const std::vector<ModelCheck>& findings = model.findings();
    if (findings.empty())
        column->addWidget(note(QStringLiteral("Every stratum joins on its unit; nothing to note.")));
    else
        column->addWidget(findingsBox(findings));
    column->addStretch();
    for (QWidget* control : list->findChildren<QWidget*>())
        if (qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSlider*>(control)) {
            // This policy gives focus by click or Tab but not by the wheel. With wheel focus,
            // rolling over a control would focus it, and `eventFilter` would then leave it the
            // wheel.
            control->setFocusPolicy(Qt::StrongFocus);
            control->installEventFilter(this);
        }
    // The old list goes later: a control of it may be the one that changed the settings.
    // The new one stands where the old one was scrolled to.
    const int scrolled = verticalScrollBar()->value();
    // `setWidget` deletes the widget it replaces at once, possibly inside a signal of one of its
    // own controls. Taking the list out first passes it to us, and `deleteLater` waits until the
    // handler has returned.
    if (QWidget* old = takeWidget())
        old->deleteLater();
    setWidget(list);
    // A scroll bar limits its value to its range, which follows from the list's height. Laying out
    // and sizing the list now, not with later events, makes the range large enough before the old
    // position is set.
    list->layout()->activate();
    list->resize(viewport()->width(), std::max(list->sizeHint().height(), viewport()->height()));
    verticalScrollBar()->setValue(scrolled);
}

// A site of a few thousand holes without levels has as many findings, each a wrapped
// label: they are made again only when they or the theme change, and otherwise move
// into each new list as they are.
QWidget* Site3dPanel::findingsBox(const std::vector<ModelCheck>& findings)
{
    // The text colour is written into the labels' style and links, so it is part of the key and a
    // new theme makes them again.
    QStringList key{kit::cssColour(kit::themeMuted(this))};
    for (const ModelCheck& finding : findings)
        key << finding.message + QLatin1Char('|') + finding.hole.value_or(QString());
    const QString joined = key.join(QChar(0x1f));
    // Adding the box to the new column takes it out of the old list, so it is not deleted along
    // with that.
    if (findings_ && joined == findingsKey_)
        return findings_;
    delete findings_;
    findingsKey_ = joined;
    findings_ = new QWidget;
    auto* column = new QVBoxLayout(findings_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QColor muted = kit::themeMuted(this);
    for (const ModelCheck& finding : findings) {
        // The message is escaped because it stands inside markup, where a "<" would start a tag.
        // Both values go into one `arg` call, so a "%1" within a message stays as text.
        auto* line = new QLabel(finding.hole ? QStringLiteral("<a href=\"hole\" style=\"color: %1; text-decoration: none;\">%2</a>")
                                                   .arg(kit::cssColour(muted), finding.message.toHtmlEscaped())
                                             : finding.message.toHtmlEscaped());
        line->setObjectName(QStringLiteral("site3dFinding"));
        line->setWordWrap(true);
        line->setContentsMargins(0, 3, 0, 3);
        line->setFont(kit::themeFont(this, 11.5));
        line->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(muted)));
        if (finding.hole) {
            line->setCursor(Qt::PointingHandCursor);
            // The link's target is not read: the handler has its own copy of the hole's uuid,
            // which does not depend on the model that owns the findings.
            connect(line, &QLabel::linkActivated, this, [this, hole = *finding.hole] { actions_.flyTo(hole); });
        }
        column->addWidget(line);
    }
    return findings_;
}

void Site3dPanel::setValues()
{
    const Site3dSettings& settings = state_.model().settings();
    const auto place = [](QSlider* slider, int value) {
        // A slider being dragged is left alone. The signal is blocked because the position is
        // rounded: a corridor of 12 m is shown at step 2, and the signal would write that back as
        // 10 m.
        if (slider && slider->value() != value && !slider->isSliderDown()) {
            const QSignalBlocker quiet(slider);
            slider->setValue(value);
        }
    };
    exaggerationHeading_->setText(QStringLiteral("VERTICAL EXAGGERATION %1:1").arg(std::llround(settings.exaggeration)));
    // The heading tells the setting as it is, while the slider stops at its ends: 12 reads "12:1"
    // with the handle at 10. The limits here match the ranges given in `build`.
    place(exaggeration_, int(std::llround(std::clamp(settings.exaggeration, 1.0, 10.0))));
    explodeHeading_->setText(QStringLiteral("EXPLODE %1 m").arg(std::llround(settings.explode)));
    place(explode_, int(std::llround(std::clamp(settings.explode, 0.0, 20.0))));
    cutHeading_->setText(settings.cutAbove ? QStringLiteral("CUT ABOVE RL ") + QString::number(*settings.cutAbove, 'f', 1)
                                           : QStringLiteral("CUT: OFF"));
    if (cut_ && settings.cutAbove) {
        const auto [lo, hi] = cutRange();
        // The reverse of the slider's formula in `build`: RL 90 between 80 and 100 is half of
        // `cutSteps`. A level outside the range puts the handle at the nearer end.
        place(cut_, int(std::lround((std::clamp(*settings.cutAbove, lo, hi) - lo) / (hi - lo) * cutSteps)));
    }
    if (corridor_) {
        corridorHeading_->setText(QStringLiteral("CORRIDOR %1 m").arg(std::llround(settings.corridor)));
        // Metres back to steps of 5: 37 m gives 7.4 and puts the handle at 7, though the heading
        // still says 37 m.
        place(corridor_, int(std::lround(std::clamp(settings.corridor, 5.0, 100.0) / 5)));
    }
}

} // namespace drelk
