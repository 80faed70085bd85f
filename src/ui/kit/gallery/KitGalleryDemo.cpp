/*
 * Fills the notice store with fixed sample texts, so that each kind of notice can be looked at
 * without a real event behind it. The methods look up WalletNotices::current() at the moment of
 * the call and keep no pointer to it; while there is no current store, a call does nothing. They
 * share no state and can be called in any order.
 */
#include "ui/kit/gallery/KitGalleryDemo.h"

#include "store/WalletNotices.h"

void KitGalleryDemo::showError()
{
    if (WalletNotices *notices = WalletNotices::current())
        notices->setError(QStringLiteral("Не удалось связаться с Dodazu. Проверьте интернет и попробуйте снова."));
}

void KitGalleryDemo::showQuestion()
{
    // The callback is empty, so accepting the question removes no login.
    if (WalletNotices *notices = WalletNotices::current())
        notices->setConfirmation(WalletConfirmation::make(
            QStringLiteral("Удалить логин?"),
            QStringLiteral("Логин «gaben_fan» исчезнет из списка сохранённых. Пополнить его можно будет, введя логин заново."),
            QStringLiteral("Удалить"), true, [] {}));
}

void KitGalleryDemo::showToast()
{
    if (WalletNotices *notices = WalletNotices::current())
        notices->setToast(QStringLiteral("Логин сохранён"));
}

void KitGalleryDemo::showCornerNotices()
{
    WalletNotices *notices = WalletNotices::current();
    if (!notices)
        return;
    // The ids are literals, so a second call appends the same three again. The last card differs
    // in its target: Release instead of Notifications.
    notices->appendCornerNotice({QStringLiteral("n-1"), QStringLiteral("Пополнение выполнено"),
                               QStringLiteral("1 500 ₽ зачислены на Steam-аккаунт gaben_fan."),
                               QStringLiteral("success"), WalletCornerNotice::Target::Notifications});
    notices->appendCornerNotice({QStringLiteral("n-2"), QStringLiteral("Требуется сверка"),
                               QStringLiteral("Платёж проверяется банком. Обычно это занимает до 15 минут."),
                               QStringLiteral("warning"), WalletCornerNotice::Target::Notifications});
    notices->appendCornerNotice({QStringLiteral("release-1.4.0"), QStringLiteral("Что нового в Dodazu 1.4"),
                               QStringLiteral("Быстрые повторные пополнения и новый каталог игр."),
                               QStringLiteral("info"), WalletCornerNotice::Target::Release});
}
