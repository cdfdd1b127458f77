#pragma once
// The wide layout of the phone and tablet shell: a sidebar (brand mark, one item per
// destination, a collapse toggle and the account) beside the content in a rounded panel.
// The collapsed flag lives as long as the view.

#include "core/src/office/app_shell.h"

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace kit {

// The first user-perceived character of the name in upper case; "U" for an empty name.
QString avatarLetter(const QString& name);

class SidebarShell : public QWidget {
public:
    // The shell takes the body.
    SidebarShell(const std::vector<Destination>& destinations, int selected, std::function<void(int)> onSelect,
        Session& session, QWidget* body, QWidget* parent = nullptr);

    void setSelected(int index);
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);

    QWidget* sidebar() const { return sidebar_; }
    QAbstractButton* item(int index) const { return items_[size_t(index)]; }
    QAbstractButton* toggle() const { return toggle_; }
    QWidget* avatar() const { return avatar_; }
    QLabel* accountName() const { return name_; }
    QLabel* workspaceName() const { return workspace_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void showAccount();

    const std::vector<Destination>& destinations_;
    int selected_;
    std::function<void(int)> onSelect_;
    Session& session_;
    bool collapsed_ = false;
    QWidget* sidebar_;
    QWidget* panel_;
    QWidget* brand_ = nullptr;
    std::vector<QAbstractButton*> items_;
    QAbstractButton* toggle_ = nullptr;
    QWidget* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* workspace_ = nullptr;
};

} // namespace kit
