/*
 * Ids are compared exactly, in list order: with choices a and b, a stale selection c settles on a.
 */
#include "features/money/CryptoAssetChoices.h"

#include "ui/kit/GlassChoice.h"

QString CryptoAssetChoices::settled(const QVariantList &choices, const QString &selection)
{
    for (const QVariant &choice : choices) {
        if (GlassChoice::fromVariant(choice).id == selection)
            return selection;
    }
    return choices.isEmpty() ? QString() : GlassChoice::fromVariant(choices.first()).id;
}
