#pragma once
// The two destinations of the phone and tablet shell: "Investigations" and "Settings".

#include "app/widgets/screen_services.h"
#include "core/src/office/app_shell.h"

#include <vector>

namespace kit {
class Preferences;
}

namespace drelk {

std::vector<kit::Destination> phoneDestinations(ScreenServices services, kit::Preferences& preferences);

} // namespace drelk
