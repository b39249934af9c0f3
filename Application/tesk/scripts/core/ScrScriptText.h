// Script texts: line registration, the single command's normalisation and small script, and the
// script tool's export file.
#pragma once
#include <string>
#include <vector>

class CScrScripter;

namespace scrtool {

struct LineSpan {
    int start;
    int length;
};
// Lines end at CR LF, LF CR, a lone CR or a lone LF; a last line without an end counts too.
std::vector<LineSpan> SplitLines(const std::string& text);
// Attaches text to the scripter and registers its lines.
void AttachWithLines(CScrScripter& s, const std::string& text);

// Leading blanks skipped; "m:", "k:" or "b:" (either case) keep the text, anything else gets "m:".
std::string NormaliseCommandText(const std::string& text);
// A command that writes a password, community or key (as the script's lexer reads it): command becomes
// its "!" form, which asks for the value when it runs, and value gets the value. The bytes given up are
// overwritten. False, both unchanged, for any other command and for one already in the "!" form.
bool TakeSecret(std::string& command, std::string& value);
// Puts text first in a most-recent-first history; false when it already stood first.
bool PushHistory(std::vector<std::string>& history, const std::string& text);
// The message of a failed target check.
const std::string& TargetErrorText(long code);
// The small script that sends one command to one target and logs the node's answer.
std::string SingleCommandScript(const std::string& targetLine, const std::string& command);

// Export file: the script alone, or header, script and log between their markers.
std::string WriteExportFile(const std::string& script, const std::string& log, bool saveLog);
void ReadExportFile(const std::string& bytes, std::string& script, std::string& log);

}  // namespace scrtool
