/*
 * Goes through a PDF's font dictionaries and replaces their rounded widths in place. For a font
 * whose name matches a built-in face, the ToUnicode stream is parsed into a map from code to
 * character, and each width whose code is in the map is measured anew. Fonts with other names, and
 * codes without a single known character, keep the widths they have.
 */
#include "app/log/pdf/pdf_glyph_widths.h"

#include "app/log/pdf/pdf_fonts.h"

#include <QHash>
#include <QRegularExpression>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace drelk {

namespace {

// Widths are written to this many decimals of a thousandth of an em.
constexpr int widthDecimals = 4;

// The character codes of a ToUnicode map that stand for exactly one character.
QHash<unsigned, char32_t> unicodeMap(QPDFObjectHandle stream)
{
    QHash<unsigned, char32_t> map;
    if (!stream.isStream())
        return map;
    const auto data = stream.getStreamData();
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
    const auto character = [](const QString& hex) -> std::optional<char32_t> {
        // The hex digits are big-endian UTF-16. "D83DDE00" is a surrogate pair and gives one
        // character, while "00660069" is two ("fi") and gives none, since a single advance could
        // not stand for it.
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        QString utf16;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            utf16 += QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
        const QList<uint> ucs4 = utf16.toUcs4();
        if (ucs4.size() != 1)
            return std::nullopt;
        return char32_t(ucs4.front());
    };
    // The back reference makes a block end with its own keyword, and the lazy match stops at the
    // first such end instead of running into the next block.
    static const QRegularExpression blocks(QStringLiteral("begin(bfchar|bfrange)(.*?)end\\1"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression pair(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    static const QRegularExpression range(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    for (auto block = blocks.globalMatch(text); block.hasNext();) {
        const auto found = block.next();
        const bool ranges = found.captured(1) == QLatin1String("bfrange");
        for (auto entry = (ranges ? range : pair).globalMatch(found.captured(2)); entry.hasNext();) {
            const auto e = entry.next();
            const unsigned first = e.captured(1).toUInt(nullptr, 16);
            const unsigned last = ranges ? e.captured(2).toUInt(nullptr, 16) : first;
            const auto start = character(e.captured(ranges ? 3 : 2));
            // Reversed ranges are dropped, and the limit on the span keeps a malformed entry from
            // filling the map.
            if (!start || last < first || last - first > 0xFFFF)
                continue;
            // A range counts up from its start character: <0003> <0005> <0041> maps 3, 4 and 5 to
            // A, B and C.
            for (unsigned code = first; code <= last; ++code)
                map.insert(code, *start + (code - first));
        }
    }
    return map;
}

std::optional<PdfFace> faceOf(QPDFObjectHandle font)
{
    QPDFObjectHandle name = font.getKey("/BaseFont");
    if (!name.isName())
        return std::nullopt;
    std::string postscript = name.getName().substr(1); // without the "/"
    // An embedded subset carries a tag before its name: "ABCDEF+LiberationSans-Bold" becomes
    // "LiberationSans-Bold".
    const size_t plus = postscript.find('+');
    if (plus != std::string::npos)
        postscript = postscript.substr(plus + 1);
    return pdfFaceNamed(postscript);
}

QPDFObjectHandle widthOf(PdfFace face, char32_t c)
{
    // Measuring at size 1000 gives the thousandths of an em that PDF widths use: 1139 units of a
    // 2048-unit em are written as 556.1523, not 556.
    return QPDFObjectHandle::newReal(pdfTextWidth(face, QString::fromUcs4(&c, 1), 1000), widthDecimals);
}

// A simple font: /Widths from /FirstChar.
void fixSimple(QPDFObjectHandle font, PdfFace face, const QHash<unsigned, char32_t>& map)
{
    QPDFObjectHandle widths = font.getKey("/Widths");
    QPDFObjectHandle first = font.getKey("/FirstChar");
    if (!widths.isArray() || !first.isInteger())
        return;
    for (int i = 0; i < widths.getArrayNItems(); ++i) {
        // Entry i belongs to code FirstChar + i: with FirstChar 32, entry 33 is code 65. The
        // handle shares the array with the document, so setting an item changes the PDF itself.
        const auto found = map.constFind(unsigned(first.getIntValue() + i));
        if (found != map.constEnd())
            widths.setArrayItem(i, widthOf(face, *found));
    }
}

// A composite font: the /W entries "first [w w ...]" of its descendant.
void fixComposite(QPDFObjectHandle descendant, PdfFace face, const QHash<unsigned, char32_t>& map)
{
    QPDFObjectHandle w = descendant.getKey("/W");
    if (!w.isArray())
        return;
    // For [3 [500 600] 7 [250]] the first run covers 3 and 4, and the next starts at 7. A position
    // that does not begin such a pair is passed by one element at a time, so entries of the form
    // "first last width" stay unchanged.
    for (int i = 0; i + 1 < w.getArrayNItems(); ++i) {
        QPDFObjectHandle first = w.getArrayItem(i);
        QPDFObjectHandle run = w.getArrayItem(i + 1);
        if (!first.isInteger() || !run.isArray())
            continue;
        for (int k = 0; k < run.getArrayNItems(); ++k) {
            // /W is indexed by CID but the map by character code, so this relies on an encoding in
            // which the two are equal.
            const auto found = map.constFind(unsigned(first.getIntValue() + k));
            if (found != map.constEnd())
                run.setArrayItem(k, widthOf(face, *found));
        }
        // Skips the run just handled; the loop's own step then reaches the next first code.
        ++i;
    }
}

} // namespace

void setExactGlyphWidths(QPDF& pdf)
{
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionaryOfType("/Font"))
            continue;
        QPDFObjectHandle subtype = object.getKey("/Subtype");
        if (subtype.isNameAndEquals("/TrueType")) {
            if (const auto face = faceOf(object))
                fixSimple(object, *face, unicodeMap(object.getKey("/ToUnicode")));
        } else if (subtype.isNameAndEquals("/Type0")) {
            // A composite font splits its data: the ToUnicode map is on the outer dictionary, the
            // name and widths on its single descendant. The descendant also turns up in this loop
            // by itself, but its subtype matches neither branch.
            QPDFObjectHandle descendants = object.getKey("/DescendantFonts");
            if (!descendants.isArray() || descendants.getArrayNItems() != 1)
                continue;
            QPDFObjectHandle descendant = descendants.getArrayItem(0);
            if (const auto face = faceOf(descendant))
                fixComposite(descendant, *face, unicodeMap(object.getKey("/ToUnicode")));
        }
    }
}

} // namespace drelk
