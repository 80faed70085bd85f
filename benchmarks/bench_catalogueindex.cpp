#include "features/catalogue/CataloguePresentation.h"

#include <QElapsedTimer>
#include <QtTest>

// Building the catalogue page's index of a whole family: 2 000 items put in
// natural order by name and id, then grouped into brands and products (what
// a load does off the main thread). It should take well under 50 ms; the
// run prints the time per build and fails above 50 ms on average.
class CatalogueIndexBenchmark : public QObject
{
    Q_OBJECT

    QList<CatalogueItem> m_items;

private Q_SLOTS:
    void initTestCase()
    {
        // Names like the service's: brands, amounts with grouped thousands,
        // currencies and regions, sequels; half of them regional variants.
        static const char *const brands[] = {"Steam Gift Card", "iTunes", "App Store & iTunes", "Google Play",
                                             "Netflix", "Xbox Gift Card", "Airbnb", "Razer Gold", "PlayStation Store",
                                             "Nintendo eShop", "Spotify Premium", "Roblox"};
        static const char *const regions[] = {"US", "TR", "GLOBAL", "KZ", "LATAM", "EU-1", "IN", "BR"};
        static const char *const amounts[] = {"500", "1 000", "2 500", "10 000", "25", "100"};
        static const char *const currencies[] = {"RUB", "USD", "TRY", "EUR"};
        for (int i = 0; i < 2000; ++i) {
            const QString region = QString::fromLatin1(regions[i % 8]);
            QString name = QString::fromLatin1(brands[(i / 8) % 12]);
            if (i % 3 == 0)
                name += QLatin1Char(' ') + QString::fromLatin1(amounts[i % 6]) + QLatin1Char(' ')
                    + QString::fromLatin1(currencies[i % 4]);
            if (i % 5 == 0)
                name += QStringLiteral(" Edition ") + QString::number(i % 17);
            name += QStringLiteral(" (") + region + QLatin1Char(')');
            m_items.append(CatalogueItem{QStringLiteral("item-%1").arg((i * 7919) % 2000), name, region,
                                         i % 4 ? std::optional<QString>(QStringLiteral("PC")) : std::nullopt, QString(),
                                         std::nullopt});
        }
        std::reverse(m_items.begin(), m_items.end());
    }

    void wholeFamily()
    {
        CatalogueIndex index;
        QBENCHMARK {
            index = CatalogueIndex(CataloguePresentation::sortedByName(m_items));
        }
        QCOMPARE(index.items.size(), 2000);
        QVERIFY(index.products.size() > 100);
    }

    void underFiftyMilliseconds()
    {
        CatalogueIndex(CataloguePresentation::sortedByName(m_items)); // warm the patterns and the collator
        const int runs = 10;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; ++i)
            CatalogueIndex index(CataloguePresentation::sortedByName(m_items));
        const double perBuild = double(timer.nsecsElapsed()) / 1e6 / runs;
        qInfo("index of 2 000 items: %.1f ms", perBuild);
        QVERIFY2(perBuild < 50, qPrintable(QString::number(perBuild)));
    }

    // One comparison as the offer picker and the brand rail use it.
    void compareOnce()
    {
        QBENCHMARK {
            CataloguePresentation::compare(u"Steam Gift Card 1 000 RUB (TR)", u"Steam Gift Card 500 RUB (TR)");
        }
    }
};

QTEST_GUILESS_MAIN(CatalogueIndexBenchmark)
#include "bench_catalogueindex.moc"
