// tftp-hpa's server and client as peers of a test: the server on a loopback port of its own.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tftptest {

bool haveTftpHpa();

class TftpdHpa {
public:
    // Serves dir on 127.0.0.1 at a free port; creating files is allowed.
    explicit TftpdHpa(const std::string& dir);
    ~TftpdHpa();
    TftpdHpa(const TftpdHpa&) = delete;
    TftpdHpa& operator=(const TftpdHpa&) = delete;
    bool running() const { return m_pid > 0; }
    std::uint16_t port() const { return m_port; }
    // The name to ask for a file of dir (relative when the server runs confined to dir).
    std::string remoteName(const std::string& file) const;

private:
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    std::string m_dir;
    bool m_confined = false;
};

// Runs tftp-hpa's client with one command ({"get", remote, local} or {"put", local, remote}) in
// binary mode; true when it ends well within 30 s. output (if given) receives what it printed:
// it ends well after some failures too, so callers look there for its complaints.
bool hpaClient(std::uint16_t port, const std::vector<std::string>& command, std::string* output = nullptr);

}  // namespace tftptest
