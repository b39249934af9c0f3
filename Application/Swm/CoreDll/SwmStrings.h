// The software-management library's texts and node commands, by id.
#pragma once
#include <cstdint>
#include <string>

namespace swm {

enum : std::uint32_t {
    IDS_STATUS_VALID = 144,
    IDS_ACTIVITY_ACTIVE = 148,
    IDS_DATE_FORMAT = 155,
    IDS_CMD_ACTIVATE = 156,
    IDS_CMD_CHANGE_UL = 157,
    IDS_CMD_COPY = 158,
    IDS_CMD_COPY_ABORT = 159,
    IDS_CMD_ERASE = 160,
    IDS_CMD_RESET = 161,
    IDS_CMD_INACTIVATE = 162,
    IDS_CMD_VALIDATE = 163,
    IDS_CMD_PACKET_STATE = 165,
};

// Empty for an unknown id.
const std::string& text(std::uint32_t id);

// printf-style formatting of a node command; cut at 259 characters.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace swm
