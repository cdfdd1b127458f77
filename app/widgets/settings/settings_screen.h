#pragma once
// The second destination of the phone and tablet shell, "Settings", also pushed over the
// desktop window: the signed-in account, the sync (last run, what waits to be sent or
// reviewed, Sync now, Download everything again), the theme mode, the server and
// "Sign out", which asks first and is refused while changes wait to be sent.

#include "app/widgets/screen_services.h"
#include "core/src/db/subscription.h"
#include "core/src/ui/shared_views.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <functional>
#include <vector>

class QLabel;

namespace kit {
class LargeTitlePage;
class MessageBox;
class Preferences;
class SyncStatusPill;
}

namespace drelk {

// One row of a grouped list: a title (with a subtitle under it), the value at the trailing
// side and a chevron when it opens a page. Only tiles with an action take presses.
class SettingsTile : public QAbstractButton {
public:
    SettingsTile(const QString& title, std::function<void()> onTap, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setValue(const QString& value);
    void setChevron(bool chevron);
    void setDestructive(bool destructive);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* valueLabel() const { return value_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    void restyle();

    QLabel* title_;
    QLabel* subtitle_;
    QLabel* value_;
    QLabel* chevron_;
    bool tappable_;
    bool destructive_ = false;
};

class SettingsScreen : public QWidget {
public:
    SettingsScreen(ScreenServices services, kit::Preferences& preferences, QWidget* parent = nullptr);

    // How the review opens; by default it is pushed on the page stack that holds the screen.
    void setOpenReview(std::function<void()> openReview) { openReview_ = std::move(openReview); }

    kit::LargeTitlePage* page() const { return page_; }
    kit::SyncStatusPill* pill() const { return pill_; }
    QLabel* accountName() const;
    // A tile by its title as first shown ("Sync now", "Needs review", "Sign out", ...).
    SettingsTile* tile(const QString& title) const;
    QAbstractButton* themeButton(const QString& mode) const;
    QAbstractButton* signOutButton() const { return signOut_; }
    // Why the last sign-out failed; empty while none has.
    kit::MessageBox* problem() const { return problem_; }

protected:
    bool event(QEvent* event) override;

private:
    SettingsTile* addTile(QWidget* group, const QString& title, std::function<void()> onTap = {});
    void showAccount();
    void showThemeMode();
    void showSync();
    void openReview();
    QCoro::Task<> confirmSignOut();

    ScreenServices services_;
    kit::Preferences& preferences_;
    std::function<void()> openReview_;
    kit::LargeTitlePage* page_ = nullptr;
    kit::SyncStatusPill* pill_ = nullptr;
    std::vector<std::pair<QString, SettingsTile*>> tiles_;
    std::vector<QAbstractButton*> modes_;
    SettingsTile* signOut_ = nullptr;
    kit::MessageBox* problem_ = nullptr;
    std::vector<kit::Subscription> counts_;
    long long pending_ = 0;
    long long unresolved_ = 0;
    bool signingOut_ = false;
};

} // namespace drelk
