// The site map's toolbar: title, what is contoured and how, the basemap, the site data
// menus, the tool switch, "Fit" and the export menu, in a row that wraps onto further
// lines when the page is narrow.

#include "app/desktop/commands/command_targets.h"
#include "app/desktop/sitemap/site_map_canvas.h"
#include "app/desktop/sitemap/site_map_page.h"
#include "app/desktop/wrap_layout.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace drelk {

namespace {

// Builds the toolbar once and then keeps it in step with the page's state. A user's action writes
// a member and calls rebuild, or redraw where only the drawing changes, and refreshToolbar writes
// the members back to the widgets. The boxes, switches and interval field listen to signals sent
// for user actions alone, so that writing back does not start another build. Menus are made when
// opened: menuItems gives texts and values, and chooseMenu acts on the value picked. buildToolbar
// must run before the other methods, which use the widgets it makes.
constexpr int itemHeight = 30;

// Each name is the key in menus_, the branch taken in menuItems and chooseMenu, and the stem of
// the object names, as in "basemapMenu" for the button and "basemapItems" for its menu.
const QString basemapMenu = QStringLiteral("basemap");
const QString sitePlanMenu = QStringLiteral("sitePlan");
const QString alignmentsMenu = QStringLiteral("alignments");
const QString surfacesMenu = QStringLiteral("surfaces");
const QString cadMenu = QStringLiteral("cad");
const QString exportMenu = QStringLiteral("export");

// Makes a row of joined buttons of which one is checked at a time. The ids given here are what the
// group reports on a click and what button(id) looks up. The box has no parent until the caller
// puts it in a layout; the buttons belong to the box, not to the group.
QWidget* segments(QButtonGroup* group, const QString& name, const std::vector<std::pair<int, QString>>& items)
{
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const auto& [id, label] : items) {
        auto* segment = new QPushButton(label);
        segment->setCheckable(true);
        segment->setFixedHeight(itemHeight);
        group->addButton(segment, id);
        row->addWidget(segment);
    }
    group->setExclusive(true);
    return box;
}

// The toolbar's bottom line.
class ToolbarBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The line is drawn after the fill, which would cover it, on the last row of pixels: at y 42
    // in a band 43 high.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kit::officeChrome(this));
        painter.setPen(kit::themeLine(this));
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
};

} // namespace

void SiteMapPage::buildToolbar(QWidget* bar)
{
    auto* band = new QVBoxLayout(bar);
    band->setContentsMargins(0, 0, 0, 0);
    auto* inner = new ToolbarBand;
    // Maximum lets the band take no more height than its contents ask for, so spare height does
    // not stretch it.
    inner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    band->addWidget(inner);
    auto* innerColumn = new QVBoxLayout(inner);
    // The bottom margin of 1 keeps the tool row off the pixel row where ToolbarBand draws its
    // line.
    innerColumn->setContentsMargins(0, 0, 0, 1);
    auto* row = new QWidget(inner);
    row->setObjectName(QStringLiteral("siteMapToolRow"));
    auto* flow = new WrapLayout(row, 8);
    flow->setContentsMargins(10, 6, 10, 6);
    innerColumn->addWidget(row);
    // Gives back the same pointer with its own type, so it can be wrapped around a widget inside
    // addWidget.
    const auto fitted = [](QWidget* item) {
        item->setFixedHeight(itemHeight);
        return item;
    };

    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("siteMapTitle"));
    title_->setFont(kit::themeFont(this, 14, 600));
    flow->addWidget(fitted(title_));

    subjectBox_ = new QComboBox;
    subjectBox_->setObjectName(QStringLiteral("contourSubject"));
    for (const ContourSubject subject : contourSubjects())
        subjectBox_->addItem(contourSubjectLabel(subject), int(subject));
    // The entry is found by its stored value and not by position, so the order of
    // contourSubjects() is free to change.
    subjectBox_->setCurrentIndex(subjectBox_->findData(int(subject_)));
    connect(subjectBox_, &QComboBox::activated, this, [this](int index) {
        subject_ = ContourSubject(subjectBox_->itemData(index).toInt());
        rebuild();
    });
    flow->addWidget(fitted(subjectBox_));

    legendBox_ = new QComboBox;
    legendBox_->setObjectName(QStringLiteral("contourLegend"));
    // Shows while no entry is current, which is how refreshToolbar leaves the box when no legend
    // is chosen.
    legendBox_->setPlaceholderText(QStringLiteral("No legends logged"));
    connect(legendBox_, &QComboBox::activated, this, [this](int index) {
        // The entry's data is the legend code; its text is only the name to show.
        legend_ = legendBox_->itemData(index).toString();
        rebuild();
    });
    flow->addWidget(fitted(legendBox_));

    methods_ = new QButtonGroup(this);
    // The ids 0 for linear and 1 for smooth are also relied on by methodButton and refreshToolbar.
    methodSwitch_ = segments(methods_, QStringLiteral("surfaceMethod"),
                             {{0, QStringLiteral("Linear")}, {1, QStringLiteral("Smooth")}});
    methods_->button(0)->setToolTip(QStringLiteral("Straight between holes, nothing past the outer ones"));
    methods_->button(1)->setToolTip(QStringLiteral("Inverse-distance weighting: rounder, and a little past the outer holes"));
    methods_->button(0)->setChecked(true);
    // idClicked comes from clicks only, so the setChecked in refreshToolbar does not set off a
    // rebuild.
    connect(methods_, &QButtonGroup::idClicked, this, [this](int id) {
        smoothSurface_ = id == 1;
        rebuild();
    });
    flow->addWidget(fitted(methodSwitch_));

    interval_ = new QLineEdit;
    interval_->setObjectName(QStringLiteral("contourInterval"));
    interval_->setFixedWidth(84);
    // Builds again at each keystroke, and is not sent when code sets the text.
    connect(interval_, &QLineEdit::textEdited, this, [this] { rebuild(); });
    flow->addWidget(fitted(interval_));

    bandsChip_ = new QPushButton(QStringLiteral("Colour bands"));
    bandsChip_->setObjectName(QStringLiteral("colourBands"));
    bandsChip_->setCheckable(true);
    // Set before the connection below, as toggled is sent for changes made by code too and would
    // redraw a page still being built.
    bandsChip_->setChecked(bandsShown_);
    connect(bandsChip_, &QPushButton::toggled, this, [this](bool on) {
        bandsShown_ = on;
        redraw();
    });
    flow->addWidget(fitted(bandsChip_));

    // Faces stand in the row in the order of these calls, which is why the export menu is added
    // after "Fit".
    const auto menuFace = [this, flow, fitted](const QString& name, const QString& tooltip) {
        auto* face = new QPushButton;
        face->setObjectName(name + QStringLiteral("Menu"));
        face->setFlat(true);
        face->setFont(kit::themeFont(this, 13));
        face->setToolTip(tooltip);
        // The name is captured by value, as the reference parameter is gone by the time of a
        // click.
        connect(face, &QPushButton::clicked, this, [this, name] { openMenu(name); });
        menus_.emplace_back(name, face);
        flow->addWidget(fitted(face));
    };
    // No tooltip is given because refreshToolbar chooses it from the state of the grid and the
    // basemaps.
    menuFace(basemapMenu, {});
    menuFace(sitePlanMenu, QStringLiteral("A drawing under the map, placed by two points"));
    menuFace(alignmentsMenu, QStringLiteral("Road and pipeline centrelines, with chainage"));
    menuFace(surfacesMenu, QStringLiteral("Ground and design surfaces (LandXML, XYZ), kept with the project"));
    menuFace(cadMenu, QStringLiteral("CAD site plans (DXF), kept with the project"));

    toolGroup_ = new QButtonGroup(this);
    std::vector<std::pair<int, QString>> tools;
    for (const MapTool tool : mapTools())
        tools.emplace_back(int(tool), mapToolLabel(tool));
    flow->addWidget(fitted(segments(toolGroup_, QStringLiteral("mapTools"), tools)));
    // button() gives null for an id it does not know, so mapTools() has to include the tool the
    // page starts with.
    toolGroup_->button(int(tool_))->setChecked(true);
    connect(toolGroup_, &QButtonGroup::idClicked, this, [this](int id) { setTool(MapTool(id)); });

    fit_ = new QPushButton(QStringLiteral("Fit"));
    fit_->setObjectName(QStringLiteral("fitMap"));
    fit_->setFlat(true);
    connect(fit_, &QPushButton::clicked, this, [this] { fit(); });
    flow->addWidget(fitted(fit_));

    menuFace(exportMenu, QStringLiteral("Save the map as it shows"));
}

QPushButton* SiteMapPage::methodButton(bool smooth) const
{
    // The cast holds because segments puts only QPushButtons into the group.
    return static_cast<QPushButton*>(methods_->button(smooth ? 1 : 0));
}

QPushButton* SiteMapPage::toolButton(MapTool tool) const
{
    return static_cast<QPushButton*>(toolGroup_->button(int(tool)));
}

// Gives null for an unknown name. openMenu and refreshToolbar use the result untested, so they
// must pass names that buildToolbar has given a face.
QPushButton* SiteMapPage::menuButton(const QString& name) const
{
    for (const auto& [menu, face] : menus_)
        if (menu == name)
            return face;
    return nullptr;
}

void SiteMapPage::refreshToolbar()
{
    title_->setText(QStringLiteral("Site map · ") + (project_ ? project_->name() : QStringLiteral("…")));
    const bool contoured = subject_ != ContourSubject::none;
    legendBox_->setVisible(needsLegend(subject_));
    if (needsLegend(subject_)) {
        // Filled afresh because the logged legends change with the records. Clearing and refilling
        // does not send activated, so no rebuild follows.
        legendBox_->clear();
        for (const QString& code : legends_)
            legendBox_->addItem(legendName(code), code);
        // A chosen legend that is no longer logged is not found; the index is then -1 and the
        // placeholder shows.
        legendBox_->setCurrentIndex(legend_ ? legendBox_->findData(*legend_) : -1);
    }
    methodSwitch_->setVisible(contoured);
    methods_->button(smoothSurface_ ? 1 : 0)->setChecked(true);
    interval_->setVisible(contoured);
    // The step is the gap between the first two levels: 10 and 12 give 2. With fewer than two
    // there is no step to name. Only the placeholder changes, so an interval the user typed stays.
    const std::vector<double>& levels = surface_.levels();
    interval_->setPlaceholderText(levels.size() < 2 ? QStringLiteral("interval")
                                                    : QStringLiteral("every ") + trimNumber(levels[1] - levels[0]));
    bandsChip_->setVisible(contoured);
    toolGroup_->button(int(tool_))->setChecked(true);

    const std::vector<Basemap> offered = basemaps();
    const auto face = [](const QString& label) { return label + QStringLiteral("  ▾"); };
    QPushButton* basemap = menuButton(basemapMenu);
    // Without a grid the face says "No basemap" even if basemap_ still holds a choice.
    basemap->setText(face(!grid_ ? QStringLiteral("No basemap")
                                 : QStringLiteral("Basemap: ") + (basemap_ ? basemap_->name : QStringLiteral("none"))));
    // Asked only when the page has no grid, to tell a coordinate system that was given but not
    // read from one that was not given.
    const std::optional<QString> unread = grid_ ? std::nullopt : coordinateSystemOf(project_ ? &*project_ : nullptr);
    // The first case that holds wins: a system not read, no grid, basemaps on offer, and last a
    // grid without basemaps on offer.
    basemap->setToolTip(
        unread ? gridUnreadText(*unread)
        : !grid_ ? QStringLiteral("A basemap needs the investigation's coordinate system with its zone, such as MGA2020 Zone 56")
        : !offered.empty() ? QStringLiteral("Basemap (online)")
                           : QStringLiteral("Basemaps are not set up on the server yet"));
    // Needs both a grid and something to offer; otherwise the button is off and its tooltip gives
    // the reason.
    basemap->setEnabled(grid_ && !offered.empty());
    menuButton(sitePlanMenu)
        ->setText(face(!plan_           ? QStringLiteral("Site plan")
                       : plan_->placed() ? QStringLiteral("Site plan: ") + plan_->name
                                         : QStringLiteral("Site plan: not placed")));
    // A count of zero is left out: no overlays give "CAD", three give "CAD (3)", each followed by
    // the arrow.
    const auto counted = [&face](const QString& label, size_t count) {
        return face(count == 0 ? label : label + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'));
    };
    menuButton(alignmentsMenu)->setText(counted(QStringLiteral("Alignments"), alignments_.size()));
    menuButton(surfacesMenu)->setText(counted(QStringLiteral("Surfaces"), surfaces_.size()));
    menuButton(cadMenu)->setText(counted(QStringLiteral("CAD"), overlays_.size()));
    menuButton(exportMenu)->setText(face(QStringLiteral("Export")));
}

// An empty list means there is no menu of that name, which openMenu answers with a message.
std::vector<SiteMapPage::MenuItem> SiteMapPage::menuItems(const QString& name) const
{
    std::vector<MenuItem> items;
    if (name == basemapMenu) {
        items.push_back({QStringLiteral("No basemap"), QString()});
        for (const Basemap& basemap : basemaps())
            items.push_back({basemap.name, basemap.key});
    } else if (name == sitePlanMenu) {
        items.push_back({plan_ ? QStringLiteral("Replace site plan…") : QStringLiteral("Add site plan…"),
                         QStringLiteral("add")});
        // Placing, opacity and removal need a plan, so without one the menu has just the entry to
        // add it.
        if (plan_) {
            items.push_back({QStringLiteral("Place by two points…"), QStringLiteral("place")});
            items.push_back({{}, {}, true});
            // The opacities are text because menu values are strings; chooseMenu turns them back
            // into numbers. For the label "0.6" is multiplied to 60 and rounded, which keeps any
            // floating-point remainder out of it.
            for (const char* opacity : {"0.3", "0.6", "0.9"})
                items.push_back({QStringLiteral("Opacity ") + QString::number(std::lround(std::atof(opacity) * 100))
                                     + QLatin1Char('%'),
                                 QString::fromLatin1(opacity)});
            items.push_back({{}, {}, true});
            items.push_back({QStringLiteral("Remove site plan"), QStringLiteral("remove")});
        }
    } else if (name == alignmentsMenu) {
        items = alignmentItems();
    } else if (name == cadMenu) {
        items = cadItems();
    } else if (name == surfacesMenu) {
        items = surfaceItems();
    } else if (name == exportMenu) {
        items.push_back({QStringLiteral("Image (PNG)…"), QStringLiteral("png")});
        items.push_back({QStringLiteral("A3 sheet (PDF)…"), QStringLiteral("pdf")});
    }
    return items;
}

void SiteMapPage::openMenu(const QString& name)
{
    const std::vector<MenuItem> items = menuItems(name);
    if (items.empty()) {
        showCommandMessage(this, notInBuild);
        return;
    }
    QPushButton* face = menuButton(name);
    // The page is the menu's parent, so a menu still open goes with the page; otherwise it deletes
    // itself on closing and they do not pile up.
    auto* menu = new QMenu(this);
    menu->setObjectName(name + QStringLiteral("Items"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuItem& item : items) {
        if (item.divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.text);
        // The name and value are copied into the handler, as popup returns at once and the list of
        // items is gone before the user picks.
        connect(action, &QAction::triggered, this, [this, name, value = item.value] { chooseMenu(name, value); });
    }
    // The point just below the face's left edge, in screen coordinates as popup expects.
    menu->popup(face->mapToGlobal(QPoint(0, face->height())));
}

void SiteMapPage::chooseMenu(const QString& name, const QString& value)
{
    if (name == basemapMenu) {
        // Cleared first, so that a value matching no basemap on offer leaves the map without one.
        // That is how the "No basemap" entry works.
        basemap_.reset();
        for (const Basemap& basemap : basemaps())
            if (basemap.key == value)
                basemap_ = basemap;
        redraw();
    } else if (name == sitePlanMenu) {
        // Any value other than the three words is read as an opacity, such as "0.6", so a new
        // entry in this menu needs its own branch before the last.
        if (value == QLatin1String("add"))
            kit::runDetached(addPlan(), "site plan");
        else if (value == QLatin1String("place"))
            kit::runDetached(placePlan(), "site plan");
        else if (value == QLatin1String("remove"))
            kit::runDetached(removePlan(), "site plan");
        else
            kit::runDetached(setPlanOpacity(value.toDouble()), "site plan");
    } else if (name == alignmentsMenu) {
        chooseAlignment(value);
    } else if (name == cadMenu) {
        chooseCad(value);
    } else if (name == surfacesMenu) {
        chooseSurface(value);
    } else if (name == exportMenu) {
        // Any value but "pdf" exports the PNG. The export runs detached, so this call returns
        // before it is finished.
        kit::runDetached(exportMap(value == QLatin1String("pdf")), "site map export");
    }
}

} // namespace drelk
