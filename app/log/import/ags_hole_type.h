#pragma once
// The program's hole type of an AGS 4 LOCA_TYPE code.

#include <QString>

namespace drelk {

// "borehole", "trial_pit", "cpt" or "monitoring_well" for a code of the AGS abbreviation
// list (WS, CP, RC and DP holes are boreholes, TP a trial pit; a combined CP+RC goes by
// its first part), else for a code whose ABBR description names a kind of hole ("Trial
// trench", "Standpipe piezometer"), else the code itself, trimmed: a type the program
// does not know stays as the file gave it, for the user to choose, and is never guessed.
QString holeTypeOfAgsCode(const QString& code, const QString& description = {});

} // namespace drelk
