// Keys worked out once per row sort as the row maps compare: a natural text key agrees
// with the natural order of texts on every pair of a small set of identifiers.
#include "app/data/rows_on_device.h"
#include "app/grid/sort_key.h"

#include <gtest/gtest.h>

TEST(SortKey, NaturalTextAgreesWithNaturalOrder)
{
    const QStringList texts{"BH1",   "bh1",  "BH01", "BH2",   "BH10",    "BH10A", "BH9A", "TP-2A", "TP-10",
                            "tp-3a", "",     "North", "North01", "99999999999999999999", "100000000000000000000",
                            "1", "a1b2", "a1b10", QString(QChar(0xFFFF)), "CPT 4"};
    for (const QString& a : texts)
        for (const QString& b : texts) {
            const int expected = drelk::naturalCompare(a, b);
            const int got = drelk::NaturalText::compare(drelk::NaturalText(a), drelk::NaturalText(b));
            EXPECT_EQ((got > 0) - (got < 0), (expected > 0) - (expected < 0)) << a.toStdString() << " / " << b.toStdString();
        }
}

TEST(SortKey, FieldsCompareInOrder)
{
    using drelk::SortKey;
    const SortKey bh2Shallow{drelk::NaturalText("BH2"), 1.0};
    const SortKey bh2Deep{drelk::NaturalText("BH2"), 2.0};
    const SortKey bh10{drelk::NaturalText("BH10"), 0.0};
    EXPECT_LT(drelk::compareKeys(bh2Shallow, bh2Deep), 0);
    EXPECT_LT(drelk::compareKeys(bh2Deep, bh10), 0);
    EXPECT_EQ(drelk::compareKeys(SortKey{QStringLiteral("~")}, SortKey{QStringLiteral("~")}), 0);
    EXPECT_GT(drelk::compareKeys(SortKey{QStringLiteral("~")}, SortKey{QStringLiteral("2026")}), 0);
}
