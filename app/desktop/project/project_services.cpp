/*
 * Supplies the client list to the project pages, turning a malformed list into an empty one.
 */
#include "app/desktop/project/project_services.h"

#include "app/log/reference_store.h"
#include "core/src/json_values.h"

namespace drelk {

std::vector<ClientRef> ProjectServices::clients() const
{
    try {
        return reference.reference()->clients();
    } catch (const kit::JsonFormatError&) {
        return {};
    }
}

} // namespace drelk
