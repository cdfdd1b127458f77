// The elided label at the width it asks for shows its whole text, in the fonts the grids'
// header bars and panes give it; narrower, it cuts the text with an ellipsis.
#include "app/desktop/grid/elided_label.h"
#include "grid_test_support.h"

#include <QHBoxLayout>
#include <gtest/gtest.h>

using namespace drelk;

namespace {

TEST(ElidedLabel, AtItsSizeHintShowsTheWholeTextAndNarrowerCutsIt)
{
    grid_test::Host host;
    auto* row = new QHBoxLayout(host.page);
    auto* label = new ElidedLabel(QString(), 1, host.page);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(label);
    row->addStretch(1);
    const QStringList texts{"Strata · BH01", "Tests · BH01", "Samples · BH02", "Core runs · TP101", "Weathering bands · BH1",
                            "Strata · BH…", "W", "Il1 · lll"};
    for (const int size : {11, 12, 13, 14})
        for (const int weight : {400, 600}) {
            QFont font = host.page->font();
            font.setPixelSize(size);
            font.setWeight(QFont::Weight(weight));
            label->setFont(font);
            for (const QString& text : texts) {
                label->setText(text);
                grid_test::settle();
                EXPECT_EQ(label->shownLines(), QStringList{text})
                    << text.toStdString() << " at " << size << " px, weight " << weight << ", " << label->width() << " px wide";
            }
        }
    label->setText(QStringLiteral("Strata · BH01"));
    label->setFixedWidth(label->sizeHint().width() / 2);
    grid_test::settle();
    ASSERT_EQ(label->shownLines().size(), 1);
    EXPECT_TRUE(label->shownLines()[0].endsWith(QChar(0x2026))) << label->shownLines()[0].toStdString();
}

} // namespace
