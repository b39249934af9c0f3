// nodesim: serves a simulated node on TCP loopback and a pseudo-terminal until stopped.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nodesim/src/Server.h"
#include "nodesim/src/SimNode.h"

namespace {

// The handler does nothing but set this flag, as little else is allowed inside a signal handler;
// the loop in main polls it every 100 ms.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

// Returns 2 for a bad command line, so a caller can tell it from the 1 that main returns when the
// profile, port or terminal fails.
int usage() {
    std::fprintf(stderr, "usage: nodesim [--profile NAME] [--port N] [--no-pty] [--log] [--silent-after N] (nodesim --help tells more)\n");
    return 2;
}

int help() {
    std::printf(
        "usage: nodesim [--profile NAME] [--port N] [--no-pty] [--log] [--silent-after N]\n"
        "\n"
        "Serves a simulated node on TCP 127.0.0.1 and on a pseudo-terminal until stopped (Ctrl+C).\n"
        "It prints the address it listens on (\"tcp 127.0.0.1:PORT\") and the terminal (\"pty PATH\").\n"
        "The units' files (software lists and images) travel by TFTP on the same port over UDP.\n"
        "\n"
        "  --profile NAME  the node to play: NAME.json of the profile folder (default pelta_single)\n"
        "  --port N        the TCP port (default 0: any free port)\n"
        "  --no-pty        no pseudo-terminal\n"
        "  --log           one line per request on standard error: number, unit, command, what the node did\n"
        "  --silent-after N  the node answers N commands, then falls silent with the link up (as if stopped)\n"
        "  --help          this text\n"
        "\n"
        "Profile folder: %s (VM_NODESIM_PROFILES overrides it).\n"
        "Connect the program with host:port, or list the node in the nodes file, or the terminal in\n"
        "the ports file (see README.md).\n",
        sim::SimNode::profileDir().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string profile = "pelta_single";
    long port = 0;
    bool pty = true;
    bool log = false;
    // -1 means the option wasn't given, since 0 is a valid count.
    long silentAfter = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last fails the i + 1 test, matches no other
        // branch and ends in usage().
        if (a == "--profile" && i + 1 < argc) {
            profile = argv[++i];
        } else if (a == "--port" && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            // The *end test refuses trailing characters, as in "80x". A number too big for long
            // comes back as the largest or smallest long, so the range test catches it.
            if (*end != '\0' || port < 0 || port > 65535) return usage();
        } else if (a == "--log") {
            log = true;
        } else if (a == "--silent-after" && i + 1 < argc) {
            char* end = nullptr;
            silentAfter = std::strtol(argv[++i], &end, 10);
            // The upper limit also keeps the cast to int further down free of loss.
            if (*end != '\0' || silentAfter < 0 || silentAfter > 1000000) return usage();
        } else if (a == "--no-pty") {
            pty = false;
        } else if (a == "--help" || a == "-h") {
            return help();
        } else {
            return usage();
        }
    }
    std::string error;
    auto node = sim::SimNode::fromProfile(profile, &error);
    if (!node) {
        std::fprintf(stderr, "nodesim: %s\n", error.c_str());
        return 1;
    }
    // Set before the server exists, so the count covers the first command of the first client.
    if (silentAfter >= 0) node->injectFault("*", sim::Fault::Silence, -1, 0, static_cast<int>(silentAfter));
    sim::Server server(node);
    // The log has to be in place before openPty and start, because each session takes its own copy
    // when it is created.
    if (log)
        server.setLog([](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        });
    // Port 0 lets the system choose, so the real port is the returned one; a returned 0 means
    // failure.
    const unsigned short tcp = server.listenTcp(static_cast<unsigned short>(port));
    if (tcp == 0) {
        std::fprintf(stderr, "nodesim: cannot listen on 127.0.0.1:%ld\n", port);
        return 1;
    }
    std::printf("tcp 127.0.0.1:%u\n", tcp);
    // Only a warning: the node still serves commands without file transfers, whereas a failed
    // pseudo-terminal below ends the program.
    if (server.tftpPort() != tcp)
        std::fprintf(stderr,
                     "nodesim: the file transfers (TFTP) cannot use UDP port %u: software reads will fail\n",
                     tcp);
    if (pty) {
        const std::string path = server.openPty();
        if (path.empty()) {
            std::fprintf(stderr, "nodesim: cannot open a pseudo-terminal\n");
            return 1;
        }
        std::printf("pty %s\n", path.c_str());
    }
    // Standard output is buffered when it goes to a pipe. Without this flush a parent process
    // waiting for the address would see nothing while the loop below runs.
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Clients that connected after listenTcp have been waiting in the listen queue and are served
    // from here on.
    server.start();
    while (!g_stop) ::usleep(100000);
    server.stop();
    return 0;
}
