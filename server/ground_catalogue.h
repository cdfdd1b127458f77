#pragma once
// The ground catalogue a new workspace starts with, as the maker's server gives it: a
// material symbol for each of the program's standard ground patterns, drawn by that
// pattern, and a catalogue of the common soils and rocks, each with its symbol.
#include "server/http.h"

namespace server {

// One symbol object per standard pattern code, in the patterns' order: "uuid", "code",
// "name", "category" ("Fill", "Soil" or "Rock"), "is_active", "sort_order" and a
// "recipe" naming the standard symbol.
Json standardGroundSymbols();

// The common soils and rocks as reference ground materials ("id", "code", "name",
// "material_type", "classification_code", "default_colour", "pattern"), each pattern
// taken from `symbols` by its code.
Json standardGroundMaterials(const Json& symbols);

} // namespace server
