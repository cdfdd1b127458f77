/*
 * Turns each change the server did not take into a card and runs the way out the user picks. The
 * unresolved count starts read(), which fetches the changes and their local records in two waits
 * and hands both to show(), which rebuilds all the cards. A press goes through resolve(), which
 * packs the work into a closure without the card in it, and then to runResolution(), which runs it
 * and puts a failure on the card if that still exists. Nothing here removes a card after its own
 * work: the list changes only through the next read. Cards may therefore vanish during a wait, so
 * code after a wait uses a guard.
 */
#include "app/widgets/review/sync_review_screen.h"

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/log/reference_store.h"
#include "app/widgets/review/review_texts.h"
#include "core/src/db/connection.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/page_stack.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/alert_dialog.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/large_title_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const QString discardTitle = QStringLiteral("Discard this change?");
const QString discardText = QStringLiteral("It is removed from this device and is not sent. You cannot get it back.");

// Runs one way out of a card. The card may go while the work runs (the list is read again
// when the queue changes), so it is reached through a guard after every wait.
QCoro::Task<> runResolution(QPointer<ReviewCard> card, std::function<QCoro::Task<>()> work, bool askFirst)
{
    // No guard check is needed yet: a QCoro task runs at once up to its first wait, so the card
    // whose button was pressed is still there. Disabling the buttons before that wait is what
    // stops a second press from starting the work twice.
    card->setBusy(true);
    try {
        if (askFirst) {
            // Over the window: the card may be built again while the alert is open, and the
            // change is still to be discarded when the user says so.
            auto asking = kit::confirmDestructive(card->window(), discardTitle, discardText, QStringLiteral("Discard"));
            const bool confirmed = co_await std::move(asking);
            if (!confirmed) {
                // A declined alert leaves the change queued as it was, so the card, if it is still
                // this one, just takes presses again.
                if (card)
                    card->setBusy(false);
                co_return;
            }
        }
        // The work is called inside the try, so a failure while starting it and one while waiting
        // for it both end as text on the card. The closure stays in this coroutine's frame until
        // the work has ended.
        auto resolving = work();
        co_await std::move(resolving);
    } catch (const std::exception& failure) {
        // If the card was rebuilt meanwhile the message is dropped, as the new card starts with an
        // empty problem box.
        if (card)
            card->problem()->setText(QString::fromUtf8(failure.what()), true);
    }
    // A resolved change leaves the list with the next read; a refused one stays to be tried.
    if (card)
        card->setBusy(false);
}

// A change the user sends again (kept, tried again, renamed) goes out at once: the user
// chose it, so it does not wait for the next timed run.
QCoro::Task<void> queueAndSend(kit::SyncEngine& sync, std::function<QCoro::Task<>()> queueing)
{
    // The change must be in the queue before the sync is scheduled, or that run could start
    // without it. If queueing throws, no sync is scheduled and the exception travels on to
    // runResolution(), which shows it.
    auto queued = queueing();
    co_await std::move(queued);
    sync.scheduleSync(std::chrono::milliseconds(0));
}

} // namespace

// Rewrites the local row and swaps the queued change for one with the new identifier. All of it
// happens in one transaction callback, so the hole and its queued change cannot end up with
// different identifiers. The identifier is stored as given: the caller trims it and checks that it
// is not empty.
QCoro::Task<void> renameNewHole(Repository& repository, kit::Mutation mutation, QString identifier)
{
    kit::MutationQueue& queue = repository.queue;
    auto renaming = repository.database.transaction([&queue, mutation, identifier](kit::Connection& c) {
        // Stays empty when the hole has no local row. The row update is then skipped, but the
        // change is still queued again from its own attributes.
        std::optional<QString> stored;
        c.query("SELECT data FROM locations WHERE uuid = ?", {mutation.uuid},
                [&stored](const kit::SqlRow& row) { stored = row.text("data"); });
        if (stored) {
            kit::Json document = kit::decodeDocument(*stored);
            // Just this key is replaced; the rest of the stored document is written back as it was
            // read. Setting dirty to 1 in the same statement marks the row as changed here.
            document["identifier"] = kit::toStdString(identifier);
            c.execute("UPDATE locations SET data = ?, dirty = 1 WHERE uuid = ?",
                      {kit::encodeDocument(document), mutation.uuid});
        }
        kit::Json attributes = kit::parseJson(kit::toStdString(mutation.attributes));
        // Attributes that are not a JSON object, such as null or a list, cannot take a key by
        // name, so an empty object replaces them and the new identifier becomes its first entry.
        if (!attributes.is_object())
            attributes = kit::Json::object();
        attributes["identifier"] = kit::toStdString(identifier);
        // The refused change goes out of the queue before its replacement goes in, so the two
        // never stand side by side for the same hole. Operation, subject, parent and base version
        // are carried over, which leaves the identifier as the one attribute that differs.
        c.execute("DELETE FROM mutations WHERE client_operation_id = ?", {mutation.clientOperationId});
        queue.enqueue(c, mutation.operation, mutation.subjectType, mutation.uuid, attributes,
                      {mutation.parentUuid, mutation.baseVersion});
    });
    co_await std::move(renaming);
}

// Looks up all the changes in one database call, so the cards of one read are described from one
// pass. The result has an entry for every client operation id passed in, even when the record is
// no longer on this device.
QCoro::Task<std::map<QString, ReviewContext>> readReviewContexts(Repository& repository,
                                                                 std::vector<kit::Mutation> mutations)
{
    auto reading = repository.database.call([mutations](kit::Connection& c) {
        std::map<QString, ReviewContext> contexts;
        // Gives an empty string when the hole has no local row, so a missing hole leaves the
        // context's hole empty and does not fail the read.
        const auto identifierOf = [&c](const QString& hole) {
            QString identifier;
            c.query("SELECT data FROM locations WHERE uuid = ?", {hole}, [&identifier](const kit::SqlRow& row) {
                identifier = kit::textOr(kit::decodeDocument(row.text("data")), "identifier").trimmed();
            });
            return identifier;
        };
        for (const kit::Mutation& mutation : mutations) {
            ReviewContext context;
            // A hole is its own subject, so its identifier comes from the record just read. Other
            // subjects are looked up in log_records and need a second query to name the hole they
            // belong to.
            if (mutation.subjectType == u"geo_subsurface_locations") {
                c.query("SELECT data FROM locations WHERE uuid = ?", {mutation.uuid},
                        [&context](const kit::SqlRow& row) { context.record = kit::decodeDocument(row.text("data")); });
                context.hole = kit::textOr(context.record, "identifier").trimmed();
            } else {
                // The parent named by the change is the fallback. When the record's row exists,
                // its location_uuid replaces it, so the local row decides which hole is named.
                // With neither, the hole stays empty.
                std::optional<QString> hole = mutation.parentUuid;
                c.query("SELECT data, location_uuid FROM log_records WHERE uuid = ?", {mutation.uuid},
                        [&context, &hole](const kit::SqlRow& row) {
                            context.record = kit::decodeDocument(row.text("data"));
                            hole = row.text("location_uuid");
                        });
                if (hole)
                    context.hole = identifierOf(*hole);
            }
            // A missing row, or one whose data is no object, becomes an empty object, so later
            // code can look up fields by name without checking the kind of value first.
            if (!context.record.is_object())
                context.record = kit::Json::object();
            // emplace keeps the first entry if an id comes twice; a later one does not overwrite
            // it.
            contexts.emplace(mutation.clientOperationId, std::move(context));
        }
        return contexts;
    });
    co_return co_await std::move(reading);
}

// Builds the card once from its change. reviewTextOf() decides both the wording and the
// resolution, and the resolution decides which buttons and fields exist. A card is not updated
// afterwards; a new read makes new cards.
ReviewCard::ReviewCard(ScreenServices services, kit::Mutation mutation, ReviewContext context, QWidget* parent)
    : ThemedView(parent)
    , services_(services)
    , mutation_(std::move(mutation))
    , title_(new QLabel(this))
    , about_(new QLabel(this))
    , explanation_(new QLabel(this))
    , clashes_(new QLabel(this))
    , problem_(new kit::MessageBox(std::nullopt, true, this))
{
    setObjectName(QStringLiteral("reviewCard"));
    // The reference data may have no schema; an empty one then stands in, so the card can still be
    // built. The text is made from mutation_, since the parameter has already been moved from.
    const RecordSchemaPtr schema = services_.reference.reference()->schema;
    const ReviewText text = reviewTextOf(mutation_, schema ? *schema : *RecordSchema::empty(), context,
                                         services_.office ? ReviewSide::office : ReviewSide::field);
    title_->setObjectName(QStringLiteral("reviewTitle"));
    title_->setText(text.title);
    title_->setWordWrap(true);
    about_->setObjectName(QStringLiteral("reviewAbout"));
    about_->setTextFormat(Qt::PlainText);
    about_->setText(text.about);
    about_->setWordWrap(true);
    about_->setVisible(!text.about.isEmpty());
    explanation_->setObjectName(QStringLiteral("reviewExplanation"));
    explanation_->setTextFormat(Qt::PlainText);
    explanation_->setText(text.explanation);
    explanation_->setWordWrap(true);
    clashes_->setObjectName(QStringLiteral("reviewClashes"));
    // Clash lines can hold values typed by users. As plain text, a value such as "<b>" is shown as
    // those three characters, and each joined line break starts a new line.
    clashes_->setTextFormat(Qt::PlainText);
    clashes_->setText(text.clashes.join(u'\n'));
    clashes_->setWordWrap(true);
    clashes_->setVisible(!text.clashes.isEmpty());

    auto* layout = kit::column(this, 6);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addWidget(title_);
    layout->addWidget(about_);
    layout->addWidget(explanation_);
    layout->addWidget(clashes_);
    if (text.resolution == ReviewResolution::rename) {
        // Starts with the identifier that was refused, so the user can edit it, for example by
        // adding a suffix. resolve() turns it down if it is left unchanged.
        rename_ = new QLineEdit(newHoleIdentifier(mutation_), this);
        rename_->setObjectName(QStringLiteral("reviewRename"));
        rename_->setAccessibleName(QStringLiteral("New identifier"));
        rename_->setPlaceholderText(QStringLiteral("New identifier"));
        rename_->setMinimumHeight(36);
        // textEdited fires for the user's typing and not for setText(), so the old message goes as
        // soon as the user starts to correct the identifier.
        connect(rename_, &QLineEdit::textEdited, this, [this] { problem_->setText(std::nullopt, true); });
        layout->addWidget(rename_);
    }
    layout->addWidget(problem_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->setContentsMargins(0, 4, 0, 0);
    layout->addLayout(row);
    // The cases add the ways out that fit the verdict. Discard is added after the switch, so a
    // card with no other resolution still has one button.
    switch (text.resolution) {
    case ReviewResolution::keepOrTake:
        row->addWidget(addButton(QStringLiteral("Keep mine"), Way::keepMine, false));
        row->addWidget(addButton(QStringLiteral("Take theirs"), Way::takeTheirs, false));
        break;
    case ReviewResolution::tryAgain:
        row->addWidget(addButton(QStringLiteral("Try again"), Way::tryAgain, false));
        break;
    case ReviewResolution::rename:
        row->addWidget(addButton(QStringLiteral("Rename and save"), Way::rename, false));
        break;
    case ReviewResolution::none: break;
    }
    row->addStretch(1);
    row->addWidget(addButton(QStringLiteral("Discard"), Way::discard, true));
}

// Makes a button that calls resolve() with its way, and records it in buttons_, from which
// setBusy(), button() and restyle() work. A button made without this function would stay enabled
// during a resolution and get no colours.
QAbstractButton* ReviewCard::addButton(const QString& label, Way way, bool destructive)
{
    auto* button = new QPushButton(label, this);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(32);
    button->setAccessibleName(label);
    connect(button, &QPushButton::clicked, this, [this, way] { resolve(way); });
    buttons_.push_back(button);
    if (destructive)
        destructive_.push_back(button);
    return button;
}

QAbstractButton* ReviewCard::button(const QString& label) const
{
    for (QAbstractButton* button : buttons_) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

void ReviewCard::setBusy(bool busy)
{
    for (QAbstractButton* button : buttons_)
        button->setEnabled(!busy);
}

// Builds the work for one way out and starts it detached. The closures hold a copy of the change
// and references to the repository and the engine, never the card, so the work can finish after
// the card is deleted.
void ReviewCard::resolve(Way way)
{
    problem_->setText(std::nullopt, true);
    Repository& repository = services_.repository;
    const kit::Mutation mutation = mutation_;
    std::function<QCoro::Task<>()> work;
    switch (way) {
    case Way::keepMine:
        work = [&repository, &sync = services_.sync, mutation]() -> QCoro::Task<> {
            return queueAndSend(sync, [&repository, mutation] { return repository.keepMine(mutation); });
        };
        break;
    case Way::tryAgain:
        work = [&repository, &sync = services_.sync, mutation]() -> QCoro::Task<> {
            return queueAndSend(sync, [&repository, mutation] { return repository.tryAgain(mutation); });
        };
        break;
    case Way::rename: {
        const QString identifier = rename_ ? rename_->text().trimmed() : QString();
        // Refuses an empty identifier and the taken one in any letter case: if "BH-1" is taken, "
        // bh-1 " is trimmed to "bh-1" and turned down. The return comes before runResolution(), so
        // the buttons were never disabled and nothing is queued.
        if (identifier.isEmpty() || identifier.compare(newHoleIdentifier(mutation), Qt::CaseInsensitive) == 0) {
            problem_->setText(QStringLiteral("Give the hole an identifier that is not taken."), true);
            return;
        }
        work = [&repository, &sync = services_.sync, mutation, identifier]() -> QCoro::Task<> {
            return queueAndSend(sync, [&repository, mutation, identifier] {
                return renameNewHole(repository, mutation, identifier);
            });
        };
        break;
    }
    case Way::takeTheirs:
    case Way::discard:
        // Both leave the row as the server has it: its copy when the verdict carries one,
        // else a clean row that the next (full) pull brings up to date.
        work = [&repository, mutation]() -> QCoro::Task<> { return repository.takeTheirs(mutation); };
        break;
    }
    // Take theirs and Discard run the same work; the difference is the question asked first, which
    // only Discard gets.
    kit::runDetached(runResolution(QPointer<ReviewCard>(this), std::move(work), way == Way::discard),
        "Resolving a change the server did not take");
}

void ReviewCard::restyle()
{
    title_->setStyleSheet(kit::textStyle(kit::themeInk(this), 15, 700));
    about_->setStyleSheet(kit::textStyle(kit::themeInk(this), 14, 600));
    explanation_->setStyleSheet(kit::textStyle(kit::themeMuted(this), 14) + QStringLiteral("line-height:140%;"));
    clashes_->setStyleSheet(kit::textStyle(kit::themeInk(this), 13) + QStringLiteral("line-height:140%;"));
    if (rename_)
        rename_->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;"
                                              "padding:0 10px;font-size:15px;}")
                                   .arg(kit::cssColour(kit::themePaper(this)), kit::cssColour(kit::themeInk(this)),
                                        kit::cssColour(kit::themeLine(this))));
    const QColor accent = kit::themeAccent(this);
    const QColor red = kit::themeAt(this).scheme.error;
    for (QAbstractButton* button : buttons_) {
        // The pointer's presence in destructive_ picks the colours: red on a transparent ground
        // for those buttons, the accent on a tinted ground for the rest.
        const bool destructive = std::find(destructive_.begin(), destructive_.end(), button) != destructive_.end();
        const QColor ink = destructive ? red : accent;
        const QColor fill = destructive ? Qt::transparent : kit::mixColour(accent, kit::themeSurface(this), 0.86);
        button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:8px;"
                                             "font-size:14px;font-weight:600;padding:0 12px;}"
                                             "QPushButton:pressed{background:%3;}QPushButton:disabled{color:%4;}")
                .arg(kit::cssColour(fill), kit::cssColour(ink), kit::cssColour(kit::mixColour(fill, ink, 0.15)),
                    kit::cssColour(kit::themeMuted(this))));
    }
    update();
}

void ReviewCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A pen one pixel wide is centred on its path, so the path is moved in by half a pixel. On a
    // card 200 wide it runs from 0.5 to 199.5, and the line fills the outermost pixels without
    // being cut off at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, kit::themeSurface(this));
    painter.setPen(QPen(kit::themeLine(this), 1));
    painter.drawPath(path);
}

// Starts with the empty state showing and the list hidden, since nothing has been read yet. The
// two watches come last because their callbacks use empty_ and list_, and the list's layout, which
// show() fetches again through list_->layout().
SyncReviewScreen::SyncReviewScreen(ScreenServices services, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , empty_(new kit::EmptyState(kit::icons::fileCheck(), QStringLiteral("Nothing to review"),
          QStringLiteral("Every change this device sent has been accepted.")))
    , list_(new QWidget)
{
    setObjectName(QStringLiteral("syncReviewScreen"));
    empty_->setObjectName(QStringLiteral("nothingToReview"));
    auto* content = new QWidget;
    auto* column = kit::column(content, 0);
    column->setContentsMargins(16, 8, 16, 0);
    column->addWidget(empty_);
    column->addWidget(list_);
    kit::column(list_, 12);
    list_->hide();
    page_ = new kit::LargeTitlePage(QStringLiteral("Needs review"), {content}, nullptr, nullptr, this);
    kit::column(this, 0)->addWidget(page_);
    // The count itself is ignored: it only signals that the queue has changed. Reading again on
    // every value also catches one change leaving while another arrives.
    count_ = services_.sync.queue().watchUnresolvedCount([this](long long) {
        kit::runDetached(read(), "Reading the changes to review");
    });
    pending_ = services_.sync.queue().watchPendingCount(
        [this](long long pending) { empty_->setMessage(nothingToReviewText(pending)); });
}

// Zero and below give the accepted text, 1 has its own singular sentence, and 3 gives "3 changes
// wait to be sent; they go with the next sync."
QString nothingToReviewText(long long pending)
{
    if (pending <= 0)
        return QStringLiteral("Every change this device sent has been accepted.");
    if (pending == 1)
        return QStringLiteral("1 change waits to be sent; it goes with the next sync.");
    return QString::number(pending) + QStringLiteral(" changes wait to be sent; they go with the next sync.");
}

QString SyncReviewScreen::emptyText() const { return empty_->message(); }

QCoro::Task<> SyncReviewScreen::read()
{
    // The page may close while the list is read: it is reached through a guard after the wait.
    QPointer<SyncReviewScreen> self(this);
    kit::MutationQueue& queue = services_.sync.queue();
    // Numbers this read. If read 1 is still waiting when read 2 begins, asked_ becomes 2; when
    // read 1 ends, 1 is not 2 and its list is dropped. The number must be taken before the first
    // wait for this to work.
    const int asked = ++asked_;
    Repository& repository = services_.repository;
    auto reading = queue.unresolved();
    std::vector<kit::Mutation> mutations = co_await std::move(reading);
    if (!self)
        co_return;
    auto describing = readReviewContexts(repository, mutations);
    std::map<QString, ReviewContext> contexts = co_await std::move(describing);
    if (!self)
        co_return;
    // Counts every read that gets this far, including one whose result is then passed over.
    ++reads_;
    // An older read that ends after a newer one was asked for is passed over.
    if (asked == asked_)
        show(std::move(mutations), std::move(contexts));
}

// Replaces all the cards, including those whose change is still in the list, so text typed into a
// rename field does not outlive a new read.
void SyncReviewScreen::show(std::vector<kit::Mutation> mutations, std::map<QString, ReviewContext> contexts)
{
    auto* layout = list_->layout();
    // takeAt(0) removes the item, so the next one moves to the front and the loop ends with null.
    // The item is a layout entry and is deleted at once. The card is hidden now but deleted later
    // from the event loop, since one of its own handlers may still be running.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (kit::Mutation& mutation : mutations) {
        // The context is looked up before the change is moved into its card, as the key is part of
        // the change. An id without an entry gets a default context.
        ReviewContext context = contexts[mutation.clientOperationId];
        layout->addWidget(new ReviewCard(services_, std::move(mutation), std::move(context), list_));
    }
    // The loop moved the elements out but not the vector, so its size still tells whether there
    // were any changes.
    empty_->setVisible(mutations.empty());
    list_->setVisible(!mutations.empty());
}

// Reads the layout and not the child widgets: old cards waiting for deletion are still children of
// list_, but have already left its layout.
std::vector<ReviewCard*> SyncReviewScreen::cards() const
{
    std::vector<ReviewCard*> cards;
    for (int i = 0; i < list_->layout()->count(); ++i) {
        if (auto* card = dynamic_cast<ReviewCard*>(list_->layout()->itemAt(i)->widget()))
            cards.push_back(card);
    }
    return cards;
}

bool SyncReviewScreen::showsEmptyState() const
{
    // isHidden() reports the widget's own flag, so the answer is right even while the page itself
    // is not on screen; isVisible() would be false then.
    return !empty_->isHidden();
}

bool SyncReviewScreen::event(QEvent* event)
{
    if (event->type() == QEvent::Show)
        restyleWithin(this);
    return QWidget::event(event);
}

// Sends each descendant a ParentChange, the event on which views such as SettingsTile restyle
// themselves. The root gets none, so a page with colours of its own has to refresh them itself.
// sendEvent() delivers before it returns, which is why the event can live on the stack.
void restyleWithin(QWidget* root)
{
    for (QWidget* view : root->findChildren<QWidget*>()) {
        QEvent moved(QEvent::ParentChange);
        QCoreApplication::sendEvent(view, &moved);
    }
}

// The stack is looked up before the page is made, so a false return leaves no page behind. The
// back handler holds the stack through a guard, as it may be called when the stack is already
// gone.
bool pushSyncReview(QWidget* from, ScreenServices services)
{
    kit::PageStack* stack = kit::PageStack::of(from);
    if (!stack)
        return false;
    auto* review = new SyncReviewScreen(services);
    QPointer<kit::PageStack> guard(stack);
    review->page()->setOnBack([guard] {
        if (guard)
            guard->pop();
    });
    stack->push(review);
    return true;
}

} // namespace drelk
