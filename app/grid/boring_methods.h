#pragma once
// The standard boring methods: 15 codes with their names, "ADT" "Auger drilling" first
// and "EXC" "Excavator" last. The cell codec offers the codes; the record tables fill a
// method's name from its code.

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct BoringMethod {
    QString code;
    QString name;
};

const std::vector<BoringMethod>& standardBoringMethods();
// The codes in table order.
const QStringList& boringMethodCodes();
// The name of the first method whose code equals `code` ignoring case, or none.
std::optional<QString> boringMethodName(const QString& code);

} // namespace drelk
