#pragma once
// What the server lets this account send to a laboratory (GET "/lab/options"), and the
// sentence that says why nothing can be sent when that is so.

#include "app/lab/lab_method.h"
#include "core/src/json_fwd.h"

#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct Laboratory {
    QString id;
    QString name;
};

struct LabOptions {
    bool available = false;
    std::vector<Laboratory> laboratories;
    std::vector<LabMethod> methods;
    // Priority key → label, in the answer's order; {"normal": "Normal"} when absent.
    std::vector<std::pair<QString, QString>> priorities;

    // Lists whose elements are not all objects read as empty.
    static LabOptions fromJson(const kit::Json& answer);

    // "normal" when offered, else the first key; "normal" when none are offered.
    QString firstPriority() const;
    // Why nothing can be sent, or none when the dialog may open for `sampleCount` samples
    // of the hole `identifier`.
    std::optional<QString> problem(const QString& identifier, int sampleCount) const;
};

} // namespace drelk
