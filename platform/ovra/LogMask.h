// Log texts of node commands and answers with secrets masked.
#pragma once
#include <cstdint>
#include <string>

namespace ovra {

// The text a log shows for a command to unit: "> [unit] command". Passwords, communities
// and keys are replaced by "****"; bytes outside printable ASCII are shown as <xx>.
std::string logCommand(int unit, const std::uint8_t* command, std::size_t length);
// The text for the answer to command; answers to reads of secrets are masked whole.
std::string logAnswer(const std::uint8_t* command, std::size_t commandLength, const std::uint8_t* answer,
                      std::size_t length);

// A command text (no unit prefix) with its secret value, if any, replaced by mask.
std::string maskCommandText(const std::string& command, const char* mask = "****");

// True when a command text carries a secret value (the part after the returned offset).
bool secretWriteOffset(const std::string& command, std::size_t* offset);
bool isSecretRead(const std::string& command);

}  // namespace ovra
