#pragma once
// The two marks of the photos that the embedded icon set lacks, in its outline style: a
// camera (the empty pane) and a crossed-out picture (a picture that cannot be shown).

#include "core/src/office/office_icon_data.h"

namespace drelk {

const kit::IconData& cameraIcon();
const kit::IconData& brokenPictureIcon();

} // namespace drelk
