/*
 * Supplies the five fixed labels in the order of TitleBlock's entry constants, so one index serves
 * both label and text.
 */
#include "app/desktop/charts/title_block.h"

namespace drelk {

const std::array<QString, 5>& TitleBlock::labels()
{
    static const std::array<QString, 5> names{QStringLiteral("Title"), QStringLiteral("Drawn"),
                                              QStringLiteral("Checked"), QStringLiteral("Figure"),
                                              QStringLiteral("Revision")};
    return names;
}

} // namespace drelk
