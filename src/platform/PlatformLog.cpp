/*
 * Defines the log category and finds an exception's type name by rethrowing it.
 */
#include "platform/PlatformLog.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcWalletPlatform, "wallet.platform", QtInfoMsg)

QString exceptionTypeName(std::exception_ptr failure)
{
    if (!failure)
        return QStringLiteral("no failure");
    const std::type_info *type = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        type = &typeid(error); // the dynamic type
    } catch (...) {
        // For a thrown object not derived from std::exception, such as an int, the runtime gives
        // the type while it is being handled.
        type = abi::__cxa_current_exception_type();
    }
    if (!type)
        return QStringLiteral("an unknown exception");
    int status = 0;
    // The demangled name is malloc memory, hence std::free; if demangling fails, the raw name is
    // returned.
    const std::unique_ptr<char, void (*)(void *)> readable(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                           std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : type->name());
}
