/*
 * Builds the labels for one project, or a single hint when there is none to show. The facts are
 * first gathered as pairs of label and value, then one loop lays them out as grid rows. Theme
 * colours are not set during building: the labels concerned are listed in the view, and its
 * restyle override colours whatever is in that list.
 */
#include "app/desktop/workspace/project_info.h"

#include "app/data/rows_on_device.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/shared_views.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace drelk {

namespace {

// Labels in the muted colour; texts in the theme's font at their sizes.
class InfoView : public kit::ThemedView {
public:
    using kit::ThemedView::ThemedView;
    // Borrowed pointers: the layouts make the labels children of the view, which deletes them. A
    // label missing from this list is not coloured by restyle.
    std::vector<QLabel*> muted;
    QLabel* title = nullptr;

protected:
    void restyle() override
    {
        // Style sheets, as the office theme styles labels through one.
        for (QLabel* label : muted)
            label->setStyleSheet(QStringLiteral("color:%1;").arg(kit::cssColour(kit::themeMuted(this))));
        // The title stays null when only the hint is shown.
        if (title)
            title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;"));
    }
};

} // namespace

QWidget* projectInfo(const ProjectOnDevice* project, const HolesOnDevice& holes, const std::optional<QString>& syncStopped)
{
    auto* view = new InfoView;
    view->setObjectName(QStringLiteral("project-info"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A project object without its row is treated like no project, which lets the code below read
    // the row unchecked.
    if (!project || !project->project) {
        auto* text = new QLabel(QStringLiteral("Pick a project in the tree to see it here."));
        view->muted.push_back(text);
        column->addWidget(text, 0, Qt::AlignLeft | Qt::AlignTop);
        column->addStretch();
        return view;
    }
    view->setMaximumWidth(560);
    view->title = new QLabel(project->name());
    view->title->setObjectName(QStringLiteral("project-info-title"));
    column->addWidget(view->title);
    column->addSpacing(10);
    auto* rows = new QGridLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(0);
    rows->setVerticalSpacing(8);
    rows->setColumnMinimumWidth(0, 140);
    // Holes hold an investigation's uuid and not the project's, so they are matched through the
    // investigations; holes of other projects match none and are not counted.
    int holeCount = 0;
    for (const auto& [uuid, hole] : holes)
        for (const Investigation& investigation : project->investigations)
            if (hole.location.investigationUuid == investigation.uuid)
                ++holeCount;
    std::vector<std::pair<QString, QString>> facts{{QStringLiteral("Number"), project->number()}};
    // Without a job number the whole row is left out, while an empty number keeps its row and
    // shows a dash.
    if (const auto job = project->firmJobNumber())
        facts.emplace_back(QStringLiteral("Job number"), *job);
    facts.emplace_back(QStringLiteral("Investigations"), QString::number(project->investigations.size()));
    facts.emplace_back(QStringLiteral("Holes"), QString::number(holeCount));
    // The server id is tested first, so a project without one reads "Not yet on the server" even
    // while syncing is stopped. The reason for the stop only takes the place of "Synced".
    facts.emplace_back(QStringLiteral("Status"),
        !project->project->serverId ? QStringLiteral("Not yet on the server")
        : syncStopped               ? QStringLiteral("On the server, but not syncing: ") + *syncStopped
                                    : QStringLiteral("Synced"));
    int row = 0;
    for (const auto& [label, value] : facts) {
        auto* name = new QLabel(label);
        view->muted.push_back(name);
        rows->addWidget(name, row, 0);
        auto* shown = new QLabel(value.isEmpty() ? QStringLiteral("—") : value);
        shown->setWordWrap(true);
        rows->addWidget(shown, row, 1);
        ++row;
    }
    // The labels keep their minimum of 140 pixels and the values take the remaining width, in
    // which long ones wrap.
    rows->setColumnStretch(1, 1);
    column->addLayout(rows);
    column->addStretch();
    return view;
}

} // namespace drelk
