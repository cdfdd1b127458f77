#pragma once
// The three log sheet faces (Liberation Sans Regular, Bold, Italic, built into the
// program) and their metrics. A text's width is the sum of its glyph advances times
// the size, and the PDF writer places each glyph exactly at those advances.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;

namespace drelk {

enum class PdfFace { regular, bold, italic };

// The width of one line of text in points.
double pdfTextWidth(PdfFace face, const QString& text, double size);

// A line of text as glyphs: one glyph per character (code point), its advance in em,
// and the UTF-8 bytes of that character (for the PDF's text extraction).
struct PdfGlyphRun {
    std::vector<unsigned long> glyphs;
    std::vector<double> advances;
    std::vector<int> utf8Lengths;
    QByteArray utf8;
};

PdfGlyphRun pdfGlyphRun(PdfFace face, const QString& text);

// The face whose PostScript name this is ("LiberationSans-Bold"), if any.
std::optional<PdfFace> pdfFaceNamed(const std::string& postscriptName);

// The cairo face of a face; it lives as long as the program.
cairo_font_face_t* pdfCairoFace(PdfFace face);

} // namespace drelk
