#pragma once
// The quick section sheet as files: a PNG at three pixels per point, and a one-page PDF
// of the paper size carrying that PNG.

#include <QByteArray>

namespace drelk {

class QuickSectionPainter;

// PNG bytes of the sheet, 3572 × 2526 pixels on A3 and 2526 × 1786 on A4.
QByteArray quickSectionPng(const QuickSectionPainter& painter);
// PDF bytes of the sheet, titled "Quick section " and the section's name. A sheet whose
// holes do not fit its scales throws std::logic_error before anything is rendered.
QByteArray quickSectionPdf(const QuickSectionPainter& painter);

} // namespace drelk
