#pragma once
// AGS 4 text written from rows the server holds: PROJ from the project and the
// investigation, TRAN, the UNIT and TYPE groups of what is written, LOCA per hole and
// GEOL, SAMP, ISPT, IVAN and IPEN from the holes' strata, samples and SPT, vane and pocket
// penetrometer tests, and says which records it left out. It writes only what the rows hold: a type never given stays blank, codes and the project identifier read
// from a file go back as read, and the version is the one the project's options choose.
// Values are quoted with inner quotes doubled; lines end in CR LF.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace server {

struct AgsHole {
    nlohmann::ordered_json location; // the hole's document
    // The records' documents, each with its "uuid".
    std::vector<nlohmann::ordered_json> strata, samples, tests;
};

struct AgsSource {
    nlohmann::ordered_json project;       // may be null
    nlohmann::ordered_json investigation;
    std::vector<AgsHole> holes;
    std::string date; // yyyy-mm-dd, for TRAN_DATE
};

struct AgsWritten {
    std::string text;
    // The records of the holes that no group written holds, by kind: "2 tests of type
    // PP"; empty when everything went in.
    std::vector<std::string> leftOut;
};

AgsWritten writeAgs(const AgsSource& source);

// "Not in the file: 2 tests of type PP, 3 core runs." for what a file left out; empty
// for nothing.
std::string agsLeftOutText(const std::vector<std::string>& leftOut);

} // namespace server
