/*
 * Lists the investigations on the device and narrows them by segment and search text. The
 * repository watch calls show(), which drops unchanged lists and otherwise has rebuild() make one
 * tile for each investigation. After that filter() only shows and hides tiles, so typing or
 * switching segment creates none. It relies on tiles_ and investigations_ having the same order
 * and length, and does nothing before the first list. The text helpers, ListTile and InsetGroup
 * are also used by the investigation screen.
 */
#include "app/screens/home_screen.h"

#include "app/data/repository.h"
#include "app/screens/investigation_screen.h"
#include "app/widgets/one_line_label.h"
#include "app/widgets/review/sync_review_screen.h"
#include "core/src/json_values.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/page_stack.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/sync_status_pill.h"
#include "core/src/ui/text_fields.h"

#include <nlohmann/json.hpp>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

// A flag in "is_editable" wins over the status: false with status "draft" is not editable. An
// empty document has neither and counts as editable, which the investigation screen meets before
// its row is read.
bool investigationEditable(const kit::Json& document)
{
    if (const std::optional<bool> editable = kit::readBool(document, "is_editable"))
        return *editable;
    return kit::textOr(document, "status", QStringLiteral("draft")) != QLatin1String("final");
}

QString investigationHeading(const kit::Json& document)
{
    // One the server has not numbered yet, without a title, is a "New investigation", as
    // the desktop's tree calls it: never a blank line.
    for (const char* key : {"title", "number"})
        if (const QString text = kit::textOr(document, key).trimmed(); !text.isEmpty())
            return text;
    return QStringLiteral("New investigation");
}

// Zero takes the plural: "0 holes".
QString holeCountText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 hole") : QStringLiteral("%1 holes").arg(count);
}

// For example "GI-12 · Mill Lane · 3 holes · 2 to send"; without number, project and pending
// changes just "3 holes" remains. The hole count is added unconditionally, so the line is never
// empty.
QString investigationSubtitle(const InvestigationOnDevice& investigation)
{
    QStringList parts;
    if (const QString number = investigation.number().trimmed(); !number.isEmpty())
        parts << number;
    const QString project = investigation.projectName();
    if (!project.isEmpty())
        parts << project;
    parts << holeCountText(investigation.holeCount);
    if (investigation.pendingCount > 0)
        parts << QStringLiteral("%1 to send").arg(investigation.pendingCount);
    return parts.join(QStringLiteral(" · "));
}

// --- ListTile ---

ListTile::ListTile(const QString& title, const QString& subtitle, const QString& trailing, std::function<void()> onTap,
    QWidget* parent)
    : QAbstractButton(parent)
    , onTap_(std::move(onTap))
    , leading_(new QLabel(this))
    , title_(new OneLineLabel(title, this))
    , subtitle_(new OneLineLabel(subtitle, this))
    , trailing_(new QLabel(trailing, this))
    , chevron_(new QLabel(QStringLiteral("›"), this))
{
    // paintEvent() does not draw this text, title_ does; it gives the button a name for
    // accessibility tools.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Presses must land on the tile itself, or the button would not see them as its own.
    for (QLabel* label : {leading_, title_, subtitle_, trailing_, chevron_})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    leading_->setFixedSize(22, 22);
    leading_->setStyleSheet(QStringLiteral("background:transparent;"));
    leading_->hide();
    subtitle_->setVisible(!subtitle.isEmpty());
    trailing_->setVisible(!trailing.isEmpty());
    trailing_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(leading_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The stretch gives spare width to the texts and so pushes the trailing text and chevron to
    // the right edge.
    row->addLayout(texts, 1);
    row->addWidget(trailing_);
    row->addWidget(chevron_);
    setMinimumHeight(44);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_)
            onTap_();
    });
    restyle();
}

// The icon is stored, not just drawn, because restyle() has to render it again whenever the
// colours change.
void ListTile::setLeading(const kit::IconData& icon, bool muted)
{
    icon_ = icon;
    muted_ = muted;
    leading_->show();
    restyle();
}

// The colours are looked up through the widget, so they can change when it is polished, gets
// another parent or another style. The base class handles the event first. restyle() sets style
// sheets on the child labels and not on the tile, so it does not send the tile another
// StyleChange.
bool ListTile::event(QEvent* event)
{
    const bool handled = QAbstractButton::event(event);
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::ParentChange:
    case QEvent::StyleChange: restyle(); break;
    default: break;
    }
    return handled;
}

void ListTile::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter go through click(), the same path as a tap; the other keys, Space among
    // them, are left to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ListTile::restyle()
{
    const QColor ink = kit::themeInk(this);
    const QColor muted = kit::themeMuted(this);
    title_->setStyleSheet(kit::textStyle(ink, 16, 500));
    subtitle_->setStyleSheet(kit::textStyle(muted, 13));
    trailing_->setStyleSheet(kit::textStyle(muted, 15));
    chevron_->setStyleSheet(kit::textStyle(muted, 22));
    // The colour is baked into the pixmap, and the device pixel ratio keeps it sharp on dense
    // screens.
    if (icon_)
        leading_->setPixmap(kit::oneToneIcon(*icon_, 22, muted_ ? muted : ink, devicePixelRatioF()));
}

// At rest nothing is painted, so the group's surface shows through; the fill marks a pressed or
// focused tile.
void ListTile::paintEvent(QPaintEvent*)
{
    if (!isDown() && !hasFocus())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), kit::tertiaryFill(kit::themeIsDark(this)));
}

QSize ListTile::sizeHint() const
{
    // A layout 36 high still reports 44, while a taller one keeps its height.
    return layout()->sizeHint().expandedTo(QSize(0, 44));
}

// --- InsetGroup ---

InsetGroup::InsetGroup(QWidget* parent)
    : QWidget(parent)
{
    // Installs the layout that add() and paintEvent() use without a check.
    kit::column(this, 0);
}

void InsetGroup::add(QWidget* tile)
{
    tile->setParent(this);
    layout()->addWidget(tile);
}

void InsetGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, kit::themeSurface(this));
    // Keeps the separators inside the rounded corners.
    painter.setClipPath(path);
    painter.setPen(QPen(kit::themeLine(this), 1));
    bool first = true;
    for (int i = 0; i < layout()->count(); ++i) {
        QWidget* tile = layout()->itemAt(i)->widget();
        // Hidden tiles are skipped without clearing "first", so a filtered list never starts with
        // a line above its first visible tile.
        if (!tile || tile->isHidden())
            continue;
        if (!first)
            painter.drawLine(QPointF(16, tile->y() + 0.5), QPointF(width(), tile->y() + 0.5));
        first = false;
    }
}

// --- HomeScreen ---

HomeScreen::HomeScreen(ScreenServices services, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , segments_(new QWidget)
    , mineSegment_(new QPushButton(QStringLiteral("My jobs"), segments_))
    , allSegment_(new QPushButton(QStringLiteral("All open investigations"), segments_))
    , search_(new kit::IosTextField(kit::InputDecoration{.label = {}, .hint = QStringLiteral("Investigation, job or project")}))
    , spinner_(new kit::ActivitySpinner(28))
    , body_(new QWidget)
{
    setObjectName(QStringLiteral("homeScreen"));
    auto* header = new QWidget;
    auto* headerColumn = kit::column(header, 0);
    headerColumn->setContentsMargins(16, 0, 16, 12);
    auto* segmentRow = new QHBoxLayout(segments_);
    segmentRow->setContentsMargins(0, 0, 0, 10);
    segmentRow->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the other.
    auto* choices = new QButtonGroup(this);
    for (QPushButton* segment : {mineSegment_, allSegment_}) {
        segment->setCheckable(true);
        segment->setMinimumHeight(32);
        choices->addButton(segment);
        segmentRow->addWidget(segment, 1);
    }
    mineSegment_->setObjectName(QStringLiteral("segment:mine"));
    allSegment_->setObjectName(QStringLiteral("segment:all"));
    // Matches the initial value of mine_; setting it in code emits no clicked signal, so filter()
    // is not run here.
    mineSegment_->setChecked(true);
    connect(mineSegment_, &QPushButton::clicked, this, [this] { mine_ = true; filter(); });
    connect(allSegment_, &QPushButton::clicked, this, [this] { mine_ = false; filter(); });
    segments_->hide();
    headerColumn->addWidget(segments_);
    search_->setObjectName(QStringLiteral("investigationSearch"));
    search_->field()->setClearButtonEnabled(true);
    connect(&search_->controller(), &kit::TextController::changed, this, &HomeScreen::filter);
    headerColumn->addWidget(search_);

    bodyColumn_ = kit::column(body_, 0);
    bodyColumn_->setContentsMargins(16, 0, 16, 0);
    // Until the first list: the spinner, filling the page under the search field.
    auto* waiting = new QWidget(body_);
    auto* waitingColumn = kit::column(waiting, 0);
    waitingColumn->setContentsMargins(0, 120, 0, 120);
    waitingColumn->addWidget(spinner_, 0, Qt::AlignHCenter);
    bodyColumn_->addWidget(waiting);

    auto* pill = new kit::SyncStatusPill;
    pill->follow(services_.sync);
    connect(pill, &kit::SyncStatusPill::reviewRequested, this, [this] { pushSyncReview(this, services_); });
    // The refresh captures the engine alone and does not depend on the screen.
    kit::SyncEngine& engine = services_.sync;
    page_ = new kit::LargeTitlePage(QStringLiteral("Investigations"), {header, body_},
        [&engine]() -> QCoro::Task<> { return engine.sync(); }, pill, this);
    kit::column(this, 0)->addWidget(page_);
    // Subscribed last, as show() uses the widgets built above. watch_ is also the last member
    // declared, so it is destroyed before the members its callback touches.
    watch_ = services_.repository.watchInvestigations(
        [this](const std::vector<InvestigationOnDevice>& investigations) { show(investigations); });
}

QLineEdit* HomeScreen::searchField() const
{
    return search_->field();
}

// Asks isHidden() and not isVisible(), so the answer follows the filter even while the screen
// itself is not showing.
std::vector<ListTile*> HomeScreen::tiles() const
{
    std::vector<ListTile*> shown;
    for (ListTile* tile : tiles_)
        if (!tile->isHidden())
            shown.push_back(tile);
    return shown;
}

std::optional<QString> HomeScreen::emptyTitle() const
{
    if (!empty_ || empty_->isHidden())
        return std::nullopt;
    return emptyTitle_;
}

bool HomeScreen::waiting() const
{
    return !arrived_;
}

void HomeScreen::show(std::vector<InvestigationOnDevice> investigations)
{
    // The stream gives the list again after changes the list does not show; the tiles
    // stay as they are then.
    if (arrived_ && investigations == investigations_)
        return;
    // Until this is set the comparison above is skipped, so an empty first list still gets here
    // and replaces the spinner with the empty state.
    arrived_ = true;
    investigations_ = std::move(investigations);
    rebuild();
}

void HomeScreen::rebuild()
{
    // The spinner was moved into the waiting widget by its layout; hiding that parent also removes
    // its 120-pixel margins.
    spinner_->parentWidget()->hide();
    // An iOS segmented control: the chosen segment raised on a grey track.
    segments_->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;border-radius:7px;background:%1;color:%2;font-size:13px;margin:2px 0;}"
        "QPushButton:checked{background:%3;font-weight:600;}")
                                 .arg(kit::cssColour(kit::tertiaryFill(kit::themeIsDark(this))),
                                     kit::cssColour(kit::themeInk(this)), kit::cssColour(kit::themeSurface(this))));
    // These are plain pointers to tiles the old group owns, so they are dropped before the group
    // goes.
    tiles_.clear();
    if (group_)
        group_->deleteLater();
    group_ = new InsetGroup(body_);
    group_->setObjectName(QStringLiteral("investigationList"));
    group_->hide();
    for (const InvestigationOnDevice& investigation : investigations_) {
        const kit::Json document = investigation.data();
        // Copied into the tap action, because investigations_ may be replaced while the tile
        // exists.
        const QString uuid = investigation.investigation.uuid;
        auto* tile = new ListTile(investigationHeading(document), investigationSubtitle(investigation),
            investigationEditable(document) ? QString() : QStringLiteral("Final"), [this, uuid] { open(uuid); });
        tile->setObjectName(QStringLiteral("investigation:") + uuid);
        group_->add(tile);
        // Tiles go in without gaps: filter() uses the index of an investigation to find its tile.
        tiles_.push_back(tile);
    }
    bodyColumn_->addWidget(group_);
    filter();
}

void HomeScreen::filter()
{
    // Typing can reach this before the first list, when group_ is still null.
    if (!arrived_)
        return;
    bool ownJobs = false;
    for (const InvestigationOnDevice& investigation : investigations_)
        ownJobs = ownJobs || investigation.mine();
    // With "My jobs" chosen but no investigation of the user's own, the choice is ignored and the
    // segments hide; otherwise such a user would face an empty list with no way to switch.
    const bool mineOnly = mine_ && ownJobs;
    segments_->setVisible(ownJobs);
    const QString query = search_->controller().text();
    int visible = 0;
    // Tiles shown while their group is visible lay the whole group out again one by one;
    // hidden, it is laid out once when it shows.
    group_->hide();
    for (size_t i = 0; i < investigations_.size(); ++i) {
        const InvestigationOnDevice& investigation = investigations_[i];
        const bool shown = (!mineOnly || investigation.mine()) && investigation.matches(query);
        tiles_[i]->setVisible(shown);
        visible += shown ? 1 : 0;
    }
    group_->setVisible(visible > 0);

    QString title, text;
    // The search comes first: with "My jobs" on and a query that finds nothing, the advice is
    // about the search and not the segment. Spaces alone do not count as a query here.
    if (!query.trimmed().isEmpty()) {
        title = QStringLiteral("No investigations match");
        text = QStringLiteral("Try part of the investigation number, the job or the project.");
    } else if (mineOnly) {
        title = QStringLiteral("No investigations on your jobs");
        text = QStringLiteral("Switch to all open investigations to see the rest of the workspace.");
    } else {
        title = QStringLiteral("No open investigations");
        text = QStringLiteral(
            "Investigations started in the office arrive here with the next sync, ready to log without signal.");
    }
    if (visible > 0) {
        // Hidden and not deleted, so it can be shown again if the same title is needed later.
        if (empty_)
            empty_->hide();
        return;
    }
    // Each title has one fixed text, so comparing titles is enough to know whether the widget can
    // be reused.
    if (!empty_ || emptyTitle_ != title) {
        if (empty_)
            empty_->deleteLater();
        empty_ = new kit::EmptyState(kit::icons::stack2(), title, text, body_);
        empty_->setObjectName(QStringLiteral("noInvestigations"));
        empty_->setMinimumHeight(320);
        bodyColumn_->addWidget(empty_);
        emptyTitle_ = title;
    }
    empty_->show();
}

void HomeScreen::open(const QString& uuid)
{
    // Outside a page stack there is nowhere to push the screen, so a tap does nothing.
    kit::PageStack* stack = kit::PageStack::of(this);
    if (!stack)
        return;
    // Made inside the stack, so that it takes the window's theme from the start.
    auto* screen = new InvestigationScreen(services_, uuid, stack);
    // The back action may be kept longer than the stack lives; the guarded pointer then reads null
    // and the action does nothing.
    QPointer<kit::PageStack> guard(stack);
    screen->page()->setOnBack([guard] {
        if (guard)
            guard->pop();
    });
    stack->push(screen);
}

} // namespace drelk
