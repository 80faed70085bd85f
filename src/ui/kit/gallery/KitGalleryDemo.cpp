#include "ui/kit/gallery/KitGalleryDemo.h"

#include "store/WalletStore.h"

void KitGalleryDemo::showError()
{
    if (WalletStore *store = WalletStore::current())
        store->setError(QStringLiteral("Не удалось связаться с Dodazu. Проверьте интернет и попробуйте снова."));
}

void KitGalleryDemo::showQuestion()
{
    if (WalletStore *store = WalletStore::current())
        store->setConfirmation(WalletConfirmation::make(
            QStringLiteral("Удалить логин?"),
            QStringLiteral("Логин «gaben_fan» исчезнет из списка сохранённых. Пополнить его можно будет, введя логин заново."),
            QStringLiteral("Удалить"), true, [] {}));
}

void KitGalleryDemo::showToast()
{
    if (WalletStore *store = WalletStore::current())
        store->setToast(QStringLiteral("Логин сохранён"));
}

void KitGalleryDemo::showCornerNotices()
{
    WalletStore *store = WalletStore::current();
    if (!store)
        return;
    store->appendCornerNotice({QStringLiteral("n-1"), QStringLiteral("Пополнение выполнено"),
                               QStringLiteral("1 500 ₽ зачислены на Steam-аккаунт gaben_fan."),
                               QStringLiteral("success"), WalletCornerNotice::Target::Notifications});
    store->appendCornerNotice({QStringLiteral("n-2"), QStringLiteral("Требуется сверка"),
                               QStringLiteral("Платёж проверяется банком. Обычно это занимает до 15 минут."),
                               QStringLiteral("warning"), WalletCornerNotice::Target::Notifications});
    store->appendCornerNotice({QStringLiteral("release-1.4.0"), QStringLiteral("Что нового в Dodazu 1.4"),
                               QStringLiteral("Быстрые повторные пополнения и новый каталог игр."),
                               QStringLiteral("info"), WalletCornerNotice::Target::Release});
}
