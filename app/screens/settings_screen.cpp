/*
 * Shows the signed-in account, the theme choice and the sign-out button. The session and the
 * preferences hold the real state: a theme click only writes the preference, and the widgets are
 * refilled when either object signals a change. The constructor builds everything first, then
 * connects those signals and fills the widgets once by hand, since a signal reports only later
 * changes.
 */
#include "app/screens/settings_screen.h"

#include "app/screens/sign_out_with_care.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/ui/shared_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace drelk {

namespace {

// This order is the order of the buttons, and showThemeMode() pairs entry i with button i. An
// added mode also needs a case in modeLabel(), or its button reads "System".
constexpr kit::ThemeMode modes[] = {kit::ThemeMode::system, kit::ThemeMode::light, kit::ThemeMode::dark};

QString modeLabel(kit::ThemeMode mode)
{
    switch (mode) {
    case kit::ThemeMode::light: return QStringLiteral("Light");
    case kit::ThemeMode::dark: return QStringLiteral("Dark");
    // Leaves the switch for the shared return below, which also answers for a value without a
    // case.
    case kit::ThemeMode::system: break;
    }
    return QStringLiteral("System");
}

QWidget* section(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* column = kit::column(box, 8);
    column->setContentsMargins(16, 8, 16, 16);
    column->addWidget(new kit::SectionHeader(title, box));
    // Callers make the content without a parent; from here the box owns it and deletes it with
    // itself.
    content->setParent(box);
    column->addWidget(content);
    return box;
}

} // namespace

SettingsScreen::SettingsScreen(ScreenServices services, kit::Preferences& preferences, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , preferences_(preferences)
    , name_(new QLabel)
    , detail_(new QLabel)
{
    setObjectName(QStringLiteral("settingsScreen"));
    auto* account = new QWidget;
    auto* accountColumn = kit::column(account, 2);
    name_->setObjectName(QStringLiteral("accountName"));
    accountColumn->addWidget(name_);
    accountColumn->addWidget(detail_);

    auto* themes = new QWidget;
    auto* themeRow = new QHBoxLayout(themes);
    themeRow->setContentsMargins(0, 0, 0, 0);
    for (kit::ThemeMode mode : modes) {
        auto* button = new QPushButton(modeLabel(mode), themes);
        // themeButton() finds the button by this name, so the prefix must be the same in both
        // places.
        button->setObjectName(QStringLiteral("theme:") + kit::themeModeName(mode));
        button->setCheckable(true);
        button->setMinimumHeight(36);
        // The mode is captured by value, because the loop variable is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, mode] {
            kit::runDetached(preferences_.setThemeMode(mode), "Setting the theme mode");
        });
        themeRow->addWidget(button);
        modes_.push_back(button);
    }

    auto* signOutBox = new QWidget;
    auto* signOutColumn = kit::column(signOutBox, 0);
    signOutColumn->setContentsMargins(16, 8, 16, 0);
    auto* signOut = new kit::AppButton(QStringLiteral("Sign out"), [this] {
        kit::runDetached(signOutWithCare(this, services_.session, services_.sync), "Signing out");
    }, false, signOutBox);
    signOut->setObjectName(QStringLiteral("signOut"));
    signOutColumn->addWidget(signOut);
    signOut_ = signOut;

    page_ = new kit::LargeTitlePage(QStringLiteral("Settings"),
        {section(QStringLiteral("Account"), account), section(QStringLiteral("Appearance"), themes), signOutBox},
        nullptr, nullptr, this);
    kit::column(this, 0)->addWidget(page_);
    // With this screen as the receiver, Qt drops both connections when the screen is destroyed,
    // even though the session and preferences live on.
    connect(&services_.session, &kit::Session::changed, this, &SettingsScreen::showAccount);
    connect(&preferences_, &kit::Preferences::changed, this, &SettingsScreen::showThemeMode);
    showAccount();
    showThemeMode();
}

// Expects the name that kit::themeModeName() gives for a mode; any other text gives a null
// pointer.
QAbstractButton* SettingsScreen::themeButton(const QString& mode) const
{
    for (QAbstractButton* button : modes_) {
        if (button->objectName() == QStringLiteral("theme:") + mode)
            return button;
    }
    return nullptr;
}

// Without an account both labels become empty, which clears the previous user's details after
// signing out. The workspace is added only when it has a name, so an email alone is shown without
// a trailing separator.
void SettingsScreen::showAccount()
{
    const std::optional<kit::Account>& account = services_.session.account();
    name_->setText(account ? account->name : QString());
    QStringList detail;
    if (account) {
        detail << account->email;
        if (!account->workspaceName.isEmpty())
            detail << account->workspaceName;
    }
    detail_->setText(detail.join(QStringLiteral(" · ")));
    name_->setStyleSheet(kit::textStyle(kit::themeInk(this), 17, 600));
    detail_->setStyleSheet(kit::textStyle(kit::themeMuted(this), 13));
}

void SettingsScreen::showThemeMode()
{
    // Sets each button, so the former choice is cleared as well: with the light mode stored,
    // button 1 is checked and buttons 0 and 2 are not. setChecked() does not emit clicked, so this
    // refresh never writes the preference back.
    for (size_t i = 0; i < modes_.size(); ++i)
        modes_[i]->setChecked(modes[i] == preferences_.themeMode());
}

} // namespace drelk
