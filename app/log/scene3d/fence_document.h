#pragma once
// The fence document ("corvek.desktop-fence.v1") inside a desktop section row of kind
// "fence": the chosen sections, the view settings and the camera.

#include "app/log/scene3d/fence_camera.h"
#include "app/log/scene3d/fence_settings.h"
#include "core/src/json_fwd.h"

#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace drelk {

struct FenceDocument {
    static inline const QString schema = QStringLiteral("corvek.desktop-fence.v1");

    kit::Json document;   // the whole map as read, carried into the write-back
    QStringList sections; // uuids of the chosen sections, in order
    FenceSettings settings;
    std::optional<FenceCamera> camera; // none when the document holds no camera

    // A new document with "schema", "name", "sections" and default "settings".
    static kit::Json create(const QString& name, const QStringList& sections);
    // Reads the "document" of a row's data; throws kit::JsonFormatError when "document"
    // or "sections" is of the wrong kind, or the settings or camera fail to read.
    static FenceDocument read(const kit::Json& rowData);
    // The document as read with "sections", "settings" and (when there is one) "camera"
    // replaced; every other key travels on unchanged.
    kit::Json writeBack(const QStringList& chosen, const FenceSettings& current,
                        const std::optional<FenceCamera>& view) const;
};

} // namespace drelk
