/*
 * Hands out one shared, stateless tools object, built on first use.
 */
#include "app/desktop/grid/view/cell_text_tools.h"

namespace drelk {

const CellTextTools& CellTextTools::none()
{
    static const CellTextTools tools;
    return tools;
}

} // namespace drelk
