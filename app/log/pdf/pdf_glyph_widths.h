#pragma once
// Glyph widths in a written PDF set to the faces' exact advances.

class QPDF;

namespace drelk {

// cairo writes the glyph widths of its font subsets cut to whole thousandths of an em,
// so a viewer would place every glyph after the first a little short of where it was
// drawn. This sets each width of the log sheet faces, found through the font's
// ToUnicode map, to the advance that pdfTextWidth measures.
void setExactGlyphWidths(QPDF& pdf);

} // namespace drelk
