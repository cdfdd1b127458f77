/*
 * Builds the two JSON lists of a ground catalogue from the workspace's standard pattern codes and
 * a fixed table of materials. The result of standardGroundSymbols is meant as the input of
 * standardGroundMaterials, which looks up each material's pattern in it by code and copies the
 * parts it needs. Nothing is stored here, and standardGroundSymbols makes new uuids on each call,
 * so a caller that needs them to stay the same must keep the result.
 */
#include "server/ground_catalogue.h"

#include "server/crypto.h"
#include "server/workspace_resources.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace server {

namespace {

// The standard codes that stand for made ground, and the first code of the rocks (the
// codes before it, other than made ground, are soils).
const std::set<std::string> fillCodes {"made_ground", "asphalt", "concrete", "road_base"};
// The split rests on the order of the standard symbols: moving this code in that list changes
// which ones count as rock.
const std::string firstRock = "sandstone";

// Makes a display name from a code: "silty_clay" becomes "Silty clay". The cast to unsigned char
// is needed because toupper is undefined for negative values.
std::string nameOf(const std::string& code)
{
    std::string name = code;
    std::replace(name.begin(), name.end(), '_', ' ');
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// One row of the material table. `pattern` has to equal the code of a symbol, or the material is
// given no pattern.
struct Material {
    const char* code;
    const char* name;
    const char* type;
    const char* classification; // nullptr: none
    const char* colour;
    const char* pattern;
};

// Ids follow the position in this table, from 1 for TOPSOIL, so a row put in the middle shifts the
// ids of those after it. Rows may share a pattern, as CL and CH share "clay".
const Material materials[] = {
    {"TOPSOIL", "Topsoil", "soil", "OL", "#5B4636", "topsoil"},
    {"FILL", "Fill", "fill", nullptr, "#8C7B6B", "made_ground"},
    {"ASPHALT", "Asphalt", "fill", nullptr, "#3A3A3A", "asphalt"},
    {"CONCRETE", "Concrete", "concrete", nullptr, "#B8B8B0", "concrete"},
    {"ROADBASE", "Road base", "fill", nullptr, "#A89F91", "road_base"},
    {"CL", "Clay", "soil", "CL", "#A0522D", "clay"},
    {"CH", "Clay, high plasticity", "soil", "CH", "#8B4513", "clay"},
    {"CL-SI", "Silty clay", "soil", "CL", "#A67B5B", "silty_clay"},
    {"CL-SA", "Sandy clay", "soil", "CL", "#B5835A", "sandy_clay"},
    {"CL-GR", "Gravelly clay", "soil", "CL", "#9C7A54", "gravelly_clay"},
    {"ML", "Silt", "soil", "ML", "#C2B280", "silt"},
    {"ML-CL", "Clayey silt", "soil", "ML", "#B8A070", "clayey_silt"},
    {"ML-SA", "Sandy silt", "soil", "ML", "#CDBA88", "sandy_silt"},
    {"SP", "Sand", "soil", "SP", "#E6C27A", "sand"},
    {"SW", "Sand, well graded", "soil", "SW", "#E0B860", "sand"},
    {"SC", "Clayey sand", "soil", "SC", "#D2A866", "clayey_sand"},
    {"SM", "Silty sand", "soil", "SM", "#DCC08A", "silty_sand"},
    {"GP", "Gravel", "soil", "GP", "#A9A9A9", "gravel"},
    {"GW", "Gravel, well graded", "soil", "GW", "#9E9E9E", "gravel"},
    {"GP-SA", "Sandy gravel", "soil", "GP", "#B8AC8E", "sandy_gravel"},
    {"GM", "Silty gravel", "soil", "GM", "#A89C84", "silty_sandy_gravel"},
    {"COBBLES", "Cobbles and boulders", "soil", nullptr, "#8E8E86", "boulders_cobbles"},
    {"PT", "Peat", "soil", "Pt", "#4B3621", "peat"},
    {"OH", "Organic clay", "soil", "OH", "#5E4B3C", "peaty_clay"},
    {"SST", "Sandstone", "rock", nullptr, "#D8B878", "sandstone"},
    {"SLT", "Siltstone", "rock", nullptr, "#A8987A", "siltstone"},
    {"MST", "Mudstone", "rock", nullptr, "#8A7A6A", "mudstone"},
    {"SH", "Shale", "rock", nullptr, "#6E6A64", "shale"},
    {"LST", "Limestone", "rock", nullptr, "#D9D4C0", "limestone"},
    {"CGL", "Conglomerate", "rock", nullptr, "#B09A7A", "conglomerate"},
    {"BRE", "Breccia", "rock", nullptr, "#9A8A7A", "breccia"},
    {"COAL", "Coal", "rock", nullptr, "#202020", "coal"},
    {"GRA", "Granite", "rock", nullptr, "#C8B8B0", "granite"},
    {"BAS", "Basalt", "rock", nullptr, "#4A4A4A", "basalt_dolerite"},
    {"TUF", "Tuff", "rock", nullptr, "#B4A890", "tuff_breccia"},
    {"SCH", "Slate and schist", "rock", nullptr, "#707880", "slate_schist"},
    {"GNS", "Gneiss", "rock", nullptr, "#9890A0", "gneiss"},
    {"QZT", "Quartzite", "rock", nullptr, "#E0DCD0", "quartzite"},
    {"XW", "Extremely weathered rock", "rock", nullptr, "#B89878", "extremely_weathered"},
};

} // namespace

Json standardGroundSymbols()
{
    Json symbols = Json::array();
    bool rock = false;
    int order = 0;
    for (const std::string& code : workspaceResources().standardSymbols) {
        // Stays true from the first rock code on. Fill codes are tested before it, so one listed
        // among the rocks is still "Fill".
        rock = rock || code == firstRock;
        const char* category = fillCodes.contains(code) ? "Fill" : rock ? "Rock" : "Soil";
        // The order runs 10, 20, 30, which leaves room to place a symbol between two others.
        order += 10;
        symbols.push_back(Json {{"uuid", randomUuid()}, {"code", code}, {"name", nameOf(code)},
                                {"category", category}, {"is_active", true}, {"sort_order", order},
                                {"recipe", Json {{"standard_symbol", code}}}});
    }
    return symbols;
}

Json standardGroundMaterials(const Json& symbols)
{
    Json out = Json::array();
    long long id = 0;
    for (const Material& m : materials) {
        Json material {{"id", ++id}, {"code", m.code}, {"name", m.name}, {"material_type", m.type}};
        // A null pointer cannot be made into a JSON string, so the member is left out altogether,
        // as for FILL.
        if (m.classification)
            material["classification_code"] = m.classification;
        material["default_colour"] = m.colour;
        // A matching symbol must carry all four members read here, since looking up an absent one
        // in a constant object is undefined. If a code came twice, the later symbol would win.
        for (const Json& symbol : symbols)
            if (symbol.value("code", "") == m.pattern)
                material["pattern"] = Json {{"code", symbol["code"]}, {"name", symbol["name"]},
                                            {"category", symbol["category"]}, {"recipe", symbol["recipe"]}};
        out.push_back(std::move(material));
    }
    return out;
}

} // namespace server
