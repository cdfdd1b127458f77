#pragma once
// The ribbon under the title bar: a top row with the backstage tab, the tabs, the
// contextual tabs and the collapse button, and under it the panel of the current tab.
// A collapsed ribbon shows only its row until a tab is clicked (a peek).

#include "core/src/office/office_command.h"
#include "core/src/office/office_ribbon_controller.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QVariantAnimation;

namespace kit {

class RibbonPanel;
struct RibbonPanelFields;

struct OfficeContextualGroup {
    QString label;
    std::vector<QString> tabs;
    QColor colour;
};

struct OfficeRibbonFields {
    std::vector<OfficeCommand> commands;
    std::vector<QString> groupOrder;
    std::vector<QString> tabs;
    OfficeRibbonController* controller = nullptr;
    bool collapsed = false;
    std::function<void()> onToggle;
    QString backstageLabel;
    std::function<void()> onBackstage;
    std::vector<OfficeContextualGroup> contextualGroups;
    QHash<QString, std::function<void()>> groupSettings;
};

// The tabs followed by each contextual group's tabs.
std::vector<QString> allTabs(const OfficeRibbonFields& ribbon);

// One tab of the row: its label over an underline that grows when selected.
class RibbonTab : public QAbstractButton {
    Q_OBJECT
public:
    // A tab that becomes selected grows its underline; one that stays selected keeps it.
    RibbonTab(QString label, bool selected, bool wasSelected, std::optional<QColor> colour, QWidget* parent = nullptr);
    bool selected() const { return selected_; }
    // The underline's width once its animation ends.
    double underlineTarget() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    bool selected_;
    std::optional<QColor> colour_;
    double underline_ = 0;
    QSize size_;
    QVariantAnimation* animation_;
};

class OfficeRibbon : public QWidget {
    Q_OBJECT
public:
    explicit OfficeRibbon(OfficeRibbonFields fields, QWidget* parent = nullptr);

    // New fields from the host (for example when the contextual group goes).
    void setFields(OfficeRibbonFields fields);
    // Builds the ribbon again, as after a notification of the window's listenable.
    void rebuild();

    // A click on a tab.
    void select(const QString& tab);
    // Called by a ribbon button just before its command runs.
    void ran();

    // The tab shown: the controller's if it exists, else "Home".
    QString shownTab() const;
    bool panelShown() const;
    RibbonPanel* panel() const { return panel_; }
    RibbonTab* tabButton(const QString& label) const;
    QAbstractButton* collapseButton() const { return collapse_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeBadges();
    // The panel's fields for the tab shown, with the commands' key tips at that stage.
    RibbonPanelFields panelFields(const QString& shown);

    OfficeRibbonFields fields_;
    QWidget* row_ = nullptr;
    QWidget* under_ = nullptr; // the panel, or the thin strip of a collapsed ribbon
    RibbonPanel* panel_ = nullptr;
    QAbstractButton* collapse_ = nullptr;
    QHash<QString, RibbonTab*> tabButtons_;
    bool homeQueued_ = false;
    QString selectedTab_; // the tab drawn selected by the last build, if any
};

} // namespace kit
