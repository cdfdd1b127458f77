/*
 * Shows one investigation with its holes and lets the user add more. Three inputs feed the page:
 * the holes from a repository watch, the investigation's own row, and the uuids of changes waiting
 * in review. They arrive independently, and each stores its part and calls build(), which redraws
 * everything from the stored state, so their order does not matter. Adding runs from the "+"
 * button through chooseType() and addHole() to a sync. The coroutines hold a guarded pointer to
 * the screen, since it may be closed while they wait.
 */
#include "app/screens/investigation_screen.h"

#include "app/data/repository.h"
#include "app/log/reference.h"
#include "app/screens/hole/location_editor.h"
#include "app/screens/home_screen.h"
#include "app/screens/new_hole_sheet.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/page_stack.h"
#include "core/src/sync/mutation_queue.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/frosted_bar.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/ui/shared_views.h"

#include <nlohmann/json.hpp>

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace drelk {

// A final depth of 12.5 reads "12.50 m" between the labels of the type and the status.
QString holeSubtitle(const LocationOnDevice& hole)
{
    // A hole without a final depth shows none, not "0.00 m".
    QStringList parts{Vocab::label(hole.type())};
    if (const auto depth = kit::readNumber(hole.data(), "final_depth"))
        parts << QString::number(*depth, 'f', 2) + QStringLiteral(" m");
    parts << Vocab::label(hole.status());
    return parts.join(QStringLiteral(" · "));
}

// The first match wins: a locked hole with a change in review says "Needs review", not "Locked".
// An unsent change is mentioned only for a hole held by this device.
QString holeTrailing(const LocationOnDevice& hole, bool inReview)
{
    if (inReview)
        return QStringLiteral("Needs review");
    if (kit::flag(hole.data(), "is_locked"))
        return QStringLiteral("Locked");
    if (hole.heldHere())
        return hole.location.dirty ? QStringLiteral("Unsent") : QString();
    // Reached only when the hole is not held here; the dereference relies on a claim existing
    // then. A missing or empty device name falls back to "Held".
    const QString device = hole.claim->deviceName.value_or(QString());
    return device.isEmpty() ? QStringLiteral("Held") : device;
}

// The first count leaves out the holes in review: of 5 holes with 2 in review, build() passes 3
// and 2, giving "3 holes · 2 needs review".
QString holeCountsText(qsizetype holes, qsizetype inReview)
{
    const QString count = holeCountText(holes);
    return inReview == 0 ? count : count + QStringLiteral(" · %1 needs review").arg(inReview);
}

InvestigationScreen::InvestigationScreen(ScreenServices services, QString investigationUuid, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , uuid_(std::move(investigationUuid))
    , heading_(new kit::PageHeading(QString(), holeCountText(0)))
    , body_(new QWidget)
{
    setObjectName(QStringLiteral("investigationScreen"));
    auto* content = new QWidget;
    auto* column = kit::column(content, 0);
    heading_->setContentsMargins(16, 8, 16, 12);
    column->addWidget(heading_);
    bodyColumn_ = kit::column(body_, 0);
    bodyColumn_->setContentsMargins(16, 0, 16, 0);
    column->addWidget(body_);
    column->addSpacing(24);
    // A pull on the list of holes syncs, as on every list of the phone.
    kit::SyncEngine& engine = services_.sync;
    page_ = new kit::LargeTitlePage(
        QString(), {content}, [&engine]() -> QCoro::Task<> { return engine.sync(); }, nullptr, this);
    // The number stands in the bar; the heading below carries the title.
    page_->largeTitle()->hide();
    add_ = new QToolButton(page_->bar());
    add_->setObjectName(QStringLiteral("addHole"));
    add_->setText(QStringLiteral("+"));
    add_->setToolTip(QStringLiteral("Add a hole"));
    add_->setAutoRaise(true);
    add_->setCursor(Qt::PointingHandCursor);
    // The cast is unchecked, so the page's bar must keep a grid layout.
    static_cast<QGridLayout*>(page_->bar()->layout())->addWidget(add_, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(add_, &QToolButton::clicked, this, [this] { kit::runDetached(chooseType(), "Adding a hole"); });
    kit::column(this, 0)->addWidget(page_);
    // Fills the page before either watch has reported, from an empty document and no holes.
    build();
    watch_ = services_.repository.watchLocations(uuid_, [this](const std::vector<LocationOnDevice>& holes) {
        // The holes are shown at once; the investigation's row is read afterwards and causes a
        // second build only if it differs.
        holes_ = holes;
        build();
        kit::runDetached(readInvestigation(), "Reading an investigation");
    });
    // The count serves just as a signal; which records are concerned is read from the queue.
    review_ = services_.sync.queue().watchUnresolvedCount(
        [this](long long) { kit::runDetached(readReview(), "Reading the changes in review"); });
}

std::optional<QString> InvestigationScreen::emptyText() const
{
    return emptyText_;
}

QCoro::Task<> InvestigationScreen::readInvestigation()
{
    QPointer<InvestigationScreen> self(this);
    auto reading = services_.repository.investigation(uuid_);
    std::optional<Investigation> row = co_await std::move(reading);
    // The guard is tested first, because comparing with investigation_ would touch a destroyed
    // screen.
    if (!self || row == investigation_)
        co_return;
    investigation_ = std::move(row);
    build();
}

QCoro::Task<> InvestigationScreen::readReview()
{
    QPointer<InvestigationScreen> self(this);
    auto reading = services_.sync.queue().unresolved();
    const std::vector<kit::Mutation> refused = co_await std::move(reading);
    if (!self)
        co_return;
    // A set, as one record can have several changes in review. The uuids are not narrowed to this
    // investigation; build() looks up its own holes, so others have no effect.
    QSet<QString> uuids;
    for (const kit::Mutation& mutation : refused)
        uuids.insert(mutation.uuid);
    // The same set again needs no rebuild, which would replace all the tiles.
    if (uuids == inReview_)
        co_return;
    inReview_ = std::move(uuids);
    build();
}

void InvestigationScreen::build()
{
    // Before the row is read the document is an empty object, so the heading falls back to "New
    // investigation" and "+" is visible.
    const kit::Json document = investigation_ ? kit::decodeDocument(investigation_->data) : kit::Json::object();
    const bool editable = investigationEditable(document);
    page_->barTitle()->setText(kit::textOr(document, "number"));
    // Must follow the text, on which the size hint depends; it keeps the number from being
    // squeezed in the bar.
    page_->barTitle()->setMinimumWidth(page_->barTitle()->sizeHint().width());
    add_->setVisible(editable);
    add_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;")
        + kit::textStyle(kit::themeAccent(this), 26) + QStringLiteral("}"));
    const qsizetype waiting = std::count_if(holes_.begin(), holes_.end(),
        [this](const LocationOnDevice& hole) { return inReview_.contains(hole.location.uuid); });
    heading_->setTexts(investigationHeading(document),
        holeCountsText(qsizetype(holes_.size()) - waiting, waiting) + (editable ? QString() : QStringLiteral(" · finalised")));

    tiles_.clear();
    // shown_ is either the empty state or the group, so one pointer is enough to replace what the
    // last build left.
    if (shown_)
        shown_->deleteLater();
    if (holes_.empty()) {
        emptyText_ = editable ? QStringLiteral("Add a borehole or test pit with the + button. It is created on this device "
                                               "and reaches the office on the next sync.")
                              : QStringLiteral("This investigation is finalised and cannot be added to.");
        auto* empty = new kit::EmptyState(kit::icons::cylinder(), QStringLiteral("No holes yet"), *emptyText_, body_);
        empty->setObjectName(QStringLiteral("noHoles"));
        empty->setMinimumHeight(300);
        shown_ = empty;
    } else {
        // Makes emptyText() report nothing while there are holes.
        emptyText_.reset();
        auto* group = new InsetGroup(body_);
        group->setObjectName(QStringLiteral("holeList"));
        for (const LocationOnDevice& hole : holes_) {
            const QString uuid = hole.location.uuid;
            auto* tile = new ListTile(hole.identifier(), holeSubtitle(hole), holeTrailing(hole, inReview_.contains(uuid)), [this, uuid] {
                // The stack is looked up at the tap, not when the tile is built.
                if (kit::PageStack* stack = kit::PageStack::of(this))
                    stack->push(new LocationEditor(services_, uuid));
            });
            tile->setObjectName(QStringLiteral("hole:") + uuid);
            // The icon is muted for a hole that is locked or held elsewhere, but its tile still
            // opens the editor.
            tile->setLeading(hole.type() == QLatin1String("trial_pit") ? kit::icons::shovel() : kit::icons::cylinder(),
                kit::flag(hole.data(), "is_locked") || !hole.heldHere());
            group->add(tile);
            tiles_.push_back(tile);
        }
        shown_ = group;
    }
    bodyColumn_->addWidget(shown_);
}

QCoro::Task<> InvestigationScreen::chooseType()
{
    QPointer<InvestigationScreen> self(this);
    auto choosing = kit::showActionSheet(this, QStringLiteral("Add to this investigation"),
        {kit::SheetAction{.label = QStringLiteral("Borehole")}, kit::SheetAction{.label = QStringLiteral("Test pit")}});
    // Empty when the sheet is closed without a choice. The number is the position in the list
    // above, so 0 is the borehole; reordering the actions means changing the mapping below.
    const std::optional<int> choice = co_await std::move(choosing);
    if (!self || !choice)
        co_return;
    auto adding = addHole(*choice == 0 ? QStringLiteral("borehole") : QStringLiteral("trial_pit"));
    co_await std::move(adding);
}

// The type is taken by value, so it lives in the coroutine across its waits.
QCoro::Task<> InvestigationScreen::addHole(QString locationType)
{
    QPointer<InvestigationScreen> self(this);
    kit::SyncEngine& engine = services_.sync;
    // A snapshot of the identifiers in use when the sheet opens; holes arriving while it is open
    // are not added to it.
    QStringList existing;
    for (const LocationOnDevice& hole : holes_)
        existing << hole.identifier();
    auto showing = NewHoleSheet::show(this, services_, uuid_, std::move(locationType), std::move(existing));
    const bool added = co_await std::move(showing);
    // The sync runs detached, so adding ends without waiting for it; a cancelled sheet starts
    // none.
    if (self && added)
        kit::runDetached(engine.sync(), "Syncing a new hole");
}

} // namespace drelk
