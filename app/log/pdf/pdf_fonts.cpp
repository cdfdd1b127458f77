/*
 * Loads three built-in fonts once with FreeType and answers measuring and glyph questions from
 * tables. Measuring a width and laying out a glyph run go through the same character lookup, which
 * is what keeps measured and drawn text in step. The same faces are handed to cairo for drawing.
 */
#include "app/log/pdf/pdf_fonts.h"

#include <QFile>
#include <QHash>
#include <array>
#include <stdexcept>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

namespace drelk {

namespace {

struct LoadedFace {
    QByteArray data;              // the font file; FreeType reads it in place
    std::string postscriptName;
    FT_Face face = nullptr;
    cairo_font_face_t* cairo = nullptr;
    QHash<char32_t, unsigned> glyphOf; // the character map
    std::vector<double> advances;      // per glyph, in em
};

// Metrics are read once into plain tables, so measuring never touches FreeType and
// cairo alone uses the faces afterwards.
class FontSet {
public:
    FontSet()
    {
        if (FT_Init_FreeType(&library_) != 0)
            throw std::runtime_error("FreeType could not be started.");
        // The order must follow the PdfFace enumerators, whose values index the array.
        static const std::array<const char*, 3> files{
            ":/assets/fonts/LiberationSans-Regular.ttf",
            ":/assets/fonts/LiberationSans-Bold.ttf",
            ":/assets/fonts/LiberationSans-Italic.ttf",
        };
        // Faces are loaded in place and not moved later, as FreeType and cairo keep pointing at
        // their data.
        for (size_t i = 0; i < files.size(); ++i)
            load(faces_[i], files[i]);
    }

    const LoadedFace& operator[](PdfFace face) const { return faces_[size_t(face)]; }

private:
    void load(LoadedFace& loaded, const char* file)
    {
        QFile font(QString::fromLatin1(file));
        if (!font.open(QIODevice::ReadOnly))
            throw std::runtime_error(std::string("Font resource missing: ") + file);
        loaded.data = font.readAll();
        if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(loaded.data.constData()),
                               FT_Long(loaded.data.size()), 0, &loaded.face)
            != 0)
            throw std::runtime_error(std::string("Font could not be read: ") + file);
        if (const char* name = FT_Get_Postscript_Name(loaded.face))
            loaded.postscriptName = name;
        const double unitsPerEm = loaded.face->units_per_EM;
        loaded.advances.resize(size_t(loaded.face->num_glyphs));
        for (FT_Long g = 0; g < loaded.face->num_glyphs; ++g) {
            FT_Fixed advance = 0;
            // Unscaled advances come in font units, so dividing by the units per em gives em: 1024
            // units of a 2048-unit em is 0.5.
            FT_Get_Advance(loaded.face, FT_UInt(g), FT_LOAD_NO_SCALE, &advance);
            loaded.advances[size_t(g)] = double(advance) / unitsPerEm;
        }
        FT_UInt glyph = 0;
        // FreeType reports the end of the map with glyph 0. No character is therefore stored with
        // glyph 0, and the lookup can use 0 for a missing one.
        for (FT_ULong code = FT_Get_First_Char(loaded.face, &glyph); glyph != 0;
             code = FT_Get_Next_Char(loaded.face, code, &glyph))
            loaded.glyphOf.insert(char32_t(code), glyph);
        loaded.cairo = cairo_ft_font_face_create_for_ft_face(loaded.face, FT_LOAD_NO_HINTING);
    }

    FT_Library library_ = nullptr;
    std::array<LoadedFace, 3> faces_;
};

// Made on first use and kept to the end of the program: cairo's font caches may hold
// the faces until then.
const FontSet& fonts()
{
    // If loading throws, the static stays uninitialised and the next call tries again.
    static const FontSet* set = new FontSet();
    return *set;
}

// The glyph of a character (0, the missing glyph, when the face has none) and its advance.
std::pair<unsigned, double> glyphOf(const LoadedFace& loaded, char32_t c)
{
    const unsigned glyph = loaded.glyphOf.value(c, 0);
    return {glyph, glyph < loaded.advances.size() ? loaded.advances[glyph] : 0.0};
}

} // namespace

PdfGlyphRun pdfGlyphRun(PdfFace face, const QString& text)
{
    const LoadedFace& loaded = fonts()[face];
    PdfGlyphRun run;
    // Going by code point keeps a surrogate pair together as one character. The three lists stay
    // equally long, and the lengths add up to the size of utf8: "é€" gives lengths 2 and 3 and
    // five bytes.
    for (const char32_t c : text.toUcs4()) {
        const auto [glyph, advance] = glyphOf(loaded, c);
        run.glyphs.push_back(glyph);
        run.advances.push_back(advance);
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        run.utf8Lengths.push_back(int(bytes.size()));
        run.utf8 += bytes;
    }
    return run;
}

// Advances are added without kerning: 0.5 em and 0.25 em at size 12 make 9 points. Empty text
// measures 0.
double pdfTextWidth(PdfFace face, const QString& text, double size)
{
    const LoadedFace& loaded = fonts()[face];
    double em = 0;
    for (const char32_t c : text.toUcs4())
        em += glyphOf(loaded, c).second;
    return em * size;
}

std::optional<PdfFace> pdfFaceNamed(const std::string& postscriptName)
{
    // The match is exact, so a subset prefix such as "ABCDEF+" must be removed by the caller.
    for (const PdfFace face : {PdfFace::regular, PdfFace::bold, PdfFace::italic}) {
        if (fonts()[face].postscriptName == postscriptName)
            return face;
    }
    return std::nullopt;
}

cairo_font_face_t* pdfCairoFace(PdfFace face) { return fonts()[face].cairo; }

} // namespace drelk
