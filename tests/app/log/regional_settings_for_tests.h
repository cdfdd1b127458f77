#pragma once
// Tests set the process-wide regional settings through this friend; in the program
// only the reference store writes them. Each setter restores the old value when it
// goes out of scope.

#include "app/log/region_dates.h"
#include "app/log/soil_description.h"

namespace drelk {

struct RegionalSettingsForTests {
    class DateFormat {
    public:
        explicit DateFormat(const QString& format) : old_(RegionDates::dateFormat()) { RegionDates::setDateFormat(format); }
        ~DateFormat() { RegionDates::setDateFormat(old_); }

    private:
        QString old_;
    };

    class Standard {
    public:
        explicit Standard(const QString& standard) : old_(SoilDescription::standard())
        {
            SoilDescription::setStandard(standard);
        }
        ~Standard() { SoilDescription::setStandard(old_); }

    private:
        QString old_;
    };
};

} // namespace drelk
