#include "localization/L.h"
#include "localization/WalletResources.h"
#include "localization/WalletStrings.h"

#include <QFile>
#include <QtTest>

#include <atomic>

// The lookup runs every time a view draws: after the first use of a language
// it must do no file access, only a few map lookups and one pass over the text.
// The shipped translations are read through a counting reader, so the run
// fails when a warm lookup reads any file; QtTest prints the time per call
// (about a microsecond is expected).
class TextLookupBenchmark : public QObject
{
    Q_OBJECT

    std::atomic<int> m_reads{0};
    std::unique_ptr<LocalizationTables> m_tables;
    int m_warmReads = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_tables = std::make_unique<LocalizationTables>(WalletResources::directory(), [this](const QString &path) -> std::optional<QByteArray> {
            ++m_reads;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        });
        LocalizationTables::install(m_tables.get());
        // First use: the catalogue, the language list and the "Locales" file
        // of every language used below.
        for (WalletLanguage language : {WalletLanguage::en, WalletLanguage::de, WalletLanguage::ar, WalletLanguages::current()}) {
            WalletStrings::text(QStringLiteral("Язык"), language);
            m_tables->extra(language);
        }
        QVERIFY(m_reads > 0);
        m_warmReads = m_reads;
    }

    // Checked after every benchmark: the warm lookups read nothing.
    void cleanup() { QCOMPARE(m_reads.load(), m_warmReads); }

    void cleanupTestCase() { LocalizationTables::install(nullptr); }

    void catalogueText()
    {
        QBENCHMARK {
            WalletStrings::text(QStringLiteral("Выберите язык"), WalletLanguage::en);
        }
    }

    void localesFallback()
    {
        QBENCHMARK {
            WalletStrings::text(QStringLiteral("Выберите язык"), WalletLanguage::de);
        }
    }

    void placeholdersAndIsolation()
    {
        const QStringList arguments{QStringLiteral("USD")};
        QBENCHMARK {
            WalletStrings::text(QStringLiteral("Авто · {0} 12,5%"), WalletLanguage::ar, arguments);
        }
    }

    // L(): the stored language, then the lookup.
    void currentLanguageAndLookup()
    {
        QBENCHMARK {
            L("Обновить курс");
        }
    }

    void serverText()
    {
        QBENCHMARK {
            WalletStrings::customerMessage(QStringLiteral("Неизвестный ответ сервиса"), WalletLanguage::en);
        }
    }
};

QTEST_GUILESS_MAIN(TextLookupBenchmark)
#include "bench_textlookup.moc"
