/*
 * Converts a site model finding into the panel's own finding type, where a kind other than
 * fallback or repeat becomes a warning.
 */
#include "app/desktop/bottom_panel/model_check.h"

namespace drelk {

HoleCheck modelCheck(const ModelCheck& finding)
{
    const bool info = finding.kind == ModelCheckKind::fallback || finding.kind == ModelCheckKind::repeat;
    return {.level = info ? CheckLevel::info : CheckLevel::warning,
            .message = finding.message,
            .table = std::nullopt,
            .uuid = finding.hole,
            .field = std::nullopt};
}

} // namespace drelk
