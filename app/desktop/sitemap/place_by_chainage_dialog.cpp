/*
 * Moves an existing hole to a chainage and offset along an alignment. PlaceByChainageView works
 * out the position as the user types and closes with a ChainagePlacement; it writes nothing.
 * showPlaceByChainageDialog offers it the editable holes alone, then checks the stored lock of the
 * chosen hole again before writing the fields made by placedFields. A sync is asked for after a
 * successful write.
 */
#include "app/desktop/sitemap/place_by_chainage_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/commands/command_targets.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/holes/hole_write_lock.h"
#include "app/desktop/sitemap/alignment_dialog.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

constexpr int chainageDialogWidth = 420;

} // namespace

// holeWriteLock gives a value when something forbids writing, so a hole is editable when there is
// none.
ChainageHole chainageHoleOf(const LocationOnDevice& row)
{
    return {.editable = !holeWriteLock(row).has_value(), .identifier = row.identifier(), .uuid = row.location.uuid};
}

// Latitude and longitude are written even without a grid, as null, so that the hole does not keep
// the geographic position of its old place.
kit::Json placedFields(QPointF position, const std::optional<GridSystem>& grid)
{
    kit::Json fields = {{"easting", kit::roundHalfAway(position.x(), 3)},
                        {"northing", kit::roundHalfAway(position.y(), 3)},
                        {"latitude", nullptr},
                        {"longitude", nullptr}};
    if (grid) {
        // Converted from the unrounded position, so the rounding of easting and northing does not
        // carry over into the degrees. Seven decimals of a degree are about a centimetre on the
        // ground.
        const GeographicPosition geographic = grid->toGeographic(position.x(), position.y());
        fields["latitude"] = kit::roundHalfAway(geographic.latitude, 7);
        fields["longitude"] = kit::roundHalfAway(geographic.longitude, 7);
    }
    return fields;
}

PlaceByChainageView::PlaceByChainageView(kit::OfficeDialog& dialog, SiteAlignment alignment,
                                         std::vector<ChainageHole> holes)
    : dialog_(dialog), alignment_(std::move(alignment)), holes_(std::move(holes))
{
    setObjectName(QStringLiteral("placeByChainageDialog"));
    setFixedWidth(chainageDialogWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Place a hole along ") + alignment_.name);
    title->setProperty("officeRole", "dialogTitle");
    title->setWordWrap(true);
    column->addWidget(title);

    // No hole is chosen at first: setting a position moves the hole. Typing finds one by
    // any part of its identifier.
    hole_ = new QComboBox;
    hole_->setObjectName(QStringLiteral("chainageHole"));
    hole_->setEditable(true);
    // Without this, Return on an unknown text would add it as an item, and the items would no
    // longer match the holes index for index.
    hole_->setInsertPolicy(QComboBox::NoInsert);
    for (const ChainageHole& hole : holes_)
        hole_->addItem(hole.identifier, hole.uuid);
    // Adding the first item to an empty box makes it current, so the choice has to be taken back.
    hole_->setCurrentIndex(-1);
    hole_->lineEdit()->setPlaceholderText(QStringLiteral("Type to find the hole"));
    // Inline completion can only extend what was typed from its start; a match in the middle of an
    // identifier needs the popup list.
    hole_->completer()->setCompletionMode(QCompleter::PopupCompletion);
    hole_->completer()->setFilterMode(Qt::MatchContains);
    hole_->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    column->addWidget(unitField(QStringLiteral("Hole"), hole_, {}));

    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    chainage_ = new QLineEdit(QString::number(alignment_.startChainage, 'f', 0));
    chainage_->setObjectName(QStringLiteral("chainage"));
    offset_ = new QLineEdit(QStringLiteral("0"));
    offset_->setObjectName(QStringLiteral("offset"));
    // The sign of an offset depends on the alignment, so the side that counts as positive is said
    // beside the field.
    offsetNote_ = new QLabel(alignment_.rightPositive ? QStringLiteral("right is +") : QStringLiteral("left is +"));
    fields->addWidget(unitField(QStringLiteral("Chainage"), chainage_, QStringLiteral("m")), 1, Qt::AlignTop);
    fields->addWidget(unitField(QStringLiteral("Offset"), offset_, QStringLiteral("m"), offsetNote_), 1, Qt::AlignTop);
    column->addLayout(fields);

    position_ = new QLabel;
    position_->setObjectName(QStringLiteral("chainagePosition"));
    position_->setProperty("officeRole", "helper");
    column->addWidget(position_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    set_ = new QPushButton(QStringLiteral("Set position"));
    set_->setProperty("officeRole", "primary");
    set_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(set_);
    column->addSpacing(4);
    column->addLayout(buttons);

    // Both signals are needed: picking another hole moves the index, while typing can change the
    // text and leave the index where it was.
    connect(hole_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(hole_, &QComboBox::currentTextChanged, this, [this] { refresh(); });
    connect(chainage_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(offset_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(set_, &QPushButton::clicked, this, [this] {
        const std::optional<QPointF> at = position();
        const int index = chosenHole();
        // Asked again at the click rather than taken from the button's state, since the index is
        // about to be used on the holes.
        if (!at || index < 0 || index >= int(holes_.size()))
            return;
        dialog_.closeWith(ChainagePlacement{holes_[index].uuid, holes_[index].identifier, *at});
    });
    // Sets the first state: the position text is filled in, and the button is disabled because no
    // hole is chosen yet.
    refresh();
}

// Worked out afresh from both fields at each call, so there is no stored position to go stale. An
// empty or unreadable field gives none.
std::optional<QPointF> PlaceByChainageView::position() const
{
    const std::optional<double> chainage = kit::parseDecimal(chainage_->text());
    const std::optional<double> offset = kit::parseDecimal(offset_->text());
    if (!chainage || !offset)
        return std::nullopt;
    return alignment_.positionAt(*chainage, *offset);
}

void PlaceByChainageView::refresh()
{
    const std::optional<QPointF> at = position();
    // Without a position the label tells the range to type in instead: an alignment from 0 to
    // 250.5 shows "Chainage 0.0 to 250.5."
    position_->setText(at ? QStringLiteral("E ") + QString::number(at->x(), 'f', 3) + QStringLiteral("  N ")
                                + QString::number(at->y(), 'f', 3)
                          : QStringLiteral("Chainage ") + QString::number(alignment_.startChainage, 'f', 1)
                                + QStringLiteral(" to ") + QString::number(alignment_.endChainage(), 'f', 1)
                                + QLatin1Char('.'));
    set_->setEnabled(at && chosenHole() >= 0);
}

// Gives the index of the hole whose identifier stands in the box, or -1. The text decides and not
// the current index, which can still point to the hole picked before. With "BH1" current, typing
// "bh2" finds BH2, while "BH" alone finds nothing unless a hole is called just that.
int PlaceByChainageView::chosenHole() const
{
    const QString typed = hole_->currentText().trimmed();
    if (typed.isEmpty())
        return -1;
    // The current item is tried first so that, of two holes with the same identifier, the picked
    // one is kept; the search below would give the first.
    const int current = hole_->currentIndex();
    if (current >= 0 && hole_->itemText(current).compare(typed, Qt::CaseInsensitive) == 0)
        return current;
    // MatchFixedString compares the whole text without regard to case, so a mere part of an
    // identifier chooses nothing.
    return hole_->findText(typed, Qt::MatchFixedString);
}

QCoro::Task<> showPlaceByChainageDialog(QWidget* context, SiteAlignment alignment, std::optional<GridSystem> grid,
                                        std::vector<ChainageHole> holes, AppServices& services)
{
    QPointer<QWidget> guard(context);
    std::vector<ChainageHole> editable;
    // The holes are moved out of the parameter, which must not be used afterwards. Their order is
    // kept.
    for (ChainageHole& hole : holes)
        if (hole.editable)
            editable.push_back(std::move(hole));
    // Said before any dialog opens, as there would be nothing to choose in it. Nothing has been
    // waited for yet, so the plain pointer will do.
    if (editable.empty()) {
        showCommandMessage(context, QStringLiteral("No hole of this project can be edited here."));
        co_return;
    }
    auto showing = showDesktopDialog<ChainagePlacement>(
        context, [alignment, editable](kit::OfficeDialog& dialog) {
            return new PlaceByChainageView(dialog, alignment, editable);
        });
    const std::optional<ChainagePlacement> placement = co_await std::move(showing);
    if (!placement)
        co_return;
    // A hole may have no identifier; the messages then call it "The hole".
    const QString name = placement->identifier.isEmpty() ? QStringLiteral("The hole") : placement->identifier;
    Repository& repository = services.repository();
    // The hole as stored now: the dialog's list may be older than a lock or a claim.
    auto checking = storedWriteLock(repository, placement->uuid);
    const std::optional<QString> lock = co_await std::move(checking);
    if (lock) {
        // The reason is appended to the message as it is. The hole stays unwritten even when the
        // window has gone and nobody can be told.
        if (guard)
            showCommandMessage(guard, name + QStringLiteral(" was left as it was: ") + *lock);
        co_return;
    }
    try {
        // The full position from the dialog is handed over, and the rounding happens in
        // placedFields alone.
        auto writing = repository.updateLocation(placement->uuid, placedFields(placement->position, grid));
        co_await std::move(writing);
    } catch (const std::exception& e) {
        if (guard)
            showCommandMessage(guard, QStringLiteral("Could not place ") + name + QStringLiteral(": ")
                                          + QString::fromUtf8(e.what()));
        co_return;
    }
    services.sync().scheduleSync();
}

} // namespace drelk
