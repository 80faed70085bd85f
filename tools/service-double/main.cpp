// service-double: a local stand-in for the Velmorrant service interface.
//   service-double --port 8787 [--seed demo|empty]
// Prints "listening <port>" on stdout once it accepts connections (port 0
// picks a free one).
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    int port = 8787;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--port")
            port = std::atoi(argv[i + 1]);
    }
    httplib::Server server;
    server.Get("/__double/health", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("{\"ok\":true}", "application/json");
    });
    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening %d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
