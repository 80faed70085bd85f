// The texts and actions of the update views (UpdateViewRules.h).
#include "update/views/UpdateViewRules.h"

#include "localization/L.h"

namespace UpdateViewRules {

using Phase = WalletUpdatePhase;

// Turns a snapshot of the updater's state into the update views' texts, button and visibility,
// with pure functions that keep nothing between calls. The overloads taking a Phase give the
// general answer; those taking Inputs first handle a copy that does not update itself, and
// explanation() also the outcomes of a relaunch, before they fall back on the phase. action()
// chooses the button, and its text, style and enabled state follow from that Action. Texts go
// through L() at each call.
QString title(Phase phase)
{
    // Without a default case, a compiler that checks enum switches can point out a phase added
    // later.
    switch (phase) {
    case Phase::idle:
        return L("Обновления Dodazu");
    case Phase::checking:
        return L("Проверяем обновления…");
    case Phase::current:
        return L("У вас последняя версия");
    case Phase::available:
        return L("Доступно обновление");
    case Phase::downloading:
        return L("Скачиваем обновление…");
    case Phase::verifying:
        return L("Проверяем подпись и готовим установку…");
    case Phase::ready:
        return L("Всё готово к обновлению");
    case Phase::installing:
        return L("Устанавливаем обновление…");
    case Phase::failed:
        return L("Не удалось обновить Dodazu");
    }
    return {};
}

bool updatedByItsInstall(const Inputs &in)
{
    // Both parts are needed: with selfUpdating off, a phase other than failed keeps its ordinary
    // title, text and button.
    return !in.selfUpdating && in.phase == Phase::failed;
}

QString title(const Inputs &in)
{
    // Such a copy gets the neutral idle title, since its failed phase is explained as a different
    // way of updating and not as an error.
    return title(updatedByItsInstall(in) ? Phase::idle : in.phase);
}

bool showsVersionLine(const Inputs &in)
{
    // The version is tested too, or the line could end right after its colon.
    return in.available && !in.version.isEmpty();
}

QString versionLine(const QString &version)
{
    return L("Новая версия: {0}", version);
}

QString explanation(Phase phase, const QString &host)
{
    // Serves direct callers of this overload: the one taking Inputs answers the failed phase
    // itself. The other phases share the text below.
    if (phase == Phase::failed)
        return L("Проверьте интернет и попробуйте ещё раз. Текущая версия и ваши данные сохранены.");
    return L("Обновление скачивается с {0}. Проверим цифровую подпись, сохраним прежнее приложение и предложим "
             "перезапуск. Вход, баланс и настройки останутся на месте.",
             // Isolated, so a right-to-left text keeps the host's dots in place.
             QString(QChar(0x2068)) + host + QChar(0x2069));
}

QString failureText(UpdateFailure failure)
{
    switch (failure) {
    case UpdateFailure::network:
        return L("Проверьте интернет и попробуйте ещё раз. Текущая версия и ваши данные сохранены.");
    case UpdateFailure::release:
        return L("Новая версия не прошла проверку: её подпись, содержимое или адрес загрузки не те, что ожидались, "
                 "поэтому мы её не установили. Текущая версия и ваши данные сохранены.");
    case UpdateFailure::disk:
        return L("Не удалось записать файлы обновления: возможно, на диске не хватает места. Освободите место и "
                 "попробуйте ещё раз. Текущая версия и ваши данные сохранены.");
    case UpdateFailure::settings:
        return L("Эта сборка Dodazu не может обновляться сама: в её настройках нет ключа для проверки обновлений "
                 "или защищённого адреса. Установите Dodazu заново с официального сайта.");
    // A failed phase with no recorded kind still needs a message, so none shares the general one
    // with other.
    case UpdateFailure::none:
    case UpdateFailure::other:
        break;
    }
    return L("Обновление не удалось. Попробуйте ещё раз позже. Текущая версия и ваши данные сохранены.");
}

QString explanation(const Inputs &in, const QString &host)
{
    // The order decides which text wins. The folder reasons come before the general text for the
    // same condition, which would otherwise hide them; with both flags set, the shared folder is
    // named.
    if (updatedByItsInstall(in) && in.sharedFolder)
        return L("Dodazu не обновляется в этой папке: в неё могут записывать другие пользователи этого компьютера. "
                 "Перенесите Dodazu в свою папку, и обновления заработают.");
    if (updatedByItsInstall(in) && in.otherFiles)
        return L("Dodazu не обновляется в этой папке: кроме Dodazu, в ней лежат другие файлы, и обновление могло бы их "
                 "задеть. Установите Dodazu в отдельную папку, где больше ничего нет, и обновления заработают.");
    if (updatedByItsInstall(in))
        return L("Эта копия Dodazu не обновляется сама: обновите её тем же способом, каким установили.");
    // The two specific reasons must precede the plain relaunchFailed test, which would catch them
    // as well. Without relaunchFailed, relaunchUnplaced and relaunchCannotUpdate have no effect.
    if (in.phase == Phase::failed && in.relaunchFailed && in.relaunchUnplaced)
        return L("Новую версию не удалось поставить на место прежней в папке приложения, поэтому работает прежняя. "
                 "Ваши данные сохранены.");
    if (in.phase == Phase::failed && in.relaunchFailed && in.relaunchCannotUpdate)
        return L("Новая версия не смогла бы получать обновления, поэтому мы вернули прежнюю. Ваши данные сохранены.");
    if (in.phase == Phase::failed && in.relaunchFailed)
        return L("Новая версия не запустилась, поэтому мы вернули прежнюю. Ваши данные сохранены.");
    // Reached only when relaunchFailed is false, so a failed start takes precedence over an
    // undecided one.
    if (in.phase == Phase::failed && in.relaunchUndecided)
        return L("Новую версию не удалось проверить за несколько запусков, поэтому мы вернули прежнюю. Обновление "
                 "предложим снова позже. Ваши данные сохранены.");
    // The failure kind counts only after the relaunch outcomes: with relaunchFailed and a network
    // failure both set, the customer reads about the relaunch.
    if (in.phase == Phase::failed)
        return failureText(in.failure);
    return explanation(in.phase, host);
}

bool showsProgress(Phase phase)
{
    return phase == Phase::downloading;
}

bool showsSpinner(Phase phase)
{
    // Downloading is left out because it has the progress bar; the two are never shown together.
    return phase == Phase::checking || phase == Phase::verifying || phase == Phase::installing;
}

bool showsWarning(const Inputs &in)
{
    // Limited to the phases whose button is download or install, so the text explains why that
    // button is disabled.
    return !in.mayInstall && (in.phase == Phase::available || in.phase == Phase::ready);
}

QString warning()
{
    return L("Завершите текущую оплату или действие, затем установите обновление.");
}

Action action(Phase phase)
{
    switch (phase) {
    case Phase::available:
        return Action::download;
    case Phase::ready:
        return Action::install;
    case Phase::checking:
    // One Action covers both phases, so UpdateViewModel::act() calls cancelDownload() for a
    // running check as well.
    case Phase::downloading:
        return Action::cancel;
    case Phase::installing:
        return Action::restart;
    case Phase::verifying:
        return Action::none;
    case Phase::idle:
    case Phase::current:
    case Phase::failed:
        return Action::check;
    }
    return Action::none;
}

Action action(const Inputs &in)
{
    // Without this, the failed phase would offer a check to a copy that is updated by other means.
    return updatedByItsInstall(in) ? Action::none : action(in.phase);
}

QString actionText(Action action)
{
    switch (action) {
    case Action::download:
        return L("Скачать обновление");
    case Action::install:
        return L("Обновить и перезапустить");
    case Action::cancel:
        return L("Отмена");
    case Action::restart:
        return L("Перезапустить Dodazu");
    case Action::check:
        return L("Проверить обновления");
    case Action::none:
        break;
    }
    return {};
}

bool actionPrimary(Action action)
{
    return action != Action::cancel && action != Action::none;
}

bool actionEnabled(Action action, bool mayInstall)
{
    // The install gate holds back the steps towards replacing or restarting the program. Cancel
    // and check ignore it, so a download can be stopped during a payment: downloading with
    // mayInstall false still gives an enabled cancel.
    switch (action) {
    case Action::download:
    case Action::install:
    case Action::restart:
        return mayInstall;
    case Action::cancel:
    case Action::check:
        return true;
    case Action::none:
        break;
    }
    return false;
}

bool closable(Phase phase)
{
    return phase != Phase::installing;
}

bool showsPlate(const Inputs &in)
{
    // A closed gate hides the plate instead of disabling it; the plate returns when the gate
    // opens, if the update is still announced and available.
    return in.announced && in.phase == Phase::available && in.mayInstall;
}

bool showsIndicator(const Inputs &in)
{
    // Independent of announced, so putting the plate off with plateLater() does not by itself
    // remove the indicator.
    return in.available;
}

} // namespace UpdateViewRules
