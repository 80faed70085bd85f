// service-double: a local stand-in for the Velmorrant service interface.
//   service-double [--port N] [--seed demo|empty] [--updates DIR] [--tls CERT KEY]
// Listens on 127.0.0.1 and prints "listening <port>" on stdout once it
// accepts connections (port 0 picks a free one). See Double.h for how areas
// plug in and routes_control.cpp for the test controls.
#include "Double.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace dbl {
void registerControlRoutes(Router &router, State &state);
void registerIdentityRoutes(Router &router, State &state);
// Areas: one register<Area>Routes per routes_<area>.cpp, declared here and
// called below.
void registerStateRoutes(Router &router, State &state);
void registerVerificationRoutes(Router &router, State &state);
void registerPinRoutes(Router &router, State &state);
void registerSessionRoutes(Router &router, State &state);
void registerRatesRoutes(Router &router, State &state);
void registerNotificationRoutes(Router &router, State &state);
void registerOrderRoutes(Router &router, State &state);
void registerSteamLoginRoutes(Router &router, State &state);
void registerAuthRoutes(Router &router, State &state);
void registerDepositRoutes(Router &router, State &state);
void registerReturnRoutes(Router &router, State &state);
void registerPlanRoutes(Router &router, State &state);
void registerFeedbackRoutes(Router &router, State &state);
void registerUpdateRoutes(Router &router, State &state, const std::string &folder);
void registerCatalogueRoutes(Router &router, State &state);
} // namespace dbl

namespace {

void seedDemo(dbl::State &state)
{
    state.seed(dbl::json{{"accounts",
                          dbl::json::array({{{"id", "u-demo"},
                                             {"name", "Демо"},
                                             {"email", "demo@velmorrant.example"},
                                             {"token", "demo-token"}}})}});
}

} // namespace

int main(int argc, char **argv)
{
    int port = 8787;
    std::string seed = "empty";
    std::string updates;
    std::string tlsCert;
    std::string tlsKey;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = argv[++i];
        } else if (arg == "--updates" && i + 1 < argc) {
            updates = argv[++i];
        } else if (arg == "--tls" && i + 2 < argc) {
            tlsCert = argv[++i];
            tlsKey = argv[++i];
        } else {
            std::fprintf(stderr, "usage: service-double [--port N] [--seed demo|empty] [--updates DIR] [--tls CERT KEY]\n");
            return 2;
        }
    }

    dbl::State state;
    // With --tls the same routes are served over HTTPS with the given
    // certificate chain and key (PEM).
    std::unique_ptr<httplib::Server> listener;
    if (!tlsCert.empty()) {
        auto secure = std::make_unique<httplib::SSLServer>(tlsCert.c_str(), tlsKey.c_str());
        if (!secure->is_valid()) {
            std::fprintf(stderr, "cannot use the certificate %s with the key %s\n", tlsCert.c_str(), tlsKey.c_str());
            return 1;
        }
        listener = std::move(secure);
    } else {
        listener = std::make_unique<httplib::Server>();
    }
    httplib::Server &server = *listener;
    // Routes refuse what is too long for them (Router::add); nothing larger
    // than this is read at all. Test controls carry programmed answers of
    // several times the client's 8 MiB answer limit.
    server.set_payload_max_length(64 << 20);
    dbl::Router router(server, state);
    dbl::registerControlRoutes(router, state);
    dbl::registerIdentityRoutes(router, state);
    dbl::registerStateRoutes(router, state);
    dbl::registerVerificationRoutes(router, state);
    dbl::registerPinRoutes(router, state);
    dbl::registerSessionRoutes(router, state);
    dbl::registerRatesRoutes(router, state);
    dbl::registerNotificationRoutes(router, state);
    dbl::registerOrderRoutes(router, state);
    dbl::registerSteamLoginRoutes(router, state);
    dbl::registerAuthRoutes(router, state);
    dbl::registerDepositRoutes(router, state);
    dbl::registerReturnRoutes(router, state);
    dbl::registerPlanRoutes(router, state);
    dbl::registerFeedbackRoutes(router, state);
    dbl::registerUpdateRoutes(router, state, updates);
    dbl::registerCatalogueRoutes(router, state);

    if (seed == "demo") {
        seedDemo(state);
        state.announceCodes = true;
    }

    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
            return 1;
        }
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening %d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
