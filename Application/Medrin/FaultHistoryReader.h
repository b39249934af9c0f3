// Which faults the node raised while a test ran: the newest time stamp of every present unit's fault
// history at the start, and the entries newer than it at the end, with their fault texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace medrin {

class NodeClient;

struct FaultRecord {
    std::string text;
    int feNumber = 0;
    int subBlock = 0;
    int state = 0;
    unsigned faultCode = 0;
    std::uint64_t timeStamp = 0;
};

class CFaultHistoryReader {
public:
    // Missing unit or client, a failed command, or an answer that is no history.
    static constexpr int kFailure = static_cast<int>(0x8000FFDEu);
    static constexpr std::size_t kEntrySize = 12;
    static constexpr int kPageEntries = 70;

    void SetClient(NodeClient* client) {
        if (client) m_client = client;
    }
    void SetHop(int hop) { m_hop = hop; }

    // The unit list from the equipment structure; 0 or a negative status. Client failures pass on.
    int ReadUnits();
    // Mode 2: finds the newest time stamp; mode 1: collects what is newer than the stored one.
    // kFailure when a unit's history could not be read (LastFailure says why); mode 1 then keeps the
    // stored time stamp, so the next collection asks that unit from the same time again.
    int CollectHistory(int mode);
    const std::string& LastFailure() const { return m_failure; }
    const std::vector<FaultRecord>& GetRecords() const { return m_records; }
    std::uint64_t GetNewestTimeStamp() const { return m_newest; }
    // Clears the unit's alarm log; 0, or a failure whose reason LastFailure gives.
    int ResetHistory(int feNumber);
    // The last clear went out and got no answer: the unit may have taken it.
    bool LastClearUnanswered() const { return m_clearUnanswered; }

    // 0 with the payload of a data answer (also an empty one); -1 '?', -2 '!', -3 '#', else kFailure.
    static int ParseRawAnswer(const std::string& answer, std::string& payload);

private:
    std::string m_failure;
    bool m_clearUnanswered = false;
    struct Unit {
        int feNumber;
        bool present;
    };
    struct TextEntry {
        int feNumber, subBlock;
        unsigned faultCode;
        std::string text;
    };
    const Unit* unit(int feNumber) const;
    int ReadHistoryPage(int feNumber, std::string& payload, int offset, int count, std::uint64_t time);
    int ReadFaultCodeText(int feNumber, int subBlock, unsigned faultCode, std::string& text);
    void ResolveText(FaultRecord& record);
    void ResolveTexts();

    NodeClient* m_client = nullptr;
    int m_hop = 0;
    std::vector<Unit> m_units;
    std::vector<TextEntry> m_texts;
    std::vector<FaultRecord> m_records;
    std::uint64_t m_newest = 0;
};

}  // namespace medrin
