#pragma once
// What the project summary shows, on screen and in its PDF alike: the title, the facts
// line, the figures, the four count blocks and the table of holes, all as texts.

#include "app/log/summary/project_summary.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace drelk {

class RecordSchema;

// The project's own texts.
struct SummaryProject {
    QString number;
    QString name;
    QString clientName;
    QString address;
};

struct SummaryFigure {
    QString value;
    QString label;
};

struct SummaryBlock {
    QString title;
    // Largest count first; empty shows "None".
    std::vector<std::pair<QString, long long>> rows;
};

struct SummaryContent {
    QString title;
    // Joined with " · " on screen and "  ·  " in the PDF.
    QStringList facts;
    std::vector<SummaryFigure> figures;
    std::vector<SummaryBlock> blocks;
    // One row of texts per hole under `columns`.
    std::vector<QStringList> table;

    static SummaryContent of(const SummaryProject& project, const ProjectSummary& summary,
        const QHash<QString, QString>& testNames);

    static const QStringList& columns();
    // The numeric columns, aligned right.
    static bool numericColumn(int column);
};

// Metres with one decimal when whole (12.0), else two (12.35, 12.50).
QString summaryMetres(double metres);
// The workspace's people from the reference map's "proof_roll" "people": id → name.
QHash<long long, QString> summaryPeople(const kit::Json& reference);
// Test type code → name: the preset of each view of the schema's types, a later view
// replacing an earlier one. A view that shows the type's default preset names nothing.
QHash<QString, QString> summaryTestNames(const RecordSchema& schema);
// The PDF's file name: the project's number, or "project", and "-summary.pdf", made safe
// for the file system.
QString summaryFileName(const QString& number);

} // namespace drelk
