#pragma once
// The second destination of the phone and tablet shell: "Settings", with the signed-in
// account, the theme mode and "Sign out" (asking first, with the changes not yet sent).

#include "app/screens/screen_services.h"

#include <QWidget>
#include <vector>

class QAbstractButton;
class QLabel;

namespace kit {
class LargeTitlePage;
class Preferences;
}

namespace drelk {

class SettingsScreen : public QWidget {
public:
    SettingsScreen(ScreenServices services, kit::Preferences& preferences, QWidget* parent = nullptr);

    kit::LargeTitlePage* page() const { return page_; }
    QLabel* accountName() const { return name_; }
    QAbstractButton* themeButton(const QString& mode) const;
    QAbstractButton* signOutButton() const { return signOut_; }

private:
    void showAccount();
    void showThemeMode();

    ScreenServices services_;
    kit::Preferences& preferences_;
    kit::LargeTitlePage* page_;
    QLabel* name_;
    QLabel* detail_;
    std::vector<QAbstractButton*> modes_;
    QAbstractButton* signOut_;
};

} // namespace drelk
