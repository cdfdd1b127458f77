#pragma once
// The side panels of the layout view: the page (paper, measures, a new header text),
// the selected header item and the selected column. Each builds the changed page,
// item or column and hands it on; the view turns it into a template and checks it.
// Read-only panels show the values without letting them change.

#include "core/src/json_fwd.h"

#include <QString>
#include <functional>

class QWidget;

namespace drelk {

struct ColumnPanelActions {
    std::function<void(const kit::Json& column)> changed;
    std::function<void(int places)> move;
    std::function<void(const QString& track)> add;
    std::function<void()> remove;
};

QWidget* makePagePanel(const kit::Json& tmpl, bool readOnly, std::function<void(const kit::Json& tmpl)> apply);
QWidget* makeItemPanel(const kit::Json& item, bool readOnly, std::function<void(const kit::Json& item)> changed,
                       std::function<void()> remove);
QWidget* makeColumnPanel(const kit::Json& column, bool readOnly, ColumnPanelActions actions);

} // namespace drelk
