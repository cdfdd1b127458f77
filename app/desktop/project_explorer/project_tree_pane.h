#pragma once
// The project tree pane as the workspace makes it: the pane over the services, with its
// menus' items carried out by the workspace's tree actions, the log sheets export, the
// replicate hole dialog and the claim keeper.

class QWidget;

namespace drelk {

struct TreeActions;
struct WorkspaceContext;

QWidget* projectTreePane(const WorkspaceContext& context, const TreeActions& actions);

} // namespace drelk
