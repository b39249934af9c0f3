/*
 * Runs the installed TFTP server and client programs as child processes, so that tests can talk to
 * a foreign peer. The server's constructor picks a free port, starts the program and waits until
 * the port shows as taken; its destructor ends the process and collects it. The client call blocks
 * until its process ends or its time is up, then hands back the output. Both go through spawn(),
 * which reports only whether the fork worked, so haveTftpHpa() should be asked first.
 */
#include "PeerProcess.h"

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tftptest {

namespace {

constexpr const char* kServer = "/usr/sbin/in.tftpd";
constexpr const char* kClient = "/usr/bin/tftp";

// A UDP port that is free now on loopback.
std::uint16_t freePort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    // The port the system chose for the bind to port 0. The socket is then closed, since the
    // server has to bind the port itself.
    const std::uint16_t p = ntohs(a.sin_port);
    ::close(s);
    return p;
}

// True when a socket holds the UDP port (read from /proc, so as not to race the server for it).
bool portTaken(std::uint16_t port) {
    // The table writes ports as four upper-case hex digits after a colon, so port 69 is looked for
    // as ":0045".
    char want[8];
    std::snprintf(want, sizeof want, ":%04X", port);
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        // Only the end of the local address field is compared, so a socket on any address counts.
        if (local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0) return true;
    }
    return false;
}

// Starts args; with outputFd >= 0 its standard output and error go there.
pid_t spawn(const std::vector<std::string>& args, int outputFd = -1) {
    // The pointers lead into args, which must stay unchanged until the exec. The list is built
    // before the fork because allocating in the child could hang if another thread held the heap's
    // lock.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // When the exec fails, the child leaves through _exit with 127, so it neither runs the test
    // program's exit handlers nor flushes its buffers a second time.
    if (pid == 0) {
        if (outputFd >= 0) {
            ::dup2(outputFd, 1);
            ::dup2(outputFd, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

bool haveTftpHpa() {
    return ::access(kServer, X_OK) == 0 && ::access(kClient, X_OK) == 0;
}

TftpdHpa::TftpdHpa(const std::string& dir) : m_dir(dir) {
    m_port = freePort();
    const passwd* pw = ::getpwuid(::geteuid());
    const std::string user = pw ? pw->pw_name : "nobody";
    // Confined to dir (chroot) only as root; otherwise it takes absolute names.
    m_confined = ::geteuid() == 0;
    // With -L the server stays in the foreground, so m_pid is the server itself and the
    // destructor's signal reaches it. -c lets uploads create files.
    std::vector<std::string> args{kServer, "-L", "-a", "127.0.0.1:" + std::to_string(m_port), "-c", "-p", "-u", user};
    if (m_confined) args.push_back("-s");
    args.push_back(dir);
    m_pid = spawn(args);
    // Ready once its port is taken (10 s at most).
    for (int i = 0; i < 1000 && m_pid > 0 && !portTaken(m_port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TftpdHpa::~TftpdHpa() {
    // The check matters: kill with -1, the value after a failed fork, would signal every process
    // the user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::string TftpdHpa::remoteName(const std::string& file) const {
    return m_confined ? file : m_dir + "/" + file;
}

bool hpaClient(std::uint16_t port, const std::vector<std::string>& command, std::string* output) {
    std::vector<std::string> args{kClient, "127.0.0.1", std::to_string(port), "-m", "binary", "-c"};
    args.insert(args.end(), command.begin(), command.end());
    // A file rather than a pipe, so the client cannot block on a full pipe while nobody reads it.
    // If none can be made, the client still runs and output stays as it was.
    FILE* out = output ? std::tmpfile() : nullptr;
    const pid_t pid = spawn(args, out ? ::fileno(out) : -1);
    bool ok = false;
    if (pid > 0) {
        int status = 0;
        bool ended = false;
        // 600 looks 50 ms apart make the 30 s limit.
        for (int i = 0; i < 600 && !ended; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        // A client that had to be killed fails, whatever its status says.
        ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (out) {
        // The child wrote through the same open file, so the position stands at the end of its
        // output.
        std::rewind(out);
        output->clear();
        // c is an int so that a byte of 0xFF is not taken for the end of the file.
        for (int c; (c = std::fgetc(out)) != EOF;) output->push_back(static_cast<char>(c));
        std::fclose(out);
    }
    return ok;
}

}  // namespace tftptest
