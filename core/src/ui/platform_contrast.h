#pragma once
// Whether the platform asks for high-contrast colours. Qt has no such question for Linux,
// so the answer comes from the environment the desktop gives the program: DRELK_HIGH_CONTRAST
// ("1" on, "0" off) when set, else a GTK theme named HighContrast or HighContrastInverse.

namespace kit {

bool platformHighContrast();

} // namespace kit
