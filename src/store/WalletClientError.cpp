#include "store/WalletClientError.h"

#include "localization/L.h"
#include "store/WalletTransport.h"

WalletClientError::WalletClientError(Kind kind, QString text)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_utf8(m_text.toUtf8())
{
}

QString WalletClientError::customerMessage(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const WalletClientError &error) {
        return error.text();
    } catch (const TransportError &) {
        // Whatever went wrong on the way: the code is not looked at.
        return Lraw("Не удалось связаться с Dodazu. Проверьте интернет и попробуйте снова.");
    } catch (...) {
    }
    return Lraw("Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку.");
}
