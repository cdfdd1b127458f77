#pragma once
// The ribbon's panel: the groups of the shown tab in a row, each group's buttons laid out
// in columns, folded group by group (last first) to the available width, scrolling
// sideways when even that is too wide.

#include "core/src/office/office_command.h"
#include "core/src/office/ribbon_layout.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

namespace kit {

struct RibbonPanelFields {
    std::vector<OfficeCommand> commands;
    QString tab;
    QHash<QString, std::function<void()>> groupSettings;
    std::function<void()> beforeRun;
    std::optional<QHash<QString, QString>> keyTips; // command id to key tip
    std::vector<QString> groupOrder;
};

class RibbonPanel : public QWidget {
    Q_OBJECT
public:
    // Folds for the width given until the layout gives it its own.
    RibbonPanel(RibbonPanelFields fields, int width, QWidget* parent = nullptr);

    // Builds the groups again from the fields (enabled states are asked again).
    void setFields(RibbonPanelFields fields);
    // Fields that look the same as the shown ones (the same groups of the same buttons,
    // key tips and group settings) go into the buttons there are, which ask their enabled
    // tests again; false, changing nothing, otherwise.
    bool refresh(RibbonPanelFields fields);
    const std::vector<Fold>& folds() const { return folds_; }
    const std::vector<RibbonGroup>& groups() const { return groups_; }
    QScrollArea* scrollArea() const { return scroll_; }

signals:
    // The buttons were made again (their key tip badges need placing).
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    double availableWidth() const;

    RibbonPanelFields fields_;
    RibbonMeasure measure_;
    std::vector<RibbonGroup> groups_;
    std::vector<bool> settings_;
    std::vector<Fold> folds_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
};

} // namespace kit
