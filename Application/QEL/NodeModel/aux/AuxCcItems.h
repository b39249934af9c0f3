// Auxiliary cross-connections of an AUX plug-in unit: PI-bit and fast/slow-line items and the
// byte records the node and the node file carry them in.
#pragma once
#include <cstdint>

// A forward declaration is enough here, since CQelEnumAuxFeItem holds nothing but a pointer to the
// unit.
class CQelFe;

#pragma pack(push, 1)
// Slot byte, I/O line kind (3..6), PI bit (0..7).
struct aux_picrossconnection {
    std::uint8_t slot;
    std::uint8_t ioKind;
    std::uint8_t piBit;
};
// Slot byte, line kind (1 fast, 2 slow), indoor-unit field (16), BFI kind (81..83).
struct aux_crossconnection {
    std::uint8_t slot;
    std::uint8_t lineKind;
    std::uint8_t iu;
    std::uint8_t bfi;
};
#pragma pack(pop)
// The build stops here if a field is widened or added, because the records would then no longer
// match the 3 and 4 bytes their readers and writers count on.
static_assert(sizeof(aux_picrossconnection) == 3 && sizeof(aux_crossconnection) == 4);

// Base of both item kinds. Its status is a set of independent bits, so a connection that is on the
// node and then deleted by the user keeps both facts until the node is told.
class CQelAuxCcItem {
public:
    static constexpr std::uint32_t kDeleted = 0x01, kAddSent = 0x10, kDeleteSent = 0x20;

    CQelAuxCcItem() = default;
    // An item found on the node starts as 0x10. Deleting it gives 0x11, so IsNeverOnNode is false
    // and a removal is still due; an item made locally goes from 0 to 0x01 and needs none.
    CQelAuxCcItem(int id, bool onNode) : m_id(id), m_status(onNode ? kAddSent : 0) {}
    virtual ~CQelAuxCcItem() = default;
    CQelAuxCcItem(const CQelAuxCcItem&) = default;
    CQelAuxCcItem& operator=(const CQelAuxCcItem&) = default;

    int GetUniqueId() const { return m_id; }
    std::uint32_t GetStatus() const { return m_status; }
    bool Is_Deleted() const { return (m_status & kDeleted) != 0; }
    bool Is_AddCmdSentToNode() const { return (m_status & kAddSent) != 0; }
    bool Is_DeleteCmdSentToNode() const { return (m_status & kDeleteSent) != 0; }
    void SetStatus_Deleted() { m_status |= kDeleted; }
    void SetStatus_AddCmdSentToNode() { m_status |= kAddSent; }
    void SetStatus_DeleteCmdSentToNode() { m_status |= kDeleteSent; }
    void ClearStatus_Deleted() { m_status &= ~kDeleted; }
    void ClearStatus_AddCmdSentToNode() { m_status &= ~kAddSent; }
    void ClearStatus_DeleteCmdSentToNode() { m_status &= ~kDeleteSent; }
    // Deleted by the user and never on the node: nothing to tell the node.
    bool IsNeverOnNode() const { return Is_Deleted() && !Is_AddCmdSentToNode(); }

private:
    int m_id = -1;
    std::uint32_t m_status = 0;
};

// The PI bit is 1..8 at the constructor and in GetPIBit but 0..7 in the member and in the byte
// record. Passing a record's bit to the constructor without adding 1 would shift the connection by
// one bit.
class CQelAuxPiCcItem : public CQelAuxCcItem {
public:
    CQelAuxPiCcItem() = default;
    // piBit 1..8; kept 0-based.
    CQelAuxPiCcItem(std::uint8_t slot, int ioKind, int piBit, int id, bool onNode)
        : CQelAuxCcItem(id, onNode), m_slot(slot), m_ioKind(ioKind), m_piBit(piBit - 1) {}

    std::uint8_t GetSlot() const { return m_slot; }
    void SetSlot(std::uint8_t slot) { m_slot = slot; }
    int GetIoLineSbNr() const { return m_ioKind; }
    int GetIoLineNumber() const { return m_ioKind >= 3 && m_ioKind <= 6 ? m_ioKind - 2 : -1; }
    int GetPIBit() const { return m_piBit + 1; }
    // The values are narrowed without a range check: a default item would write 0xFF for both the
    // line kind and the bit.
    void GetIOStructure(aux_picrossconnection& rec) const {
        rec.slot = m_slot;
        rec.ioKind = static_cast<std::uint8_t>(m_ioKind);
        rec.piBit = static_cast<std::uint8_t>(m_piBit);
    }

private:
    std::uint8_t m_slot = 0;
    int m_ioKind = -1;
    int m_piBit = -1;
};

class CQelAuxFastSlowCcItem : public CQelAuxCcItem {
public:
    CQelAuxFastSlowCcItem() = default;
    CQelAuxFastSlowCcItem(std::uint8_t slot, int lineKind, std::uint8_t iu, int bfiKind, int id, bool onNode)
        : CQelAuxCcItem(id, onNode), m_slot(slot), m_lineKind(lineKind), m_iu(iu), m_bfiKind(bfiKind) {}

    std::uint8_t GetSlot() const { return m_slot; }
    void SetSlot(std::uint8_t slot) { m_slot = slot; }
    std::uint8_t GetIUSlot() const { return m_iu; }
    void SetIUSlot(std::uint8_t iu) { m_iu = iu; }
    int GetLineSbNr() const { return m_lineKind; }
    // The line number is 0-based here: kind 1 (fast) gives 0, kind 2 (slow) gives 1.
    int GetLineNumber() const { return m_lineKind == 1 ? 0 : m_lineKind == 2 ? 1 : -1; }
    // Kind 82 gives BFI 2. There is no range check, so a default item gives -81.
    int GetBFINumber() const { return m_bfiKind - 80; }
    int GetBFISbNumber() const { return m_bfiKind; }
    void GetIOStructure(aux_crossconnection& rec) const {
        rec.slot = m_slot;
        rec.lineKind = static_cast<std::uint8_t>(m_lineKind);
        rec.iu = m_iu;
        rec.bfi = static_cast<std::uint8_t>(m_bfiKind);
    }

private:
    std::uint8_t m_slot = 0;
    int m_lineKind = -1;
    std::uint8_t m_iu = 0;
    int m_bfiKind = -1;
};

// One AUX unit of the node and whether its peer slot holds one too.
struct CQelEnumAuxFeItem {
    // Plain pointer; this struct does not delete the unit.
    CQelFe* unit = nullptr;
    bool peerPresent = false;
};
