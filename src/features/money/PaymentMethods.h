#pragma once

#include "localization/WalletLanguage.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The payment methods of GlassPaymentPicker: which are shown, in which order,
// under which titles. SBP is always offered; "Dodazu" and "Stripe · USD" are
// names and stay untranslated.
class PaymentMethods : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static PaymentMethods *create(class QQmlEngine *, class QJSEngine *);

    struct Method {
        QString code;
        QString title;          // as shown, in the given language
        QString accessibleName; // as read by a screen reader
    };
    static QList<Method> shown(bool stripeAvailable, bool cryptoAvailable, bool cardAvailable, bool walletAvailable,
                               WalletLanguage language = WalletLanguages::current());

    // [{code, title, accessibleName}] for QML, in the language of the code
    // (the interface language when it is no language's code). QML passes
    // WalletLocalization.language, so the titles follow a change of language.
    Q_INVOKABLE static QVariantList methods(bool stripeAvailable, bool cryptoAvailable, bool cardAvailable,
                                            bool walletAvailable, const QString &language);

private:
    PaymentMethods() = default;
};
