#pragma once
// The dialog "Sheet templates": the built-in log sheet templates and the workspace's
// own, with the real sheet of a borehole on this computer drawn beside the form. A
// workspace administrator makes, changes, copies, imports, exports and removes
// workspace templates; every save is a new version on the server, followed by a sync.
// The second mode lays the page out by hand in the layout view.

#include "app/desktop/settings/settings_services.h"

#include <QCoroTask>

class QWidget;

namespace drelk {

// Opens the editor over the window of `context`; completes when it has closed.
QCoro::Task<> showLogTemplateEditor(QWidget* context, SettingsServices services);

} // namespace drelk
