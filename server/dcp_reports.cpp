/*
 * Derives the penetration figures of a DCP test's readings and lays them out as a PDF assembled by
 * hand, served over one route. workOutDcpReadings writes the derived values into the test's JSON;
 * dcpReportPdf relies on finding them there, so a reading without them does not appear in the
 * report. Numbers and texts are fetched through helpers that turn a missing or mistyped value into
 * nothing instead of throwing. The route reads the test and its parent row, builds the report and
 * then sends it.
 */
#include "server/dcp_reports.h"

#include "server/database.h"
#include "server/server_context.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace server {

namespace {

std::optional<double> numberAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string()) {
        try {
            size_t used = 0;
            // stod takes the leading number and ignores what follows, so "12.5 mm" counts as 12.5.
            // Text that starts with no number, or one out of range, makes it throw, and the
            // reading then has no value here.
            const double value = std::stod(it->get<std::string>(), &used);
            return used > 0 ? std::optional(value) : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A PDF literal string of printable ASCII: other bytes become "?", and the delimiters
// are escaped.
std::string pdfText(const std::string& text)
{
    std::string out = "(";
    for (const unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c >= 32 && c < 127 ? char(c) : '?';
    }
    return out + ")";
}

std::string textOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

void workOutDcpReadings(Json& test)
{
    auto readings = test.find("readings");
    if (readings == test.end() || !readings->is_array())
        return;
    const double initial = numberAt(test, "initial_reading_mm").value_or(0);
    double previous = 0;
    long long sequence = 0;
    for (Json& reading : *readings) {
        if (!reading.is_object())
            continue;
        // Counted before the scale reading is looked for, so a reading without one still uses up a
        // number and the sequence written to the others has a gap there.
        ++sequence;
        const std::optional<double> scale = numberAt(reading, "scale_reading_mm");
        if (!scale)
            continue;
        const double cumulative = *scale - initial;
        // With an initial reading of 50 and scale readings of 80 and 130, the cumulative values
        // are 30 and 80 and the increments 30 and 50. A reading skipped for want of a scale value
        // leaves `previous` alone, so the next increment spans both.
        const double increment = cumulative - previous;
        previous = cumulative;
        reading["sequence"] = sequence;
        reading["cumulative_penetration_mm"] = cumulative;
        reading["penetration_increment_mm"] = increment;
        const std::optional<double> blows = numberAt(reading, "blow_increment");
        // Missing or zero blows give null rather than a division by zero; an increment of 50 over
        // 10 blows gives 5.
        reading["dcpi_mm_per_blow"] = blows && *blows > 0 ? Json(increment / *blows) : Json(nullptr);
    }
}

std::string dcpReportPdf(const Json& test, const std::string& hole)
{
    const double start = numberAt(test, "pre_drill_depth_mm").value_or(0);
    std::vector<std::string> lines{"DCP test " + textOf(test, "number"), "Hole: " + (hole.empty() ? "-" : hole),
                                   "Start depth: " + fixed(start / 1000, 2) + " m", "",
                                   "From (m)   To (m)   Blows   mm / blow"};
    if (const auto readings = test.find("readings"); readings != test.end() && readings->is_array())
        for (const Json& reading : *readings) {
            if (!reading.is_object())
                continue;
            const std::optional<double> cumulative = numberAt(reading, "cumulative_penetration_mm");
            const std::optional<double> increment = numberAt(reading, "penetration_increment_mm");
            // Both depths of the row come from these two values, so a reading lacking either is
            // left out.
            if (!cumulative || !increment)
                continue;
            const std::optional<double> perBlow = numberAt(reading, "dcpi_mm_per_blow");
            // Depths are stored in millimetres and printed in metres. A start of 500, a cumulative
            // 80 and an increment of 50 give from (500 + 80 - 50) / 1000 = 0.53 to 0.58. A null
            // rate reads as no number and prints "-".
            lines.push_back(fixed((start + *cumulative - *increment) / 1000, 2) + "   " + fixed((start + *cumulative) / 1000, 2)
                            + "   " + fixed(numberAt(reading, "blow_increment").value_or(0), 0) + "   "
                            + (perBlow ? fixed(*perBlow, 1) : std::string("-")));
        }
    lines.push_back("");
    lines.push_back("CBR values are not worked out by this server.");

    std::ostringstream content;
    // Text starts 56 points from the left and 790 up from the bottom of the 595 by 842 page; TL
    // sets the 14 points that each T* moves down.
    content << "BT /F1 11 Tf 14 TL 56 790 Td\n";
    for (const std::string& line : lines)
        content << pdfText(line) << " Tj T*\n";
    content << "ET\n";
    const std::string stream = content.str();

    // Object numbers are the places in this list counted from 1, and references such as "5 0 R"
    // are written out in the strings, so inserting or reordering entries means renumbering them.
    // The stream's length has to be its exact byte count, which is why the content is finished
    // first.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t k = 0; k < objects.size(); ++k) {
        // Taken before the object is appended, as the cross-reference table needs the byte where
        // each one begins; the first is at 9, just after the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The count is one more than the objects because entry 0, the head of the free list, is part
    // of the table.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[32];
        // Each entry must be exactly 20 bytes, since PDF readers find entries by multiplying; the
        // space before the line break makes up the last byte.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref)
           + "\n%%EOF\n";
    return pdf;
}

void registerDcpReportRoutes(Routes& routes, ServerContext& context)
{
    routes.add("GET", "/api/v1/dcp-tests/([0-9A-Za-z-]{1,64})/pdf", [&context](const auto& req, auto& res) {
        authenticate(context, req);
        const std::string uuid = req.matches[1];
        std::string pdf;
        // The report is built inside the work, while the statements' rows are at hand, and sent
        // only after it returns. The 404 thrown within passes out through transaction() to this
        // handler's caller.
        context.db.transaction([&](SQLite::Database& db) {
            SQLite::Statement test(db, "SELECT data, parent_uuid FROM sync_rows WHERE uuid = ? "
                                       "AND subject_type = 'geo_subsurface_dcp_tests' AND deleted = 0");
            test.bind(1, uuid);
            if (!test.executeStep())
                throw HttpError(404, "not_found", "The server holds no such DCP test.");
            // With exceptions turned off, unreadable JSON yields a discarded value; it is not an
            // object, so the report is built from an empty one.
            const Json document = Json::parse(test.getColumn(0).getString(), nullptr, false);
            const std::string parent = test.getColumn(1).isNull() ? std::string() : test.getColumn(1).getString();
            SQLite::Statement hole(db, "SELECT data FROM sync_rows WHERE uuid = ?");
            hole.bind(1, parent);
            // Stays empty when there is no parent row or its data has no text "identifier", and
            // the report then shows "-" for the hole.
            std::string identifier;
            if (hole.executeStep())
                identifier = textOf(Json::parse(hole.getColumn(0).getString(), nullptr, false), "identifier");
            pdf = dcpReportPdf(document.is_object() ? document : Json::object(), identifier);
        });
        res.status = 200;
        res.set_content(pdf, "application/pdf");
    });
}

} // namespace server
