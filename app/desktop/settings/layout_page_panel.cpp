/*
 * Builds the form for template-wide settings: the paper, the page measures and, where the header
 * is made of items, a button that adds a text. Handlers pass the template captured at construction
 * to TemplateLayoutEdits and give the result to apply, so the form itself stores nothing. After a
 * change the owner has to build a new form, or the next edit would start from the older template.
 */
#include "app/desktop/settings/layout_field.h"
#include "app/desktop/settings/layout_panels.h"
#include "app/desktop/settings/settings_parts.h"

#include "app/log/document/log_template.h"
#include "app/log/document/template_layout_edits.h"
#include "core/src/json_values.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

QWidget* makePagePanel(const kit::Json& tmpl, bool readOnly, std::function<void(const kit::Json&)> apply)
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(settingsHeading(QStringLiteral("The page")));
    column->addWidget(settingsNote(QStringLiteral("Click a column or a header item on the sheet to change it.")));

    auto* paper = new QComboBox;
    paper->setPlaceholderText(QStringLiteral("A size of its own"));
    // Entries are added in the order of papers(), because the handler below uses the picked index
    // to look the paper up again.
    for (const Paper& p : TemplateLayoutEdits::papers())
        paper->addItem(p.name);
    const std::optional<QString> current = TemplateLayoutEdits::paperOf(tmpl);
    // Index -1 selects nothing, so a page that matches no listed paper shows the placeholder text.
    paper->setCurrentIndex(current ? paper->findText(*current) : -1);
    paper->setEnabled(!readOnly);
    paper->setAccessibleName(QStringLiteral("Paper"));
    QObject::connect(paper, &QComboBox::activated, panel, [tmpl, apply](int index) {
        const Paper& chosen = TemplateLayoutEdits::papers()[size_t(index)];
        try {
            apply(TemplateLayoutEdits::setPaper(tmpl, chosen.width, chosen.height));
        } catch (const TemplateFormatError&) {
            // A paper the layout cannot be scaled to changes nothing.
        }
    });
    auto* paperLabel = new QLabel(QStringLiteral("Paper"));
    paperLabel->setProperty("officeRole", "fieldLabel");
    column->addWidget(paperLabel);
    column->addWidget(paper);
    column->addWidget(settingsNote(QStringLiteral("The whole layout moves to fit; text keeps its size.")));

    struct Measure {
        const char* label;
        const char* key;
    };
    static const Measure measures[] = {
        {"Headings from", "heading_top"}, {"Body from", "body_top"},      {"Body to", "body_bottom"},
        {"Metres a sheet", "metres_per_sheet"}, {"Text (pt)", "text_size"}, {"Line gap (pt)", "line_gap"},
        {"Band text (pt)", "band_text_size"},   {"Band gap (pt)", "band_line_gap"}};
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const kit::Json& page = kit::mapAt(tmpl, "page");
    // The bound is the number of entries in measures and has to change with it. Fields fill two
    // columns row by row: index 5, Line gap, lands in row 2, column 1, counting from 0.
    for (int i = 0; i < 8; ++i) {
        const Measure& m = measures[i];
        // The page is indexed with the key only when a number was read, since a const lookup needs
        // the key to be there; otherwise the field starts empty.
        const std::optional<double> value = kit::readNumber(page, m.key);
        const QString key = QString::fromLatin1(m.key);
        auto* field = new LayoutField(QString::fromLatin1(m.label), value ? kit::jsonText(page[m.key]) : QString(),
                                      [tmpl, apply, key](const QString& text) {
                                          // Blank or non-numeric text applies nothing, so a page
                                          // measure can be replaced here but not removed.
                                          if (const std::optional<double> number = kit::parseDecimal(text))
                                              apply(TemplateLayoutEdits::setPage(tmpl, key, *number));
                                      },
                                      readOnly);
        grid->addWidget(field, i / 2, i % 2);
    }
    column->addLayout(grid);

    const QString style = kit::textOr(kit::mapAt(tmpl, "header"), "style");
    // Only a header of style items takes added texts; any other style gets no button.
    if (!readOnly && style == QStringLiteral("items")) {
        auto* add = new QPushButton(QStringLiteral("+ Add header text"));
        QObject::connect(add, &QPushButton::clicked, panel, [tmpl, apply] {
            // The new text starts 10 in from the left edge and 10 past the frame top: a left of 36
            // gives x 46, and a missing value counts as 0 and gives 10.
            apply(TemplateLayoutEdits::addItem(tmpl, kit::readNumber(kit::mapAt(tmpl, "page"), "left").value_or(0) + 10,
                                               kit::readNumber(kit::mapAt(tmpl, "page"), "frame_top").value_or(0) + 10));
        });
        column->addWidget(add, 0, Qt::AlignLeft);
    }
    if (style == QStringLiteral("as1726"))
        column->addWidget(settingsNote(QStringLiteral(
            "This sheet's header is the coded AS 1726 block, which cannot be rearranged. A sheet made from TfNSW / RMS "
            "or Standard Australia has placed header items.")));
    return panel;
}

} // namespace drelk
