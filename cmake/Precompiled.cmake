# Precompiled headers: Qt, QCoro and the standard library headers most of our
# sources include. Every translation unit of the library reads about 100k
# lines of these headers; precompiled, each reads them once per target.
#
#   wallet_precompile_core(<target>)   the library's set
#   wallet_precompile_tests(<target>)  the library's set and QtTest's
#
# Targets with the same compile options share one precompiled header through
# REUSE_FROM (the tests reuse their support library's). Only headers from
# outside the project go in: a change to one of ours must not rebuild the
# world.
#
# With ccache: GCC's .gch files differ from build to build, and ccache hashes
# the .gch into every object that uses it. The .gch is itself compiled through
# ccache, so a build in another folder gets the very same .gch back from the
# cache, and with it every object. That needs the sloppiness below (set on the
# launcher in the top-level CMakeLists.txt) and -fpch-preprocess.
# Off by default: measured on clean builds without ccache, GCC 12 maps a
# 190-270 MB .gch into every compile that uses it, which costs more system
# time than it saves in parsing (the library's sources compiled slower with
# it, each test's moc file paid seconds for nothing); the library's unity
# batches (src/CMakeLists.txt) cut the parsing instead.
option(WALLET_PCH "Precompile the Qt and QCoro headers" OFF)

set(WALLET_CCACHE_SLOPPINESS pch_defines,time_macros,include_file_mtime,include_file_ctime)

set(WALLET_PCH_CORE
    <algorithm> <cmath> <functional> <memory> <optional>
    <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
    <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QObject> <QPointer>
    <QRegularExpression> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
    <QNetworkAccessManager> <QNetworkReply>
    <QGuiApplication> <QJSEngine> <QQmlEngine> <QQuickItem> <QQuickWindow>
    <QtQml/qqml.h> <QtQml/qqmlregistration.h>
    <QCoro/QCoroTask> <QCoro/QCoroFuture> <QCoro/QCoroTimer>)

set(WALLET_PCH_TESTS ${WALLET_PCH_CORE}
    <QtTest> <QSignalSpy> <QTemporaryDir> <QProcess> <QQmlApplicationEngine> <QQmlComponent>)

function(wallet_precompile_core target)
    if(WALLET_PCH)
        target_precompile_headers(${target} PRIVATE ${WALLET_PCH_CORE})
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
    endif()
endfunction()

# Test code gains nothing from -O3, which costs about twice the compile time
# of -O1 (as for the service double); the library under test keeps the build
# type's flags. Every target that reuses the tests' precompiled header must
# call this too: the header is built with these flags.
function(wallet_test_code_options target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1>)
endfunction()

function(wallet_precompile_tests target)
    wallet_test_code_options(${target})
    if(WALLET_PCH)
        target_precompile_headers(${target} PRIVATE ${WALLET_PCH_TESTS})
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
    endif()
endfunction()

# <target> uses the precompiled header of <from>; both must be compiled with
# the same options.
function(wallet_precompile_reuse target from)
    if(WALLET_PCH)
        target_precompile_headers(${target} REUSE_FROM ${from})
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
    endif()
endfunction()
