#pragma once
// The user-interface typeface, Funnel Sans, carried by the program and registered once
// before the first theme is made; Noto Sans serves the characters it lacks.

namespace kit {

void registerUiFonts();

} // namespace kit
