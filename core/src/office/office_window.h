#pragma once
// The frame of the desktop program: title bar, ribbon, documents area and status bar
// under the compact office theme, with the backstage laid over all of it while open. The
// window owns the ribbon's controller and the keyboard that belongs to the window: key
// tips after a lone tap of Alt, the backstage on the tip "F", Escape stepping back
// through the tips, and command shortcuts while the focus lies outside the window (the
// host binds them for the views inside, with CommandShortcuts).

#include "core/src/db/subscription.h"
#include "core/src/office/office_backstage.h"
#include "core/src/office/office_command.h"
#include "core/src/office/office_ribbon.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace kit {

struct KeyStroke;

struct OfficeWindowFields {
    QWidget* titleBar = nullptr;
    std::vector<OfficeCommand> commands;
    std::vector<QString> tabs;
    std::vector<OfficeContextualGroup> contextualGroups;
    QHash<QString, std::function<void()>> groupSettings;
    std::vector<QString> groupOrder;
    bool ribbonCollapsed = false;
    std::function<void()> onToggleRibbon;
    QString backstageLabel;
    std::vector<BackstagePage> pages;
    // Makes the foot of the backstage's rail each time the backstage opens.
    std::function<QWidget*()> backstageFooter;
    QWidget* body = nullptr;
    QWidget* statusBar = nullptr;
    // An object with a changed() signal; each notification asks the commands' enabled tests again.
    QObject* listenable = nullptr;
};

class OfficeWindow : public QWidget {
    Q_OBJECT
public:
    // The window takes over the views of the fields.
    explicit OfficeWindow(OfficeWindowFields fields, QWidget* parent = nullptr);
    ~OfficeWindow() override;

    // New field values from the host; views that differ from the old ones replace them.
    void setFields(OfficeWindowFields fields);

    void openBackstage();
    void closeBackstage();
    bool backstageOpen() const { return backstage_ != nullptr; }

    OfficeRibbonController& controller();
    OfficeRibbon* ribbon() const { return ribbon_; }
    OfficeBackstage* backstage() const { return backstage_; }
    // The focus scope that holds everything inside the window.
    QWidget* scope() const { return scope_; }

private slots:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    OfficeRibbonFields ribbonFields();
    std::vector<BackstagePage> pages() const;
    void place(QWidget*& slot, QWidget* view);
    void arrange();
    void listen();
    bool onKey(const KeyStroke& stroke);
    bool keyTip(const QString& character);
    bool runUnfocused(const KeyStroke& stroke);

    OfficeWindowFields fields_;
    std::unique_ptr<OfficeRibbonController> controller_;
    QWidget* scope_;
    OfficeRibbon* ribbon_ = nullptr;
    QWidget* titleBar_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* statusBar_ = nullptr;
    QPointer<OfficeBackstage> backstage_;
    QMetaObject::Connection listening_;
    Subscription keys_;
    bool altDown_ = false;
    bool shownOnce_ = false;
};

} // namespace kit
