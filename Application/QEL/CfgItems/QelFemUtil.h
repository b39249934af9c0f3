// Far-end command wrapping: a far unit's command is relayed by the near node's unit 126.
#pragma once
#include <string>

class CCfgObject;
class COvraCore;

class CQelFemUtil {
public:
    // Unit address of the near node's far-end manager unit.
    static unsigned int GetFeFEM() { return 126; }

    // Length of the prefix "k:20,1,<hop>,<unit>," for this hop and far unit.
    static int GetSizeOfCmdPrefix(int hop, unsigned int unit);

    // Wraps the first `length` bytes of `command` behind the far-end prefix in place and ends
    // them with a zero byte: on success `length` grows by the prefix, `unit` becomes 126 and 0 is
    // returned; when bufferSize can't hold the result, QEL_E_INVALIDARG and nothing changes.
    // Template conversions in the command stay intact (the prefix holds no '%').
    static long Command2FEMCommand(int hop, unsigned int& unit, unsigned char* command, int& length,
                                   int bufferSize);

    // Far-end units are numbered hop * 1000 + far unit; near units are below 1000.
    static bool IsFarEndFeNumber(unsigned int feNumber) { return feNumber >= 1000; }
    static int HopOfFeNumber(unsigned int feNumber) { return static_cast<int>(feNumber / 1000); }
    static unsigned int FarUnitOfFeNumber(unsigned int feNumber) { return feNumber % 1000; }
    static unsigned int MakeFeNumber(int hop, unsigned int farUnit) {
        return static_cast<unsigned int>(hop) * 1000 + farUnit;
    }

    static std::string FormatPrefix(int hop, unsigned int unit);

    // Reads a number item (ReadFromNode, p1 as given). An answer that holds no number is a
    // failed read (QEL_E_NODE_ANSWER), never the item's old or default value.
    static long ReadNumber(CCfgObject& item, COvraCore* link, char* buffer, int size, unsigned int unit,
                           unsigned int p1);
};
