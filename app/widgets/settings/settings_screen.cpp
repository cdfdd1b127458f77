/*
 * Builds the settings page from groups of tiles and keeps them in step with the session, the
 * preferences and the sync engine. Tiles are registered under their title, and that title is also
 * the key by which showAccount() and showSync() find them again. Signals from the three sources
 * and two queue counts call the show functions, which rewrite their tiles in full from the current
 * state, so they can run at any time and in any order once the tiles exist. Taps start detached
 * tasks; of these, the sign-out returns to the page after its waits and does so through a guard.
 */
#include "app/widgets/settings/settings_screen.h"

#include "app/grid/cell_codec.h"
#include "app/widgets/review/sync_review_screen.h"
#include "app/widgets/settings/sign_out_with_care.h"
#include "core/src/account.h"
#include "core/src/api.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/ui/sync_status_pill.h"
#include "core/src/ui/theme_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace drelk {

namespace {

// The order is shared with modes_: the constructor adds one button for each entry, and
// showThemeMode() pairs button i with entry i.
constexpr kit::ThemeMode modes[] = {kit::ThemeMode::system, kit::ThemeMode::light, kit::ThemeMode::dark};

// The system mode leaves the switch and falls to the last return, which also covers a value
// outside the enum.
QString modeLabel(kit::ThemeMode mode)
{
    switch (mode) {
    case kit::ThemeMode::light: return QStringLiteral("Light");
    case kit::ThemeMode::dark: return QStringLiteral("Dark");
    case kit::ThemeMode::system: break;
    }
    return QStringLiteral("Auto");
}

// The rounded panel of an inset grouped list, with hairlines between its rows.
class TileGroup : public kit::ThemedView {
public:
    explicit TileGroup(QWidget* parent = nullptr) : ThemedView(parent) { kit::column(this, 0); }

protected:
    void restyle() override { update(); }
    // Draws the panel and then a line above each visible row but the first. Hidden rows are
    // skipped: with three rows 44 high and the middle one hidden, the third moves up to y 44 and
    // gets the single line, at 44.5. The half pixel centres the thin line on one row of pixels.
    // Lines start at 16, the left margin of a tile's text.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, kit::themeSurface(this));
        painter.setPen(QPen(kit::themeLine(this), 1));
        const auto* rows = layout();
        bool first = true;
        for (int i = 0; i < rows->count(); ++i) {
            QWidget* row = rows->itemAt(i)->widget();
            if (!row || row->isHidden())
                continue;
            if (!first)
                painter.drawLine(QPointF(16, row->y() + 0.5), QPointF(width(), row->y() + 0.5));
            first = false;
        }
    }
};

// Wraps a group with its heading and margins. An empty title leaves the heading out, as the
// sign-out section does. The content is reparented to the new box, so groups can be made without a
// parent.
QWidget* section(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* column = kit::column(box, 6);
    column->setContentsMargins(16, 12, 16, 12);
    if (!title.isEmpty())
        column->addWidget(new kit::SectionHeader(title, box));
    content->setParent(box);
    column->addWidget(content);
    return box;
}

} // namespace

// The tap function decides what kind of tile this is: with one, it takes focus and clicks; without
// one, it is a plain row that ignores the mouse. restyle() comes last because it needs all four
// labels.
SettingsTile::SettingsTile(const QString& title, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , title_(new QLabel(title, this))
    , subtitle_(new QLabel(this))
    , value_(new QLabel(this))
    , chevron_(new QLabel(QStringLiteral("\u203A"), this))
    , tappable_(bool(onTap))
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(tappable_ ? Qt::StrongFocus : Qt::NoFocus);
    if (tappable_) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    } else {
        // This attribute covers the tile's children too, so a control placed inside a tile without
        // a tap function gets no clicks until the attribute is switched off again.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The labels cover much of the tile. Letting the mouse through them makes a press on the text
    // count as a press on the button.
    for (QLabel* label : {title_, subtitle_, value_, chevron_})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_->setWordWrap(true);
    subtitle_->hide();
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setTextInteractionFlags(Qt::NoTextInteraction);
    chevron_->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 14, 10);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    row->addWidget(value_);
    row->addWidget(chevron_);
    setMinimumHeight(44);
    restyle();
}

// Changes what is shown but not the name the screen registered the tile under: the tile reading
// "Syncing…" is still found as "Sync now".
void SettingsTile::setTitle(const QString& title)
{
    title_->setText(title);
    setText(title);
}

void SettingsTile::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

// The title's colour depends on whether there is a value, so the tile is styled again here, and
// for the same reason in setChevron().
void SettingsTile::setValue(const QString& value)
{
    value_->setText(value);
    restyle();
}

void SettingsTile::setChevron(bool chevron)
{
    chevron_->setVisible(chevron);
    restyle();
}

void SettingsTile::setDestructive(bool destructive)
{
    destructive_ = destructive;
    restyle();
}

// The base class handles the event first, so restyle() sees the new state, such as the enabled
// flag. restyle() sets style sheets on the labels and not on the tile, so it does not send the
// tile another StyleChange and cannot loop through here.
bool SettingsTile::event(QEvent* event)
{
    const bool handled = QAbstractButton::event(event);
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::ParentChange:
    case QEvent::EnabledChange:
    case QEvent::StyleChange: restyle(); break;
    default: break;
    }
    return handled;
}

// Picks the title's colour, with later rules winning. Destructive gives the error colour. A
// tappable tile with neither value nor chevron, such as "Sync now", gets the accent, while "Needs
// review" has both and keeps the normal ink. A disabled tile is muted whatever else it is.
void SettingsTile::restyle()
{
    const QColor muted = kit::themeMuted(this);
    QColor ink = kit::themeInk(this);
    if (destructive_)
        ink = kit::themeAt(this).scheme.error;
    else if (tappable_ && value_->text().isEmpty() && !chevron_->isVisibleTo(this))
        ink = kit::themeAccent(this);
    if (!isEnabled())
        ink = muted;
    title_->setStyleSheet(kit::textStyle(ink, 16));
    subtitle_->setStyleSheet(kit::textStyle(muted, 13));
    value_->setStyleSheet(kit::textStyle(muted, 16));
    chevron_->setStyleSheet(kit::textStyle(muted, 20));
}

// Paints just the pressed state. At rest the tile draws no ground of its own, so the group's panel
// and hairlines show through.
void SettingsTile::paintEvent(QPaintEvent*)
{
    if (!isDown())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), kit::tertiaryFill(kit::themeIsDark(this)));
}

// Takes the size from the layout and raises the height to at least 44: a hint of 120 by 38 becomes
// 120 by 44.
QSize SettingsTile::sizeHint() const
{
    return layout() ? layout()->sizeHint().expandedTo(QSize(0, 44)) : QSize(200, 44);
}

// The order matters: every tile is added before the signals and counts are connected, because
// showSync() and showAccount() use the result of tile() without a null check. The three show calls
// at the end fill the page for its first display.
SettingsScreen::SettingsScreen(ScreenServices services, kit::Preferences& preferences, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , preferences_(preferences)
{
    setObjectName(QStringLiteral("settingsScreen"));
    kit::SyncEngine& engine = services_.sync;

    auto* account = new TileGroup;
    for (const char* title : {"Name", "Email", "Workspace", "This device"})
        addTile(account, QString::fromLatin1(title));

    auto* sync = new TileGroup;
    addTile(sync, QStringLiteral("Last synced"));
    addTile(sync, QStringLiteral("Waiting to send"));
    // A setter chained on addTile() works because it returns the new tile. The count shown here is
    // set later by showSync().
    addTile(sync, QStringLiteral("Needs review"), [this] { openReview(); })->setChevron(true);
    addTile(sync, QStringLiteral("Last run"));
    // The closure refers to the engine itself and not to this page, so the engine has to outlive
    // the tile.
    addTile(sync, QStringLiteral("Sync now"), [&engine] { kit::runDetached(engine.sync(), "Syncing"); });
    addTile(sync, QStringLiteral("Download everything again"), [&engine] {
        kit::runDetached(engine.resync(), "Downloading everything again");
    })->setSubtitle(QStringLiteral("Keeps unsent changes"));

    auto* appearance = new TileGroup;
    SettingsTile* theme = addTile(appearance, QStringLiteral("Theme"));
    // The theme tile has no tap function and so ignores the mouse, together with everything in it.
    // Without this line the three buttons placed in it would never be clicked.
    theme->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* segments = new QWidget(theme);
    segments->setObjectName(QStringLiteral("themeSegments"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    for (kit::ThemeMode mode : modes) {
        auto* button = new QPushButton(modeLabel(mode), segments);
        button->setObjectName(QStringLiteral("theme:") + kit::themeModeName(mode));
        button->setCheckable(true);
        button->setMinimumSize(64, 30);
        connect(button, &QPushButton::clicked, this, [this, mode] {
            // A click has already toggled the checkable button. This puts the checks back to the
            // stored mode, so with Light stored, a press on Dark shows Light until the preferences
            // report the change and showThemeMode() runs again. If storing fails, the buttons
            // still tell the truth.
            showThemeMode();
            kit::runDetached(preferences_.setThemeMode(mode), "Setting the theme mode");
        });
        segmentRow->addWidget(button);
        modes_.push_back(button);
    }
    // Position 1 lies between the title texts at 0 and the value label. The cast holds because
    // SettingsTile gives itself a QHBoxLayout.
    static_cast<QHBoxLayout*>(theme->layout())->insertWidget(1, segments);

    auto* server = new TileGroup;
    // Shows the host alone, without the scheme and port of the origin.
    addTile(server, QStringLiteral("Kelvorand"))->setValue(QUrl(services_.session.api().origin()).host());
    addTile(server, QStringLiteral("App version"))->setValue(QStringLiteral("dev"));

    auto* signOutGroup = new TileGroup;
    signOut_ = addTile(signOutGroup, QStringLiteral("Sign out"), [this] {
        kit::runDetached(confirmSignOut(), "Signing out");
    });
    signOut_->setObjectName(QStringLiteral("signOut"));
    signOut_->setDestructive(true);
    // The message box sits in the same box as the group but outside its panel, so a failed
    // sign-out is explained right below the button.
    auto* signOutBox = new QWidget;
    auto* signOutColumn = kit::column(signOutBox, 0);
    problem_ = new kit::MessageBox(std::nullopt, true, signOutBox);
    problem_->setObjectName(QStringLiteral("signOutProblem"));
    signOutColumn->addWidget(signOutGroup);
    signOutColumn->addWidget(problem_);

    pill_ = new kit::SyncStatusPill;
    pill_->follow(engine);
    connect(pill_, &kit::SyncStatusPill::reviewRequested, this, [this] { openReview(); });

    page_ = new kit::LargeTitlePage(QStringLiteral("Settings"),
        {section(QStringLiteral("Account"), account), section(QStringLiteral("Sync"), sync),
            section(QStringLiteral("Appearance"), appearance), section(QStringLiteral("Server"), server),
            section(QString(), signOutBox)},
        nullptr, pill_, this);
    kit::column(this, 0)->addWidget(page_);

    connect(&services_.session, &kit::Session::changed, this, &SettingsScreen::showAccount);
    connect(&preferences_, &kit::Preferences::changed, this, &SettingsScreen::showThemeMode);
    connect(&engine, &kit::SyncEngine::changed, this, &SettingsScreen::showSync);
    // Each callback stores its count before calling showSync(), which reads both members. Keeping
    // the counts lets a change of the engine's state redraw the tiles without asking the queue
    // again.
    counts_.push_back(engine.queue().watchPendingCount([this](long long count) {
        pending_ = count;
        showSync();
    }));
    counts_.push_back(engine.queue().watchUnresolvedCount([this](long long count) {
        unresolved_ = count;
        showSync();
    }));
    showAccount();
    showThemeMode();
    showSync();
}

// The group must already have a layout, which TileGroup makes in its constructor. Titles should be
// unique on the page, since tile() returns the first match.
SettingsTile* SettingsScreen::addTile(QWidget* group, const QString& title, std::function<void()> onTap)
{
    auto* tile = new SettingsTile(title, std::move(onTap), group);
    group->layout()->addWidget(tile);
    tiles_.emplace_back(title, tile);
    return tile;
}

// Returns null for an unknown title. The titles are literals repeated in the show functions, so
// one renamed in the constructor has to be renamed there as well.
SettingsTile* SettingsScreen::tile(const QString& title) const
{
    for (const auto& [name, tile] : tiles_) {
        if (name == title)
            return tile;
    }
    return nullptr;
}

QLabel* SettingsScreen::accountName() const
{
    return tile(QStringLiteral("Name"))->valueLabel();
}

// Takes the mode's name as themeModeName() gives it and compares the object name set in the
// constructor, "theme:" and that name; null if no button matches.
QAbstractButton* SettingsScreen::themeButton(const QString& mode) const
{
    for (QAbstractButton* button : modes_) {
        if (button->objectName() == QStringLiteral("theme:") + mode)
            return button;
    }
    return nullptr;
}

// Without an account all four values are emptied, so nothing of the previous account stays on the
// page.
void SettingsScreen::showAccount()
{
    const std::optional<kit::Account>& account = services_.session.account();
    tile(QStringLiteral("Name"))->setValue(account ? account->name : QString());
    tile(QStringLiteral("Email"))->setValue(account ? account->email : QString());
    tile(QStringLiteral("Workspace"))->setValue(account ? account->workspaceName : QString());
    tile(QStringLiteral("This device"))->setValue(account ? account->deviceName : QString());
}

bool SettingsScreen::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The segments take their colours from the theme where the page is shown.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange || event->type() == kit::themeChangeEvent())
        showThemeMode();
    // restyleWithin() reaches the children but not this page, and the segments get their colours
    // from the page and not from themselves, so they are set once more after it.
    if (event->type() == QEvent::Show) {
        restyleWithin(this);
        showThemeMode();
    }
    return handled;
}

// Sets both the check and the colours of each button from the stored mode, so exactly the matching
// one is filled with the accent and bold. The weight fills %1 first; the two colours then take %2
// and %3.
void SettingsScreen::showThemeMode()
{
    const QColor accent = kit::themeAccent(this);
    const QColor fill = kit::tertiaryFill(kit::themeIsDark(this));
    for (size_t i = 0; i < modes_.size(); ++i) {
        const bool chosen = modes[i] == preferences_.themeMode();
        modes_[i]->setChecked(chosen);
        modes_[i]->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:7px;font-size:14px;"
                                                "font-weight:%1;background:%2;color:%3;padding:0 10px;}")
                .arg(chosen ? 600 : 400)
                .arg(kit::cssColour(chosen ? accent : fill),
                    kit::cssColour(chosen ? kit::themeOnAccent(this) : kit::themeInk(this))));
    }
}

// Rewrites all the sync tiles from the engine and the two stored counts. The tiles are looked up
// by their registered titles, whatever they show at the moment.
void SettingsScreen::showSync()
{
    const kit::SyncEngine& engine = services_.sync;
    const auto& synced = engine.lastSyncedAt();
    tile(QStringLiteral("Last synced"))
        ->setValue(synced ? CellCodec::dateTimeText(synced->toUTC().toString(Qt::ISODate)) : QStringLiteral("Never"));
    tile(QStringLiteral("Waiting to send"))->setValue(QString::number(pending_));
    tile(QStringLiteral("Needs review"))->setValue(QString::number(unresolved_));
    SettingsTile* lastRun = tile(QStringLiteral("Last run"));
    const auto& outcome = engine.lastOutcome();
    // Hidden until a first run has ended. After that the subtitle gives the error's text if there
    // is one, else the outcome.
    lastRun->setVisible(outcome.has_value());
    if (outcome)
        lastRun->setSubtitle(engine.lastError() ? *engine.lastError() : outcome->toString());
    SettingsTile* syncNow = tile(QStringLiteral("Sync now"));
    syncNow->setTitle(engine.syncing() ? QStringLiteral("Syncing…") : QStringLiteral("Sync now"));
    // Both tiles that start a run are disabled while one is going, so a second cannot be started
    // from this page. They come back when the engine's next change calls this function with
    // syncing() false.
    syncNow->setEnabled(!engine.syncing());
    tile(QStringLiteral("Download everything again"))->setEnabled(!engine.syncing());
}

// A function stored in openReview_ takes the place of the usual way, which is pushing the review
// on the page stack around this screen. The tile and the status pill both come through here, so
// they open it alike.
void SettingsScreen::openReview()
{
    if (openReview_)
        openReview_();
    else
        pushSyncReview(this, services_);
}

QCoro::Task<> SettingsScreen::confirmSignOut()
{
    // The page goes with a completed sign-out: it is reached through a guard after each wait.
    if (signingOut_)
        co_return;
    QPointer<SettingsScreen> self(this);
    // A copy of the references, held in the coroutine's frame, so that what follows does not read
    // services_ from a page that may be gone.
    ScreenServices services = services_;
    problem_->setText(std::nullopt, true);
    auto asking = askToSignOut(this, services);
    const bool confirmed = co_await std::move(asking);
    // The guard is tested first: if the page closed while the question was open, the sign-out is
    // not started even when the answer was yes.
    if (!self || !confirmed)
        co_return;
    // Set once the user has confirmed, and from then on a further call returns at the top. It is
    // reset only on failure; after a success the tile keeps its "Signing out…" text.
    signingOut_ = true;
    signOut_->setTitle(QStringLiteral("Signing out…"));
    signOut_->setEnabled(false);
    try {
        auto signingOut = services.session.signOut();
        co_await std::move(signingOut);
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        // The flag, the title and the enabled state are all put back, so the user can try again;
        // the next attempt clears the message first.
        signingOut_ = false;
        signOut_->setTitle(QStringLiteral("Sign out"));
        signOut_->setEnabled(true);
        problem_->setText(QStringLiteral("Not signed out: ") + QString::fromUtf8(failure.what()), true);
    }
}

} // namespace drelk
