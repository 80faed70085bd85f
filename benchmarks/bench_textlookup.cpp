#include "localization/L.h"
#include "localization/WalletStrings.h"

#include <QtTest>

// The lookup runs every time a view draws: after the first use of a language
// it must do no file access, only a few map lookups and one pass over the text.
class TextLookupBenchmark : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { WalletStrings::text(QStringLiteral("Язык"), WalletLanguage::de); }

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
