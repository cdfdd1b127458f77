/*
 * Shows one hole as a page of grouped tabs with its record lists, header form, photos and strip.
 * Changes to the hole, its records or the reference data set `shownStale_` and call `rebuild`,
 * which updates banners and pills and then lets `rebuildBody` choose the tab's view. A change of
 * tab calls `rebuild` without the flag, so lists already built are kept. Until the hole is read
 * only a spinner shows. The first answer with the hole takes a claim on it, which the destructor
 * releases. Refusals and a lost connection touch only the banners.
 */
#include "app/screens/hole/location_editor.h"
#include "app/screens/hole/tab_strip_area.h"

#include "app/data/repository.h"
#include "app/widgets/strip_view.h"
#include "app/widgets/all_records.h"
#include "app/field/field_services.h"
#include "app/field/hole_access.h"
#include "app/log/record_kind.h"
#include "app/log/reference_store.h"
#include "app/screens/hole/record_list.h"
#include "app/field/header_drafts.h"
#include "app/widgets/log/header_form.h"
#include "app/widgets/log/photos_pane_view.h"
#include "app/widgets/log/record_forms.h"
#include "app/sync/claim_keeper.h"
#include "core/src/json_values.h"
#include "core/src/office/app_shell.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/page_stack.h"
#include "core/src/sync/mutation_queue.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>

namespace drelk {

namespace {

// One shared empty array, so that `recordsOf` can return a reference also for a table that is
// absent.
const kit::Json& noRecords()
{
    static const kit::Json none = kit::Json::array();
    return none;
}


} // namespace

// `snapshot` is replaced as a whole and never changed in place: the strip's input holds the same
// pointer and can go on reading the old records until it is given new input. It starts as an empty
// object, so lookups before the first records find no tables.
struct LocationEditor::State {
    explicit State(Repository& repository)
        : records(repository)
    {
    }
    AllRecords records;
    kit::Subscription hole;
    kit::Subscription unresolved;
    std::shared_ptr<const kit::Json> snapshot = std::make_shared<const kit::Json>(kit::Json::object());
};

// ---- pills

TabPill::TabPill(QString key, QString text, bool compact, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , key_(std::move(key))
    , compact_(compact)
    , selected_(selected)
{
    setText(text);
    setObjectName((compact ? QStringLiteral("tab:") : QStringLiteral("group:")) + key_);
    setCursor(Qt::PointingHandCursor);
    // Without focus of its own a clicked pill leaves the keyboard with the page, where Ctrl+N is
    // handled.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont TabPill::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(compact_ ? 12 : 13);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The 28 pixels leave 14 on each side of the centred text: a text 50 wide makes a pill of 78 by
// 30, or 78 by 26 when compact.
QSize TabPill::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    return {metrics.horizontalAdvance(text()) + 28, compact_ ? 26 : 30};
}

void TabPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = kit::themeSurface(this);
    QColor ink = kit::themeInk(this);
    if (selected_ && !compact_) {
        fill = kit::themeAccent(this);
        ink = kit::themeOnAccent(this);
    } else if (selected_) {
        fill = kit::themeSelected(this);
    }
    if (isDown())
        fill = fill.darker(108);
    QPainterPath outline;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    outline.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(outline, fill);
    painter.setFont(labelFont());
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- the page

const std::vector<std::pair<QString, QStringList>>& LocationEditor::tabGroups()
{
    // The order here is the order of the pills, and the first tab of a group is the one opened
    // when the group is chosen for the first time. Apart from header, photos and strip, the keys
    // are table names: they find the records in the snapshot and go to `RecordKind::of`.
    static const std::vector<std::pair<QString, QStringList>> groups = {
        {QStringLiteral("Hole"), {QStringLiteral("header")}},
        {QStringLiteral("Geology"),
            {QStringLiteral("strata"), QStringLiteral("moisture_bands"), QStringLiteral("consistency_bands"),
                QStringLiteral("discontinuities"), QStringLiteral("core_runs"), QStringLiteral("strength_bands"),
                QStringLiteral("weathering_bands"), QStringLiteral("defect_spacings")}},
        {QStringLiteral("Samples & tests"), {QStringLiteral("samples"), QStringLiteral("tests")}},
        {QStringLiteral("Hole construction"),
            {QStringLiteral("boring_methods"), QStringLiteral("resistance_bands"), QStringLiteral("return_bands"),
                QStringLiteral("installations")}},
        {QStringLiteral("Monitoring"), {QStringLiteral("groundwater"), QStringLiteral("progress")}},
        {QStringLiteral("Comments"), {QStringLiteral("comments")}},
        {QStringLiteral("Photos"), {QStringLiteral("photos")}},
        {QStringLiteral("Strip"), {QStringLiteral("strip")}},
    };
    return groups;
}

// A key in no group falls back to "Hole", so there is always a current group.
QString LocationEditor::groupOf(const QString& tab)
{
    for (const auto& [name, tabs] : tabGroups())
        if (tabs.contains(tab))
            return name;
    return QStringLiteral("Hole");
}

namespace {

const QStringList& tabsOf(const QString& group)
{
    for (const auto& entry : LocationEditor::tabGroups())
        if (entry.first == group)
            return entry.second;
    static const QStringList none;
    return none;
}

// A row of pills as wide as its pills, or as its area when that is wider; the area
// scrolls it sideways.
void fitRow(QWidget* row)
{
    // `QScrollArea` puts its widget inside a viewport, hence the area is the grandparent. Pills
    // needing 700 in a viewport of 400 give a row of 700 that scrolls; pills needing 300 give a
    // row of 400.
    auto* area = qobject_cast<QScrollArea*>(row->parentWidget() ? row->parentWidget()->parentWidget() : nullptr);
    const QSize hint = row->layout()->sizeHint();
    const int room = area ? area->viewport()->width() : hint.width();
    row->resize(std::max(hint.width(), room), area ? area->viewport()->height() : hint.height());
}

// The room kept at the right and the bottom of the body in the sidebar layout.
constexpr int sidePaneInset = 12;

// Any key but these three counts as a record table, so a new tab that is not a table must be added
// here.
bool isRecordTab(const QString& tab)
{
    return tab != QLatin1String("header") && tab != QLatin1String("photos") && tab != QLatin1String("strip");
}

} // namespace

// Builds the widgets first and starts the watches last, because their callbacks call `rebuild`,
// which uses the title, banners, rows and body.
LocationEditor::LocationEditor(ScreenServices services, QString locationUuid, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , locationUuid_(std::move(locationUuid))
    , state_(std::make_unique<State>(services.repository))
{
    setObjectName(QStringLiteral("locationEditor"));
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = kit::column(this, 0);

    spinner_ = new QWidget(this);
    auto* spinnerLayout = new QHBoxLayout(spinner_);
    spinnerLayout->addWidget(new kit::ActivitySpinner(22, spinner_), 0, Qt::AlignCenter);
    outer->addWidget(spinner_);

    content_ = new QWidget(this);
    outer->addWidget(content_);
    auto* column = kit::column(content_, 0);

    // The navigation bar: back, the hole's identifier, the add button.
    auto* bar = new QWidget(content_);
    bar->setFixedHeight(44);
    // One cell for the three: the title stands in the middle of the bar whatever the
    // widths of the buttons beside it.
    auto* barRow = new QGridLayout(bar);
    barRow->setContentsMargins(8, 0, 12, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("back"));
    back->setText(QStringLiteral("\u2039 Back"));
    back->setAutoRaise(true);
    back->setFocusPolicy(Qt::NoFocus);
    connect(back, &QToolButton::clicked, this, [this] {
        if (kit::PageStack* stack = kit::PageStack::of(this))
            stack->pop();
    });
    barRow->addWidget(back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("holeTitle"));
    barRow->addWidget(title_, 0, 0, Qt::AlignCenter);
    auto* add = new QToolButton(bar);
    add->setObjectName(QStringLiteral("add"));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    add->setFocusPolicy(Qt::NoFocus);
    connect(add, &QToolButton::clicked, this, [this] { this->add(); });
    add_ = add;
    barRow->addWidget(add, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(bar);

    // The two tab rows, each scrolling sideways.
    auto tabRowIn = [this, column](int height, QWidget*& row) {
        auto* area = new TabStripArea(content_);
        area->setFixedHeight(height);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->viewport()->setAutoFillBackground(false);
        // Made without a parent: `setWidget` puts the row into the area, which then owns it.
        row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->setSpacing(6);
        area->setWidget(row);
        column->addWidget(area);
        return area;
    };
    tabRowIn(46, groupRow_);
    tabRowArea_ = tabRowIn(38, tabRow_);

    // Why nothing can be changed here, before any record is opened.
    lockBanner_ = new kit::MessageBox(std::nullopt, false, content_);
    lockBanner_->setObjectName(QStringLiteral("holeLock"));
    lockBanner_->setContentsMargins(12, 0, 12, 8);
    lockBanner_->hide();
    column->addWidget(lockBanner_);
    // A hole the server did not take, and a device that cannot reach the server, say so.
    for (auto [banner, name] : {std::pair{&refusedBanner_, "holeRefused"}, std::pair{&offlineBanner_, "holeOffline"}}) {
        *banner = new kit::MessageBox(std::nullopt, false, content_);
        (*banner)->setObjectName(QString::fromLatin1(name));
        (*banner)->setContentsMargins(12, 0, 12, 8);
        (*banner)->hide();
        column->addWidget(*banner);
    }

    body_ = new QWidget(content_);
    auto* bodyRow = new QHBoxLayout(body_);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    // The tab's views share one place, so a list shown again keeps its size and layout.
    views_ = new QStackedWidget(body_);
    // With the width hint ignored, the stretch factors set in `rebuildBody` divide the width,
    // whatever the views would like.
    views_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    bodyRow->addWidget(views_, 1);
    line_ = new QWidget(body_);
    line_->setFixedWidth(1);
    line_->setAutoFillBackground(true);
    bodyRow->addWidget(line_);
    column->addWidget(body_, 1);
    content_->hide();

    // New records go into a fresh snapshot before the flag and the rebuild, so pills, lists and
    // strip are drawn from the same state.
    connect(&state_->records, &AllRecords::changed, this, [this] {
        state_->snapshot = std::make_shared<const kit::Json>(state_->records.records());
        shownStale_ = true;
        rebuild();
    });
    connect(&services_.reference, &ReferenceStore::changed, this, [this] {
        shownStale_ = true;
        rebuild();
    });
    // `read_` makes the claim a single decision: a hole that arrives in a later answer is shown
    // but not claimed. An answer without the hole puts the page back to the spinner.
    state_->hole = services_.repository.watchLocation(locationUuid_, [this](const std::optional<LocationOnDevice>& hole) {
        // The first answer decides the claim: a hole that is not here gets none.
        if (!read_) {
            read_ = true;
            if (hole) {
                claimed_ = hole->location;
                kit::runDetached(services_.claims.take(hole->location), "hole claim");
            }
        }
        hole_ = hole;
        shownStale_ = true;
        rebuild();
    });
    // Started after `changed` is connected, so the first records are not missed.
    state_->records.watch(locationUuid_);
    connect(&services_.sync, &kit::SyncEngine::changed, this, [this] { showNotices(); });
    state_->unresolved = services_.sync.queue().watchUnresolvedCount(
        [this](long long) { kit::runDetached(readRefusal(), "hole refusal"); });
}

// Picks the text by the server's verdict, stored as JSON in the mutation's result. A result that
// is absent, cannot be parsed or is no object gives the general text; only the reason
// "identifier_taken" names the identifier and advises renaming.
QString LocationEditor::refusedText(const kit::Mutation& create, const QString& identifier)
{
    kit::Json verdict;
    try {
        verdict = kit::parseJson(kit::toStdString(create.result.value_or(QString())));
    } catch (const std::exception&) {
        verdict = kit::Json::object();
    }
    if (verdict.is_object() && kit::textOr(verdict, "reason") == QLatin1String("identifier_taken"))
        return QStringLiteral("The server did not take this hole: another hole of the investigation is already "
                              "called ")
            + identifier
            + QStringLiteral(". Rename it under Needs review; what is added here waits for it and is sent with it.");
    return QStringLiteral("The server did not take this hole; it waits under Needs review. What is added here "
                          "waits for it and is sent with it.");
}

QCoro::Task<> LocationEditor::readRefusal()
{
    // The page may be closed while the queue is being read; the pointer is then null and no member
    // may be touched.
    QPointer<LocationEditor> self(this);
    auto reading = services_.sync.queue().unresolved();
    std::vector<kit::Mutation> unresolved = co_await std::move(reading);
    if (!self)
        co_return;
    // Cleared first, so that a refusal settled meanwhile disappears. Of several matching creates
    // the last in the list is kept.
    refusal_.reset();
    for (kit::Mutation& mutation : unresolved)
        if (mutation.uuid == locationUuid_ && mutation.operation == QLatin1String("create"))
            refusal_ = std::move(mutation);
    showNotices();
}

// Called from `rebuild`, on the sync engine's changes and after `readRefusal`. The refusal needs
// the hole for its identifier, so before the hole is read that banner stays hidden. Texts are set
// only when they differ, which spares the boxes needless updates.
void LocationEditor::showNotices()
{
    const std::optional<QString> refused =
        refusal_ && hole_ ? std::optional<QString>(refusedText(*refusal_, hole_->identifier())) : std::nullopt;
    if (refusedBanner_->text() != refused)
        refusedBanner_->setText(refused, false);
    refusedBanner_->setVisible(refused.has_value());
    const std::optional<QString> offline = services_.sync.offline()
        ? std::optional<QString>(QStringLiteral("Offline \u00B7 changes are kept on this device and sent once the "
                                                "server can be reached."))
        : std::nullopt;
    if (offlineBanner_->text() != offline)
        offlineBanner_->setText(offline, false);
    offlineBanner_->setVisible(offline.has_value());
}

// The watch callbacks capture `this`, so they are cancelled before the members go. Only a page
// that took a claim releases one.
LocationEditor::~LocationEditor()
{
    state_->hole.cancel();
    state_->unresolved.cancel();
    if (claimed_)
        services_.claims.releaseWhenSynced(*claimed_);
}

QAbstractButton* LocationEditor::addButton() const
{
    return add_;
}

// Null while the page shows the header form, the photos or the strip alone, and before the hole is
// read.
RecordList* LocationEditor::recordList() const
{
    return dynamic_cast<RecordList*>(tabView_);
}

QString LocationEditor::labelFor(const QString& tab) const
{
    if (tab == QLatin1String("header"))
        return QStringLiteral("Header");
    if (tab == QLatin1String("strip"))
        return QStringLiteral("Strip");
    if (tab == QLatin1String("photos"))
        return QStringLiteral("Photos");
    const RecordKind& kind = RecordKind::of(tab);
    // The schema's label wins; the kind's own plural serves while the reference data is not
    // loaded, lacks the type or leaves its label empty.
    if (auto reference = services_.reference.reference(); reference && reference->schema)
        if (RecordTypePtr type = reference->schema->type(tab); type && !type->label.isEmpty())
            return type->label;
    return kind.plural;
}

QString LocationEditor::addLabel() const
{
    if (tab_ == QLatin1String("photos"))
        return QStringLiteral("Add photo");
    if (!isRecordTab(tab_))
        return {};
    return QStringLiteral("Add ") + RecordKind::of(tab_).singular.toLower();
}

// False until the hole is read, and while `holeLockMessage` gives a reason against changes.
bool LocationEditor::mayAdd() const
{
    return hole_ && !holeLockMessage(*hole_);
}

bool LocationEditor::sidebar() const
{
    return kit::usesSidebar(this);
}

// The reference points into the current snapshot, so it must not be kept across a change of
// records.
const kit::Json& LocationEditor::recordsOf(const QString& tab) const
{
    const kit::Json& records = *state_->snapshot;
    const auto entry = records.find(tab.toStdString());
    return entry != records.end() && entry->is_array() ? *entry : noRecords();
}

// No value means the snapshot has no such table, as opposed to 0 for an empty one; the pills show
// no number for either.
std::optional<int> LocationEditor::countOf(const QString& tab) const
{
    const kit::Json& records = *state_->snapshot;
    const auto entry = records.find(tab.toStdString());
    if (entry == records.end() || !entry->is_array())
        return std::nullopt;
    return int(entry->size());
}

// The current tab is noted before the target group is looked up, so choosing the group already
// shown keeps its tab. Going from "core_runs" to Monitoring for the first time opens
// "groundwater"; choosing Geology again returns to "core_runs".
void LocationEditor::selectGroup(const QString& group)
{
    const QString current = groupOf(tab_);
    auto remember = std::find_if(lastTabs_.begin(), lastTabs_.end(), [&](const auto& e) { return e.first == current; });
    if (remember == lastTabs_.end())
        lastTabs_.emplace_back(current, tab_);
    else
        remember->second = tab_;
    auto last = std::find_if(lastTabs_.begin(), lastTabs_.end(), [&](const auto& e) { return e.first == group; });
    const QStringList& tabs = tabsOf(group);
    if (last != lastTabs_.end())
        tab_ = last->second;
    else if (!tabs.isEmpty())
        tab_ = tabs.front();
    rebuild();
}

void LocationEditor::selectTab(const QString& tab)
{
    tab_ = tab;
    rebuild();
}

// Strip and strata list get the selection as part of their input, so both are stale. The sheet
// opens after the rebuild; a uuid found in no stratum opens nothing, and no uuid only clears the
// selection.
void LocationEditor::selectStratum(const std::optional<QString>& uuid)
{
    stratum_ = uuid;
    shownStale_ = true;
    rebuild();
    if (!uuid)
        return;
    for (const kit::Json& record : recordsOf(QStringLiteral("strata")))
        if (kit::readString(record, "uuid") == *uuid) {
            openRecord(QStringLiteral("strata"), record);
            return;
        }
}

// Without `existing` the sheet is for a new record. The lock is tested in `add` and not here, so a
// record of a locked hole can still be opened.
void LocationEditor::openRecord(const QString& table, std::optional<kit::Json> existing)
{
    if (!hole_)
        return;
    const RecordKind& kind = RecordKind::of(table);
    const FieldServices field{services_.repository, services_.sync, services_.reference};
    kit::runDetached(RecordFormSheet::open(this, kind, *hole_, field, recordsOf(table), std::move(existing)),
        "record sheet");
}

// Reached from the button and from Ctrl+N, so it tests `mayAdd` itself: the key arrives also while
// the button is hidden.
void LocationEditor::add()
{
    if (!mayAdd())
        return;
    if (tab_ == QLatin1String("photos")) {
        if (auto* photos = dynamic_cast<PhotosPaneView*>(tabView_))
            photos->offer();
        return;
    }
    if (isRecordTab(tab_))
        openRecord(tab_, std::nullopt);
}

// Focus goes to the page so that Ctrl+N reaches it. The layout is compared again because the last
// rebuild may have run before the page had its place on screen.
void LocationEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (sidebar() != sidebarShown_)
        rebuild();
}

void LocationEditor::keyPressEvent(QKeyEvent* event)
{
    // Shift and Alt are masked out and do not matter, while Ctrl and Meta together match neither
    // case.
    const auto modifiers = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_N && (modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier)) {
        add();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LocationEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only crossing between the narrow and the sidebar layout needs the whole page brought up to
    // date; otherwise the pills and their rows are fitted to the new width.
    if (sidebar() != sidebarShown_)
        rebuild();
    else if (hole_)
        rebuildTabs(); // the add button's label follows the width
}

// The common path for bringing the page up to date. Callers whose data changed set `shownStale_`
// first; without it `rebuildBody` reuses the lists. The tab is compared with the one last shown,
// whose key `rebuildBody` stores at its end.
void LocationEditor::rebuild()
{
    if (!hole_) {
        content_->hide();
        spinner_->show();
        return;
    }
    spinner_->hide();
    content_->show();
    title_->setText(hole_->identifier());
    const std::optional<QString> lock = holeLockMessage(*hole_);
    if (lockBanner_->text() != lock)
        lockBanner_->setText(lock, false);
    // The header form says it at its top itself.
    lockBanner_->setVisible(lock.has_value() && tab_ != QLatin1String("header"));
    showNotices();
    // Compared first, since setting a style sheet makes Qt style the label afresh even when the
    // text is the same.
    if (const QString style = kit::textStyle(kit::themeInk(this), 17, 600); title_->styleSheet() != style)
        title_->setStyleSheet(style);
    rebuildTabs();
    rebuildBody(tabViewKey_ != tab_);
    emit rebuilt();
}

void LocationEditor::rebuildTabs()
{
    const bool side = sidebar();
    // The add button.
    const QString full = addLabel();
    const bool shown = mayAdd() && isRecordTab(tab_) ? true : mayAdd() && tab_ == QLatin1String("photos");
    add_->setVisible(shown);
    if (shown) {
        // From 17 characters the label is cut to "Add" on a page under 600 wide: "Add " with a
        // name of 13 letters is cut, "Add photo" with 9 characters is not.
        add_->setText(full.size() >= 17 && width() < 600 ? QStringLiteral("Add") : full);
        // Styled again only when the theme's accent changes.
        const QString style = QStringLiteral("color:%1;").arg(kit::cssColour(kit::themeAccent(this)));
        if (add_->styleSheet() != style) {
            QFont font = add_->font();
            font.setPixelSize(15);
            font.setWeight(QFont::DemiBold);
            add_->setFont(font);
            add_->setIcon(kit::flatIcon(kit::icons::plus(), kit::themeAccent(this)));
            add_->setStyleSheet(style);
        }
    }

    // This can run within a pill's own click, as `selectTab` and `selectGroup` lead here, so the
    // pills are hidden now and deleted by the event loop later. Deleting the layout items also
    // removes the stretch but does not delete the widgets.
    auto clear = [](QWidget* row, std::vector<TabPill*>& pills) {
        for (TabPill* pill : pills) {
            pill->hide();
            pill->deleteLater();
        }
        pills.clear();
        auto* layout = static_cast<QHBoxLayout*>(row->layout());
        while (QLayoutItem* item = layout->takeAt(0))
            delete item;
    };
    auto text = [](const QString& label, std::optional<int> count) {
        return count && *count != 0 ? label + QLatin1Char(' ') + QString::number(*count) : label;
    };

    clear(groupRow_, groupPills_);
    const QString currentGroup = groupOf(tab_);
    for (const auto& [name, tabs] : tabGroups()) {
        if (side && name == QLatin1String("Strip"))
            continue;
        std::optional<int> count;
        // A group of several tabs sums their counts: 3 groundwater records and no progress table
        // make "Monitoring 3".
        if (tabs.size() > 1) {
            int sum = 0;
            for (const QString& tab : tabs)
                sum += countOf(tab).value_or(0);
            count = sum;
        } else {
            count = countOf(tabs.front());
        }
        auto* pill = new TabPill(name, text(name, count), false, name == currentGroup, groupRow_);
        const QString group = name;
        connect(pill, &QAbstractButton::clicked, this, [this, group] { selectGroup(group); });
        groupRow_->layout()->addWidget(pill);
        pill->show(); // counted in the row's width at once
        groupPills_.push_back(pill);
    }
    static_cast<QHBoxLayout*>(groupRow_->layout())->addStretch(1);
    fitRow(groupRow_);

    clear(tabRow_, tabPills_);
    const QStringList& inGroup = tabsOf(currentGroup);
    tabRowArea_->setVisible(inGroup.size() > 1);
    if (inGroup.size() > 1) {
        for (const QString& tab : inGroup) {
            auto* pill = new TabPill(tab, text(labelFor(tab), countOf(tab)), true, tab == tab_, tabRow_);
            connect(pill, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
            tabRow_->layout()->addWidget(pill);
            pill->show();
            tabPills_.push_back(pill);
        }
        static_cast<QHBoxLayout*>(tabRow_->layout())->addStretch(1);
        fitRow(tabRow_);
    }
}

// Replaces only what has to change. In order: drop stale lists, update or remove the strip, find
// or make the tab's view, retire the old view, then set the shares of the row. It needs `hole_`,
// which `rebuild` has tested.
void LocationEditor::rebuildBody(bool tabChanged)
{
    const bool side = sidebar();
    sidebarShown_ = side;
    const LocationOnDevice& hole = *hole_;
    const FieldServices field{services_.repository, services_.sync, services_.reference};
    auto* row = static_cast<QHBoxLayout*>(body_->layout());
    if (line_->palette().color(QPalette::Window) != kit::themeLine(this)) {
        QPalette linePalette = line_->palette();
        linePalette.setColor(QPalette::Window, kit::themeLine(this));
        line_->setPalette(linePalette);
    }

    // The strip: beside every tab in the sidebar layout, else the strip tab's own view.
    const bool stale = shownStale_;
    shownStale_ = false;
    // The lists of the tabs visited stay while the records, the hole, the reference data
    // and the selection do: going back to a tab shows its list at once.
    if (stale) {
        for (RecordList* list : lists_) {
            // `tabView_` must not go on pointing at a list being deleted, as the code below casts
            // and compares it.
            if (list == tabView_)
                tabView_ = nullptr;
            views_->removeWidget(list);
            list->hide();
            list->deleteLater();
        }
        lists_.clear();
    }
    const bool stripShown = side || tab_ == QLatin1String("strip");
    // A strip that is up to date is left alone, so a change of tab beside it does not give it new
    // input.
    if (stripShown && (!strip_ || stale)) {
        QPointer<LocationEditor> self(this);
        StripViewInput input{
            .finalDepth = kit::readNumber(hole.data(), "final_depth"),
            .groundLevel = kit::readNumber(hole.data(), "ground_level"),
            .records = state_->snapshot,
            .reference = services_.reference.reference(),
            .selected = stratum_,
        };
        input.identifier = hole.identifier();
        // Selecting gives the strip new input: done after the strip's own click is over.
        input.selectStratum = [self](const std::optional<QString>& uuid) {
            QMetaObject::invokeMethod(
                self, [self, uuid] {
                    if (self)
                        self->selectStratum(uuid);
                },
                Qt::QueuedConnection);
        };
        input.openSheet = [self, hole, &repository = services_.repository,
                              &reference = services_.reference]() -> QCoro::Task<> {
            if (!self)
                co_return;
            auto opening = openLogSheet(self, repository, reference, hole);
            co_await std::move(opening);
        };
        if (strip_)
            strip_->setInput(std::move(input));
        else
            strip_ = new StripView(std::move(input), body_);
    } else if (!stripShown && strip_) {
        strip_->hide();
        strip_->deleteLater();
        strip_ = nullptr;
    }

    // The view of the tab; in the sidebar layout the strip tab shows the strata.
    QString shownTab = tab_;
    // `tab_` itself stays "strip", so when the window narrows again the strip tab returns.
    if (side && tab_ == QLatin1String("strip"))
        shownTab = QStringLiteral("strata");
    QWidget* view = nullptr;
    if (shownTab == QLatin1String("strip")) {
        view = nullptr;
    } else if (shownTab == QLatin1String("header")) {
        // While the tab stays, new data goes into the form already open through `setHole`; a form
        // is built only on entering the tab.
        if (auto* header = dynamic_cast<HeaderFormView*>(tabView_); header && !tabChanged) {
            header->setHole(hole);
            view = header;
        } else {
            view = new HeaderFormView(field, hole, nullptr, nullptr, body_, &HeaderDrafts::of(*this));
        }
    } else if (shownTab == QLatin1String("photos")) {
        if (auto* photos = dynamic_cast<PhotosPaneView*>(tabView_); photos && !tabChanged) {
            photos->setHole(hole);
            view = photos;
        } else {
            view = new PhotosPaneView(field, hole, body_);
        }
    } else if (auto cached = std::find_if(lists_.begin(), lists_.end(),
                   [&](RecordList* list) { return list->objectName() == QStringLiteral("recordList:") + shownTab; });
               cached != lists_.end()) {
        // Lists are found by object name, "recordList:" and the table, so `RecordList` must name
        // itself that way for reuse to work.
        view = *cached;
    } else {
        QPointer<LocationEditor> self(this);
        const QString table = shownTab;
        auto* list = new RecordList(
            RecordListInput{
                .kind = &RecordKind::of(shownTab),
                .hole = hole,
                .records = recordsOf(shownTab),
                .reference = services_.reference.reference(),
                .selected = shownTab == QLatin1String("strata") ? stratum_ : std::nullopt,
                .onOpen =
                    [self, table](const kit::Json& record) {
                        if (self)
                            self->openRecord(table, record);
                    },
                .onRefresh = [&engine = services_.sync]() -> QCoro::Task<> { return engine.sync(); },
            },
            body_);
        lists_.push_back(list);
        view = list;
    }
    // The old view is deleted only if it is not a kept list; a list stays hidden in the stack for
    // the next visit.
    if (view != tabView_ && tabView_ && std::find(lists_.begin(), lists_.end(), tabView_) == lists_.end()) {
        views_->removeWidget(tabView_);
        tabView_->hide();
        tabView_->deleteLater();
    }
    tabView_ = view;
    tabViewKey_ = tab_;

    if (tabView_) {
        // A kept list is in the stack already and must not be added twice.
        if (views_->indexOf(tabView_) < 0)
            views_->addWidget(tabView_);
        views_->setCurrentWidget(tabView_);
    }
    // On the narrow strip tab there is no view, and hiding the stack leaves the strip the whole
    // width.
    views_->setVisible(tabView_ != nullptr);
    row->setStretchFactor(views_, side ? 5 : 1);
    line_->setVisible(side);
    // Beside the list the strip keeps clear of the panel's rounded corners, so its last
    // column and its scroll bar stand whole inside the pane.
    row->setContentsMargins(0, 0, side ? sidePaneInset : 0, side ? sidePaneInset : 0);
    if (strip_) {
        if (row->indexOf(strip_) < 0) {
            strip_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
            row->addWidget(strip_);
        }
        row->setStretchFactor(strip_, side ? 4 : 1);
        strip_->show();
    }
}

} // namespace drelk
