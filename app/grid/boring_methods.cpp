/*
 * Keeps one fixed table of drilling methods and answers from it with the list of codes or the name
 * of a code. Both come from the same table, so a new row reaches both. Table and code list are
 * built on first use and then kept, so the returned references stay valid.
 */
#include "app/grid/boring_methods.h"

namespace drelk {

const std::vector<BoringMethod>& standardBoringMethods()
{
    static const std::vector<BoringMethod> methods{
        {"ADT", "Auger drilling"},
        {"AD/T", "Auger drilling, TC bit"},
        {"AD/V", "Auger drilling, V bit"},
        {"SFA", "Solid flight auger"},
        {"HA", "Hand auger"},
        {"WB", "Washbore"},
        {"NMLC", "NMLC rock coring"},
        {"HMLC", "HMLC rock coring"},
        {"HQ", "HQ wireline coring"},
        {"PQ", "PQ wireline coring"},
        {"NQ", "NQ wireline coring"},
        {"HQ3", "HQ3 triple tube coring"},
        {"NQ3", "NQ3 triple tube coring"},
        {"PQ3", "PQ3 triple tube coring"},
        {"EXC", "Excavator"},
    };
    return methods;
}

const QStringList& boringMethodCodes()
{
    static const QStringList codes = [] {
        QStringList out;
        for (const BoringMethod& method : standardBoringMethods())
            out << method.code;
        return out;
    }();
    return codes;
}

std::optional<QString> boringMethodName(const QString& code)
{
    // The whole code must match: "hq3" finds "HQ3 triple tube coring", while "H" finds nothing.
    for (const BoringMethod& method : standardBoringMethods())
        if (method.code.compare(code, Qt::CaseInsensitive) == 0)
            return method.name;
    return std::nullopt;
}

} // namespace drelk
