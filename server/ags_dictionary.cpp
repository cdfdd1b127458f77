#include "server/ags_dictionary.h"

#include <unordered_map>

namespace server {

namespace {

// Group, parent group, and the headings in the dictionary's order; a heading marked "*"
// is a KEY field, one marked "R" is REQUIRED (the dictionary's own marks).
struct GroupText {
    const char* name;
    const char* parent;
    const char* headings;
};

const GroupText dictionary[] = {
    { "PROJ", "", "PROJ_ID*R PROJ_NAME PROJ_LOC PROJ_CLNT PROJ_CONT PROJ_ENG PROJ_MEMO FILE_FSET" },
    { "TRAN", "",
      "TRAN_ISNO:R TRAN_DATE:R TRAN_PROD:R TRAN_STAT:R TRAN_DESC TRAN_AGS:R TRAN_RECV:R TRAN_DLIM:R TRAN_RCON:R "
      "TRAN_REM FILE_FSET" },
    { "ABBR", "", "ABBR_HDNG*R ABBR_CODE*R ABBR_DESC:R ABBR_LIST ABBR_REM FILE_FSET" },
    { "DICT", "",
      "DICT_TYPE*R DICT_GRP*R DICT_HDNG* DICT_STAT DICT_DTYP DICT_DESC DICT_UNIT DICT_EXMP DICT_PGRP DICT_REM "
      "FILE_FSET" },
    { "FILE", "", "FILE_FSET*R FILE_NAME*R FILE_DESC FILE_TYPE FILE_PROG FILE_DOCT FILE_DATE FILE_REM" },
    { "TYPE", "", "TYPE_TYPE*R TYPE_DESC:R FILE_FSET" },
    { "UNIT", "", "UNIT_UNIT*R UNIT_DESC:R UNIT_REM FILE_FSET" },
    { "LOCA", "",
      "LOCA_ID*R LOCA_TYPE LOCA_STAT LOCA_NATE LOCA_NATN LOCA_GREF LOCA_GL LOCA_REM LOCA_FDEP LOCA_STAR LOCA_PURP "
      "LOCA_TERM LOCA_ENDD LOCA_LETT LOCA_LOCX LOCA_LOCY LOCA_LOCZ LOCA_LREF LOCA_DATM LOCA_ETRV LOCA_NTRV LOCA_LTRV "
      "LOCA_XTRL LOCA_YTRL LOCA_ZTRL LOCA_LAT LOCA_LON LOCA_ELAT LOCA_ELON LOCA_LLZ LOCA_LOCM LOCA_LOCA LOCA_CLST "
      "LOCA_ALID LOCA_OFFS LOCA_CNGE LOCA_TRAN FILE_FSET LOCA_NATD LOCA_ORID LOCA_ORJO LOCA_ORCO LOCA_CHKG LOCA_APPG "
      "LOCA_PDEP" },
    { "CORE", "LOCA", "LOCA_ID*R CORE_TOP*R CORE_BASE* CORE_PREC CORE_SREC CORE_RQD CORE_DIAM CORE_DURN CORE_REM FILE_FSET" },
    { "DETL", "LOCA", "LOCA_ID*R DETL_TOP*R DETL_BASE* DETL_DESC DETL_REM FILE_FSET" },
    { "DISC", "LOCA",
      "LOCA_ID*R DISC_TOP*R DISC_BASE* FRAC_SET* DISC_NUMB* DISC_TYPE DISC_DIP DISC_DIR DISC_RGH DISC_PLAN DISC_WAVE "
      "DISC_SMTH DISC_JRC DISC_APP DISC_APT DISC_INFM DISC_TERM DISC_CLEN DISC_PERS DISC_PEND DISC_WETH DISC_SEEP "
      "DISC_REM FILE_FSET" },
    { "GEOL", "LOCA",
      "LOCA_ID*R GEOL_TOP*R GEOL_BASE*R GEOL_DESC GEOL_LEG GEOL_GEOL GEOL_GEO2 GEOL_STAT GEOL_BGS GEOL_FORM GEOL_REM "
      "FILE_FSET" },
    { "HDPH", "LOCA",
      "LOCA_ID*R HDPH_TOP*R HDPH_BASE*R HDPH_TYPE HDPH_STAR HDPH_ENDD HDPH_CREW HDPH_EXC HDPH_SHOR HDPH_STAB HDPH_DIML "
      "HDPH_DIMW HDPH_DBIT HDPH_BCON HDPH_BTYP HDPH_BLEN HDPH_LOG HDPH_LOGD HDPH_REM HDPH_ENV HDPH_METH FILE_FSET" },
    { "IPEN", "LOCA", "LOCA_ID*R IPEN_DPTH*R IPEN_TESN* IPEN_IPEN IPEN_REM IPEN_METH IPEN_CRED FILE_FSET" },
    { "ISPT", "LOCA",
      "LOCA_ID*R ISPT_TOP*R ISPT_SEAT ISPT_MAIN ISPT_NPEN ISPT_NVAL ISPT_REP ISPT_CAS ISPT_WAT ISPT_TYPE ISPT_HAM "
      "ISPT_ROD ISPT_INC1 ISPT_INC2 ISPT_INC3 ISPT_INC4 ISPT_INC5 ISPT_INC6 ISPT_PEN1 ISPT_PEN2 ISPT_PEN3 ISPT_PEN4 "
      "ISPT_PEN5 ISPT_PEN6 ISPT_ENV ISPT_REM ISPT_METH ISPT_CRED ISPT_ERAT FILE_FSET" },
    { "IVAN", "LOCA",
      "LOCA_ID*R IVAN_DPTH*R IVAN_TESN* IVAN_TYPE IVAN_IVAN IVAN_IVAR IVAN_REM IVAN_METH IVAN_CRED FILE_FSET" },
    { "SAMP", "LOCA",
      "LOCA_ID*R SAMP_TOP*R SAMP_REF* SAMP_TYPE* SAMP_ID* SAMP_BASE SAMP_DTIM SAMP_UBLO SAMP_CONT SAMP_PREP SAMP_SDIA "
      "SAMP_WDEP SAMP_RECV SAMP_TECH SAMP_MATX SAMP_TYPC SAMP_WHO SAMP_WHY SAMP_REM SAMP_DESC SAMP_DESD SAMP_LOG "
      "SAMP_COND SAMP_CLSS SAMP_BAR SAMP_TEMP SAMP_PRES SAMP_FLOW SAMP_ETIM SAMP_DURN SAMP_CAPT SAMP_LINK GEOL_STAT "
      "FILE_FSET SAMP_RECL" },
    { "WETH", "LOCA", "LOCA_ID*R WETH_TOP*R WETH_BASE* WETH_SCH WETH_SYS WETH_WETH WETH_REM FILE_FSET" },
    { "WSTG", "LOCA", "LOCA_ID*R WSTG_DPTH*R WSTG_DTIM* WSTG_SUB WSTG_REM FILE_FSET" },
};

// "NAME", "NAME*", "NAME*R" or "NAME:R".
AgsHeadingEntry headingOf(std::string_view word)
{
    AgsHeadingEntry entry;
    const size_t mark = word.find_first_of("*:");
    entry.name = word.substr(0, mark);
    if (mark != std::string_view::npos) {
        entry.key = word[mark] == '*';
        entry.required = word.find('R', mark) != std::string_view::npos;
    }
    return entry;
}

struct Dictionary {
    std::vector<AgsGroupEntry> groups;
    std::unordered_map<std::string_view, size_t> byName;

    Dictionary()
    {
        for (const GroupText& text : dictionary) {
            AgsGroupEntry group { .name = text.name, .parent = text.parent, .headings = {} };
            std::string_view rest = text.headings;
            while (!rest.empty()) {
                const size_t space = rest.find(' ');
                group.headings.push_back(headingOf(rest.substr(0, space)));
                rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            }
            byName.emplace(group.name, groups.size());
            groups.push_back(std::move(group));
        }
    }
};

const Dictionary& theDictionary()
{
    static const Dictionary instance;
    return instance;
}

} // namespace

int AgsGroupEntry::indexOf(std::string_view heading) const
{
    for (size_t i = 0; i < headings.size(); ++i)
        if (headings[i].name == heading)
            return int(i);
    return -1;
}

const AgsGroupEntry* standardAgsGroup(std::string_view name)
{
    const Dictionary& dictionary = theDictionary();
    const auto found = dictionary.byName.find(name);
    return found == dictionary.byName.end() ? nullptr : &dictionary.groups[found->second];
}

} // namespace server
