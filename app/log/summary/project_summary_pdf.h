#pragma once
// The project summary as an A4 portrait PDF: on every page a header ("PROJECT
// SUMMARY", the project, the facts) and "Page N of M" at the foot; the figures as
// wrapping tiles, the four count blocks, and the table of holes with its header row
// at the top of every page it runs onto.

#include <QByteArray>

namespace drelk {

struct SummaryContent;

QByteArray projectSummaryPdf(const SummaryContent& content);

} // namespace drelk
