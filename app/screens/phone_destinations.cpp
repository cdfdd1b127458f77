/*
 * Pairs each destination's label and icon with a builder that makes its screen under the parent it
 * is given. Builders copy the services but hold `preferences` by reference, so that object must
 * outlive the returned list.
 */
#include "app/screens/phone_destinations.h"

#include "app/screens/home_screen.h"
#include "app/widgets/settings/settings_screen.h"
#include "core/src/office/office_icons.h"

namespace drelk {

std::vector<kit::Destination> phoneDestinations(ScreenServices services, kit::Preferences& preferences)
{
    return {
        kit::Destination{.label = QStringLiteral("Investigations"), .icon = kit::icons::stack2(),
            .builder = [services](QWidget* parent) -> QWidget* { return new HomeScreen(services, parent); }},
        kit::Destination{.label = QStringLiteral("Settings"), .icon = kit::icons::adjustmentsHorizontal(),
            .builder = [services, &preferences](QWidget* parent) -> QWidget* {
                return new SettingsScreen(services, preferences, parent);
            }},
    };
}

} // namespace drelk
