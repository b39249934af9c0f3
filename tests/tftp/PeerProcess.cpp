#include "PeerProcess.h"

#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
    const std::uint16_t p = ntohs(a.sin_port);
    ::close(s);
    return p;
}

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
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
    std::vector<std::string> args{kServer, "-L", "-a", "127.0.0.1:" + std::to_string(m_port), "-c", "-p", "-u", user};
    if (m_confined) args.push_back("-s");
    args.push_back(dir);
    m_pid = spawn(args);
    // Give it the moment it needs to bind its port.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

TftpdHpa::~TftpdHpa() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::string TftpdHpa::remoteName(const std::string& file) const {
    return m_confined ? file : m_dir + "/" + file;
}

bool hpaClient(std::uint16_t port, const std::vector<std::string>& command) {
    std::vector<std::string> args{kClient, "127.0.0.1", std::to_string(port), "-m", "binary", "-c"};
    args.insert(args.end(), command.begin(), command.end());
    const pid_t pid = spawn(args);
    if (pid <= 0) return false;
    int status = 0;
    for (int i = 0; i < 600; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

}  // namespace tftptest
