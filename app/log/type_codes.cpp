/*
 * Maps short codes to type keys through two fixed tables that share one lookup, and decides from a
 * method's code and name whether it cores. Defects and samples have separate tables because some
 * codes stand in both with different meanings: "SS" is shear for a defect and split spoon for a
 * sample.
 */
#include "app/log/type_codes.h"

#include "app/log/value_text.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include <initializer_list>

namespace drelk {
namespace {

// Codes must be written in upper case here, as `lookUp` upper-cases only the code it is given. A
// code should stand once in a table, since the first group that holds it wins.
struct CodeGroup {
    std::initializer_list<const char*> codes;
    const char* key;
};

const CodeGroup defectCodes[] = {
    {{"J", "JN", "JT", "JOINT"}, "joint"},
    {{"B", "BD", "BP", "BEDDING"}, "bedding"},
    {{"SZ", "SH", "SS", "SHEAR"}, "shear"},
    {{"F", "FL", "FT", "FAULT"}, "fault"},
    {{"SM", "SE", "SEAM"}, "seam"},
    {{"FZ"}, "fracture_zone"},
    {{"CZ", "CS"}, "crushed_zone"},
    {{"XWZ"}, "extremely_weathered_zone"},
    {{"XWS"}, "extremely_weathered_seam"},
    {{"CL", "NR"}, "core_loss"},
    {{"HB"}, "handling_break"},
    {{"DB", "MB"}, "drilling_break"},
};

const CodeGroup sampleCodes[] = {
    {{"D", "DS"}, "disturbed"},
    {{"B", "BLK", "LB"}, "bulk"},
    {{"U", "UT", "U100"}, "undisturbed_100"},
    {{"U50", "U38"}, "undisturbed_50"},
    {{"S", "SPT", "SPTS", "SS"}, "split_spoon"},
    {{"C", "CORE", "CS"}, "core"},
    {{"TW", "P", "PS"}, "push_tube"},
    {{"W", "WS"}, "water"},
    {{"ES", "EW", "ENV"}, "environmental"},
    {{"G", "GRAB"}, "grab"},
};

// A code must match in full: " bd " gives "bedding", while "BDX", like an empty text, gives no
// value.
template <std::size_t N>
std::optional<QString> lookUp(const CodeGroup (&table)[N], const QString& code)
{
    const QString wanted = code.trimmed().toUpper();
    for (const CodeGroup& group : table)
        for (const char* c : group.codes)
            if (wanted == QLatin1String(c))
                return QString::fromLatin1(group.key);
    return std::nullopt;
}

} // namespace

std::optional<QString> TypeCodes::defectType(const QString& code)
{
    return lookUp(defectCodes, code);
}

std::optional<QString> TypeCodes::sampleType(const QString& code)
{
    return lookUp(sampleCodes, code);
}

bool TypeCodes::isCoringMethod(const kit::Json& methodCode, const kit::Json& methodName)
{
    static const QStringList coreSizes = {"NMLC", "HMLC", "NQ", "HQ", "PQ", "NQ3", "HQ3", "PQ3"};
    // The word boundaries let "Rotary coring" match but not "hardcore" or "cores".
    static const QRegularExpression coreWord(QStringLiteral("\\b(?:core|cored|coring)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString code = valueText(methodCode).trimmed().toUpper();
    if (code == QLatin1String("RC") || coreSizes.contains(code))
        return true;
    return coreWord.match(valueText(methodName)).hasMatch();
}

} // namespace drelk
