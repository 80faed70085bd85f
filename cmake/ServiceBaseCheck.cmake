# Every request to the service base carries the customer's bearer token, so
# the base is either HTTPS or this computer's loopback (the local service
# double): never plain HTTP across a network.
#
# Included by the top-level CMakeLists.txt, or run on its own to check one
# value:  cmake -DWALLET_SERVICE_BASE=<origin> -P cmake/ServiceBaseCheck.cmake

function(wallet_check_service_base base)
    if(base MATCHES "^https://[^/?#]+(/.*)?$")
        return()
    endif()
    if(base MATCHES "^http://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:[0-9]+)?(/.*)?$")
        return()
    endif()
    message(FATAL_ERROR
        "WALLET_SERVICE_BASE is \"${base}\": the service base must be an https:// address, "
        "or http:// on this computer's loopback "
        "(127.0.0.1, localhost or [::1]). The bearer token travels with every request "
        "and is never sent in clear text across a network.")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    wallet_check_service_base("${WALLET_SERVICE_BASE}")
endif()
