/*
 * Keeps the cross-connection banks the user edits and moves them between the window, the node and
 * the stored node-file block. BeginSession picks the path: a window session, a send of the stored
 * banks to the node, or a read from the node into storage. Edits check the name or the bank's read
 * state where that matters, change m_fenk and then call Changed, which compares the banks with the
 * last picture taken over to decide whether anything is modified. Channel states in m_hw are
 * derived from the current bank and must be recomputed when it changes. The m_marks mutex guards
 * the modified marks and that picture.
 */
#include "cross-connections/core/CcoCore.h"

#include <algorithm>
#include <tuple>

#include "NodeModel/Qel.h"
#include "base/Format.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"

namespace {

const char* const kCapacityConflict =
    "In new operating mode physical Tarvex connections are changed, \nthis causes conflict in Tarvex capacities.";

// Builds a model from the block's entries (at most four banks).
void fillFromBlock(const CCcoNodeFileIF& block, CCCFenkModel& model) {
    // An empty block still yields one bank, "Default" with id 0, so the window has an active bank
    // to show.
    if (block.GetBankCount() == 0) {
        model.AddBank("Default", 0);
        model.SetActiveBank(0);
        return;
    }
    for (int i = 0; i < block.GetBankCount(); ++i) {
        CcoStorageBank e;
        // An entry that cannot be read is skipped, as are entries beyond the bank limit; the
        // others are still loaded.
        if (block.GetEntry(i, e) < 0 || model.GetBankCount() >= kCcoMaxBanks) continue;
        model.AddBank(e.name, e.id);
        model.AddConnections(e.id, e.connections.data(), static_cast<int>(e.connections.size()));
        if (e.notRead)
            if (CCCBank* b = model.FindBank(e.id)) b->SetNotRead("it was not read from the node when the file was saved");
    }
    model.SetActiveBank(block.GetActiveBankId());
}

// The code is the power of two of the channel count, so 8 channels give 3. A count outside the
// list, such as 0, keeps the code passed in as previous.
int capacityCode(int channels, int previous) {
    switch (channels) {
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        case 16:
            return 4;
        default:
            return previous;
    }
}

}  // namespace

// The commands keep a pointer to this object as their link source, so the core must stay at its
// address for as long as they are used.
CCCOCore::CCCOCore(CcoEnvironment& env, base::MessageId refreshMessage)
    : m_env(env), m_refreshMessage(refreshMessage), m_block(*this) {
    m_fenk.Commands().SetLinkSource(this);
}

// The environment is asked again for each command, so a link replaced between two commands is
// picked up. The returned adapter belongs to the core and must not be deleted by the caller.
CcoLink* CCCOCore::AcquireLink() {
    COvraCore* link = m_env.Link();
    if (!link) return nullptr;
    m_link.SetCore(link);
    return &m_link;
}

// Makes a copy of the banks in a fixed order, so two pictures can be compared element by element.
// A connection removed and added again lands in the same place and counts as no change.
std::vector<CcoStorageBank> CCCOCore::Picture() const {
    std::vector<CcoStorageBank> banks;
    // Starts at 255 rather than 0, so bank 0 is not marked as active by mistake if no active id is
    // filled in.
    BYTE active = 255;
    m_fenk.GetActiveBankId(active);
    for (int i = 0; i < m_fenk.GetBankCount(); ++i) {
        const CCCBank* b = m_fenk.BankAt(i);
        CcoStorageBank e{b->GetId(), b->GetName(), b->GetConnections(), b->IsNotRead()};
        std::sort(e.connections.begin(), e.connections.end(),
                  [](const CCCConnection& x, const CCCConnection& y) {
                      return std::tie(x.startKind, x.startValue, x.endKind, x.endValue, x.name) <
                             std::tie(y.startKind, y.startValue, y.endKind, y.endValue, y.name);
                  });
        // The active bank is told by a bank of its own id in the picture.
        if (b->GetId() == active) e.name.insert(0, 1, '*');
        banks.push_back(std::move(e));
    }
    std::sort(banks.begin(), banks.end(),
              [](const CcoStorageBank& x, const CcoStorageBank& y) { return x.id < y.id; });
    return banks;
}

// Decides by content, not by the fact that an edit was made. Without a known picture to compare
// with, the model counts as modified.
void CCCOCore::Changed() {
    const std::vector<CcoStorageBank> now = Picture();
    const std::lock_guard<std::mutex> g(m_marks);
    // Both ranges are given with their ends, so an added or removed bank is seen as a difference
    // and no element past the shorter list is read.
    const bool same =
        m_takenKnown && std::equal(now.begin(), now.end(), m_taken.begin(), m_taken.end(),
                                   [](const CcoStorageBank& x, const CcoStorageBank& y) {
                                       return x.id == y.id && x.name == y.name && x.notRead == y.notRead &&
                                              std::equal(x.connections.begin(), x.connections.end(),
                                                         y.connections.begin(), y.connections.end(),
                                                         [](const CCCConnection& a, const CCCConnection& b) {
                                                             return a.SameEndPoints(b) && a.name == b.name;
                                                         });
                                   });
    if (same) {
        // Taken back by hand: the model is what the node or the file holds again.
        m_modified = false;
        m_block.ChangesDiscarded();
        return;
    }
    m_modified = true;
    m_block.MarkChanged();
}

// Makes the present banks the reference for later comparisons. With nodeTookIt the block also
// drops the state it kept from before the change; among the callers here only a successful send
// passes true.
void CCCOCore::ChangesTaken(bool nodeTookIt) {
    std::vector<CcoStorageBank> now = Picture();
    const std::lock_guard<std::mutex> g(m_marks);
    m_modified = false;
    m_taken = std::move(now);
    m_takenKnown = true;
    if (nodeTookIt) m_block.ForgetStateBeforeChange();
}

// Leaves m_modified as it is. From here on Changed finds no match and marks the model as modified,
// until ChangesTaken sets a new reference.
void CCCOCore::TakenUnknown() {
    const std::lock_guard<std::mutex> g(m_marks);
    m_takenKnown = false;
}

// Messages go out only during a window session. The refresh codes used here are 0 after a capacity
// change, 1 after a port name change and 2 after an operating mode change.
void CCCOCore::Post(std::uintptr_t wParam) {
    if (m_sessionMode == 0 && m_window) m_window->post(m_refreshMessage, wParam, 0);
}

// Kind 0 opens the window session, kind 1 sends the stored banks to the node, and kind 2 reads the
// node and stores the result. The continue flag and the position serve only kinds 1 and 2. The
// operating mode is fetched first for all of them, and a failure there ends the call.
long CCCOCore::BeginSession(int kind, std::atomic<bool>& goOn, std::atomic<int>& position) {
    CQel* model = m_env.Model();
    if (!model) return CCO_E_NO_MODEL;
    unsigned mode = 0;
    long r = model->QueryOperatingMode(mode);
    if (r < 0) return r;
    m_operatingMode = mode;
    switch (kind) {
        case 0: {
            // State 1 works from the stored banks and returns 0 whatever loading gives. State 2
            // loads no banks here; ReadFromNode fills them in a separate step. In other states no
            // session is started.
            const int state = m_env.ConnectionState();
            if (state == 1) {
                LoadFromStorage();
                RefreshHardware();
                r = 0;
            } else if (state == 2) {
                r = RefreshHardware();
            } else {
                return 0;
            }
            BYTE active = 0;
            m_fenk.GetActiveBankId(active);
            // Has to follow the hardware refresh: marking the used channels skips the clearing of
            // ports whose type is 0.
            SetCurrentBank(active);
            m_sessionMode = 0;
            return r;
        }
        case 1:
            // The file goes as it is: a bank without a name in it is the user's to delete or keep in
            // the window, never merged into a named bank on a guess.
            if ((r = LoadFromStorage()) < 0) return r;
            // The unit goes out with each command, so it must be chosen before the first one is
            // sent.
            if ((r = SelectCommandUnit()) < 0) return r;
            return SendToNode(goOn, position);
        case 2:
            if ((r = SelectCommandUnit()) < 0) return r;
            // A failed or stopped read returns here, so the stored banks are not replaced by a
            // partial model.
            if ((r = ReadFromNode(goOn, position)) < 0) return r;
            return SaveToStorage();
        default:
            return 0;
    }
}

// The bank on show may be among those dropped. The active bank takes its place, or the first
// remaining one if the active bank is gone as well.
long CCCOCore::DropUnnamedBanks() {
    const long r = m_fenk.DropUnnamedBanks();
    if (r < 0) return r;
    Changed();
    BYTE current = m_currentBank;
    if (!m_fenk.FindBank(current)) m_fenk.GetActiveBankId(current);
    if (!m_fenk.FindBank(current) && m_fenk.GetBankCount() > 0) current = m_fenk.BankAt(0)->GetId();
    SetCurrentBank(current);
    return r;
}

// Forgets the working banks and the window but leaves the block alone, unlike Reset, which also
// discards unsaved changes and the hardware data. Session mode 2 silences Post and makes
// CheckStoredModel read from the block.
long CCCOCore::EndSession(int) {
    TakenUnknown();
    m_fenk.RemoveAllBanks();
    m_window = nullptr;
    m_sessionMode = 2;
    return 0;
}

void CCCOCore::Reset() {
    // Changes not stored are gone with the window: the block is again what the file or node gave.
    {
        const std::lock_guard<std::mutex> g(m_marks);
        m_block.ChangesDiscarded();
        // Set directly, because TakenUnknown would lock m_marks a second time on the same thread,
        // which std::mutex does not allow.
        m_takenKnown = false;
    }
    m_fenk.RemoveAllBanks();
    m_hw.Reset();
    m_sessionMode = 2;
}

// Picks the unit that later commands address, by asking the node in the way its family offers. A
// node of another family or a failed query falls back to unit 1 and still returns 0; only a
// missing model or node is an error.
long CCCOCore::SelectCommandUnit() {
    CQel* model = m_env.Model();
    if (!model) return CCO_E_NO_MODEL;
    std::shared_ptr<CQelNe> ne = model->GetNode();
    if (!ne) return QEL_E_FAIL;
    unsigned fe = 1;
    long r = QEL_E_FAIL;
    {
        CQelQueryLock g(model);
        if (auto* p = dynamic_cast<CQelPeltaNe*>(ne.get()))
            r = p->QueryCcoFe(fe);
        else if (auto* t = dynamic_cast<CQelTRESKNe*>(ne.get()))
            r = t->QueryCcoFe(fe);
    }
    m_fenk.Commands().SetUnit(static_cast<BYTE>(r < 0 ? 1 : fe));
    return 0;
}

long CCCOCore::ReadFromNode(std::atomic<bool>& goOn, std::atomic<int>& position) {
    const long r = m_fenk.ReadFromNode(goOn, position);
    // A read that failed leaves a partial model: what the user changed is not taken as sent.
    if (r >= 0) ChangesTaken(false);
    else
        TakenUnknown();
    return r;
}

long CCCOCore::SendToNode(std::atomic<bool>& goOn, std::atomic<int>& position) {
    const long r = m_fenk.SendToNode(goOn, position);
    // A send that failed may have changed part of the node: what it holds is not known.
    if (r >= 0) ChangesTaken(true);
    else
        TakenUnknown();
    return r;
}

// Copies the working banks into the block, together with the active bank's id. Whether this
// settles the user's changes depends on the connection: in state 2 they stay marked as modified
// until a send succeeds.
long CCCOCore::SaveToStorage() {
    std::vector<CcoStorageBank> banks;
    BYTE active = 0;
    m_fenk.GetActiveBankId(active);
    for (int i = 0; i < m_fenk.GetBankCount(); ++i) {
        const CCCBank* b = m_fenk.BankAt(i);
        // A bank not read goes into the file marked so, without its connections: a send of the file
        // leaves it as it is on the node.
        if (b->IsNotRead())
            banks.push_back({b->GetId(), b->GetName(), {}, true});
        else
            banks.push_back({b->GetId(), b->GetName(), b->GetConnections()});
    }
    m_block.SetBanks(std::move(banks), active);
    m_block.SetState(CCcoNodeFileIF::kCurrent);
    // Connected, a node file saved with the window open holds the edits, but the node does not yet.
    if (m_env.ConnectionState() != 2) ChangesTaken(false);
    return 0;
}

// Without file data the working model is left untouched. After a load the result becomes the
// reference picture, so freshly loaded banks do not count as modified.
long CCCOCore::LoadFromStorage() {
    if (m_block.GetState() == CCcoNodeFileIF::kNoData) return CCO_E_NO_FILE_DATA;
    fillFromBlock(m_block, m_fenk);
    m_block.SetState(CCcoNodeFileIF::kCurrent);
    ChangesTaken(false);
    return 0;
}

// Port names are renewed only when the hardware data could be built. The return value is that of
// the operating mode query, and on failure the earlier mode is kept.
long CCCOCore::RefreshHardware() {
    CQel* model = m_env.Model();
    if (!model) return CCO_E_NO_MODEL;
    if (m_hw.Build(*model) >= 0) UpdatePortNames();
    unsigned mode = 0;
    const long r = model->QueryOperatingMode(mode);
    if (r >= 0) m_operatingMode = mode;
    return r;
}

long CCCOCore::UpdatePortNames() {
    long r = 0;
    // The type of port 0 is a set of bits, so several names can apply at once: type 5 sets the
    // names at index 1 and 3. Ports 1 to 3 have a single type value each, hence the switch.
    const unsigned t0 = m_hw.GetPortType(0);
    if (t0 & 1) r = m_hw.SetPortName(0, 1, "4x2M P1");
    if (t0 & 2) r = m_hw.SetPortName(0, 2, "4x2M P2");
    if (t0 & 4) r = m_hw.SetPortName(0, 3, "4x2M P3");
    if (t0 & 8) r = m_hw.SetPortName(0, 0, "16x2M");
    for (int p = 1; p <= 3; ++p) {
        switch (m_hw.GetPortType(p)) {
            case 0:
                r = m_hw.SetPortName(p, 0, "No hardware support");
                break;
            case 16:
                r = m_hw.SetPortName(p, 0, base::format("%s TV1", "IUA"));
                break;
            case 32:
                r = m_hw.SetPortName(p, 0, base::format("%s TV2", "IUA"));
                break;
            case 64:
                r = m_hw.SetPortName(p, 0, "Plug-in TV3");
                break;
            case 128:
                r = m_hw.SetPortName(p, 0, "Plug-in TV4");
                break;
            case 256:
                // Two buses share the port here, with names at index 0 and index 2. The trailing
                // blank matters to GetPortLabel, which joins them with a slash.
                m_hw.SetPortName(p, 0, base::format("%s TV1 ", "IUA"));
                r = m_hw.SetPortName(p, 2, base::format("%s TV2 ", "IUA"));
                break;
            case 512:
                m_hw.SetPortName(p, 0, base::format("%s TV1 ", "IUA"));
                r = m_hw.SetPortName(p, 2, base::format("%s TV1 ", "IUB"));
                break;
            default:
                r = m_hw.SetPortName(p, 0, "");
                break;
        }
    }
    return r;
}

long CCCOCore::GetPortType(int port, unsigned& type) const {
    if (port < 0 || port > 3) return CCO_E_BAD_PORT;
    type = m_hw.GetPortType(port);
    return 0;
}

long CCCOCore::GetPortChannels(int port, CCC2MChannel out[16]) const {
    if (port < 0 || port > 3) return CCO_E_BAD_PORT;
    m_hw.GetChannels(port, out);
    return 0;
}

long CCCOCore::GetPortName(int port, std::string& name, int index) const {
    if (port < 0 || port > 3) return CCO_E_BAD_PORT;
    return m_hw.GetPortName(port, index, name);
}

// Usually gives the plain port name. With type 256 and an operating mode other than 0, the name at
// index 0 of port 3 becomes "IUA TV1 / IUA TV2 ".
long CCCOCore::GetPortLabel(int port, std::string& label, int index) const {
    const long r = GetPortName(port, label, index);
    // Port 3 joins the two buses that share it when the node runs a protected mode.
    const unsigned type = port == 3 ? m_hw.GetPortType(3) : 0;
    if (r >= 0 && index == 0 && m_operatingMode != 0 && (type == 256 || type == 512)) {
        std::string second;
        m_hw.GetPortName(3, 2, second);
        label += "/ " + second;
    }
    return r;
}

// The value first is cleared before any check, while second is written only for types 256 and 512.
// A caller that reads second for other types gets back what it passed in.
long CCCOCore::GetPortUsage(int port, int& first, int& second) {
    first = 0;
    if (port < 0 || port > 3) return CCO_E_BAD_PORT;
    CQel* model = m_env.Model();
    if (!model) return CCO_E_NO_MODEL;
    // An answer of 1 sets the flag and 2 clears it. A failed query or another answer leaves the
    // flag as it was.
    auto ask = [&](int bus, int& flag) {
        int inUse = 0;
        if (model->QueryCcoTarvexInUseFlag(bus, inUse) < 0) return;
        if (inUse == 1) flag = 1;
        if (inUse == 2) flag = 0;
    };
    switch (m_hw.GetPortType(port)) {
        case 16:
            ask(1, first);
            break;
        case 32:
            ask(2, first);
            break;
        case 64:
            ask(3, first);
            break;
        case 128:
            ask(4, first);
            break;
        case 256:
            ask(1, first);
            ask(2, second);
            break;
        case 512:
            ask(1, first);
            ask(55, second);
            break;
        default:
            break;
    }
    return 0;
}

// Works in two passes: clear the old marks, then mark both ends of the current bank's connections
// with 2. Without the first pass, channels used by the previous bank or by a removed connection
// would stay marked. If the current bank does not exist, the marks are only cleared.
long CCCOCore::UpdateChannelStates() {
    for (int p = 0; p < 4; ++p) {
        if (m_hw.GetPortType(p) == 0) continue;
        for (int c = 0; c < 16; ++c) {
            // State 1 is left alone by the clearing; other states go back to 0.
            int s = 1;
            m_hw.GetState(p, c, s);
            if (s != 1) m_hw.SetState(p, c, 0);
        }
    }
    if (const CCCBank* b = m_fenk.FindBank(m_currentBank)) {
        for (const auto& k : b->GetConnections()) {
            int port = 0, channel = 0;
            if (DecodeConnectionPoint(port, channel, k.startKind, k.startValue) >= 0) m_hw.SetState(port, channel, 2);
            port = channel = 0;
            if (DecodeConnectionPoint(port, channel, k.endKind, k.endValue) >= 0) m_hw.SetState(port, channel, 2);
        }
    }
    return 0;
}

// Translates a node end point into a port and a channel counted from 0. Port and channel are
// written only for a valid pair, and EncodePoint goes the other way.
long CCCOCore::DecodeConnectionPoint(int& port, int& channel, BYTE kind, BYTE value) const {
    // Kinds 32 to 36 are treated like 16 to 20, so kind 33 with value 3 is read as kind 17 and
    // gives port 0, channel 2.
    const int k = kind >= 32 && kind <= 36 ? kind - 16 : kind;
    switch (k) {
        case 16:
            // A bus value outside the three buses names no channel.
            if (value < 16 || value > 63) return CCO_E_BAD_VALUE;
            // The value holds port and channel together: 37 gives port 2 and channel 5.
            port = value / 16;
            channel = value - 16 * port;
            return 0;
        case 17:
        case 20:
            // Kind 20 covers all 16 channels of port 0, while kind 17 covers its first four.
            // Values count from 1 and channels from 0.
            if (value < 1 || value > (k == 20 ? 16 : 4)) return CCO_E_BAD_VALUE;
            port = 0;
            channel = value - 1;
            return 0;
        case 18:
        case 19:
            if (value < 1 || value > 4) return CCO_E_BAD_VALUE;
            port = 0;
            // Kinds 18 and 19 are the second and third group of four: value 2 gives channel 5 for
            // kind 18 and channel 9 for kind 19.
            channel = value + (k == 18 ? 3 : 7);
            return 0;
        default:
            return CCO_E_BAD_KIND;
    }
}

long CCCOCore::GetInterfaceGroup(int channel, int& group) const {
    const unsigned type = m_hw.GetPortType(0);
    if (type == 0) return CCO_E_NO_2M;
    // Type 8 is one group of 16 channels. Otherwise the groups have four channels and count from
    // 1, so channel 6 is in group 2.
    group = type == 8 ? 1 : channel / 4 + 1;
    return 0;
}

long CCCOCore::GetBankName(BYTE id, std::string& name) const {
    if (!m_fenk.FindBank(id)) return CCO_E_BANK_NOT_FOUND;
    return m_fenk.GetBankName(id, name);
}

// The id is not checked. An id without a bank only clears the channel marks, as
// UpdateChannelStates then finds no connections.
long CCCOCore::SetCurrentBank(BYTE id) {
    m_currentBank = id;
    UpdateChannelStates();
    return 0;
}

// Adds nothing and returns 0 when the model already holds the maximum number of banks, so a return
// of 0 alone does not prove that a bank was added. An id in use by a bank not read is refused.
long CCCOCore::AddBank(BYTE id, const std::string& name) {
    if (!IsValidCcoName(name)) return CCO_E_BAD_NAME;
    if (m_fenk.GetBankCount() >= kCcoMaxBanks) return 0;
    if (id >= kCcoMaxBanks) return CCO_E_BANK_NOT_FOUND;
    if (const long r = CheckBankRead(id); r < 0) return r;
    const long r = m_fenk.AddBank(name, id);
    Changed();
    return r;
}

// A bank that does not exist passes this check; finding it is left to the operation that follows.
long CCCOCore::CheckBankRead(BYTE id) const {
    const CCCBank* b = m_fenk.FindBank(id);
    return b && b->IsNotRead() ? CCO_E_BANK_NOT_READ : 0;
}

long CCCOCore::RenameBank(BYTE id, const std::string& name) {
    if (!IsValidCcoName(name)) return CCO_E_BAD_NAME;
    if (const long r = CheckBankRead(id); r < 0) return r;
    const long r = m_fenk.SetBankName(id, name);
    // May follow a failed rename as well, because Changed compares contents and a model equal to
    // the reference is not marked as modified.
    Changed();
    return r;
}

long CCCOCore::RemoveBank(BYTE id) {
    if (m_fenk.GetBankCount() == 0) return 0;
    // Deleting a bank not read would delete on the node what the user never saw.
    if (const long r = CheckBankRead(id); r < 0) return r;
    const long r = m_fenk.RemoveBank(id);
    if (r >= 0) Changed();
    return r;
}

long CCCOCore::ActivateBank(BYTE id) {
    m_fenk.SetActiveBank(id);
    // Choosing another active bank is a change to be sent too: Picture marks the active bank's
    // name with a star, so the comparison sees it.
    Changed();
    return 0;
}

long CCCOCore::CopyBank(BYTE source, BYTE target) {
    // Both banks must have been read: the source because its connections may be missing from the
    // model, the target because its unseen contents would be overwritten.
    if (const long r = CheckBankRead(source); r < 0) return r;
    if (const long r = CheckBankRead(target); r < 0) return r;
    const long r = m_fenk.CopyBank(source, target);
    if (r >= 0) Changed();
    return r;
}

// Accepts ports 0 to 3 and channels 0 to 15. For a point outside them kind and value are left
// untouched.
long CCCOCore::EncodePoint(const CCP& p, BYTE& kind, BYTE& value) const {
    if (p.GetPort() < 0 || p.GetPort() > 3 || p.GetChannel() < 0 || p.GetChannel() > 15) return CCO_E_BAD_PORT;
    m_hw.GetEndPoint(p.GetPort(), p.GetChannel(), kind, value);
    return 0;
}

// The start point is stored before the end is decoded, so after a negative result out may be half
// filled and should be dropped.
long CCCOCore::DecodeConnection(const CCCConnection& c, CCCUIConnection& out) const {
    int p = 0, ch = 0;
    long r = DecodeConnectionPoint(p, ch, c.startKind, c.startValue);
    if (r < 0) return r;
    out.SetStartPoint(p, ch);
    if ((r = DecodeConnectionPoint(p, ch, c.endKind, c.endValue)) < 0) return r;
    out.SetEndPoint(p, ch);
    out.name = c.name;
    return 0;
}

// Connections whose end points cannot be decoded are left out of the list but stay in the model,
// so the list can be shorter than the bank. The ends of those listed are marked as used on the
// way.
long CCCOCore::GetUIConnections(std::vector<CCCUIConnection>& out) {
    out.clear();
    std::vector<CCCConnection> list;
    m_fenk.GetConnections(m_currentBank, list);
    for (const auto& c : list) {
        CCCUIConnection ui;
        if (DecodeConnection(c, ui) < 0) continue;
        m_hw.SetState(ui.start.GetPort(), ui.start.GetChannel(), 2);
        m_hw.SetState(ui.end.GetPort(), ui.end.GetChannel(), 2);
        out.push_back(ui);
    }
    return 0;
}

// All names and end points are checked and converted before the model is touched, so one bad entry
// means that none of the list is added.
long CCCOCore::AddConnections(const CCCUIConnection* list, int count) {
    std::vector<CCCConnection> nodeList;
    for (int i = 0; i < count; ++i) {
        if (!IsValidCcoName(list[i].name)) return CCO_E_BAD_NAME;
        CCCConnection c;
        if (const long r = EncodePoint(list[i].start, c.startKind, c.startValue); r < 0) return r;
        if (const long r = EncodePoint(list[i].end, c.endKind, c.endValue); r < 0) return r;
        c.name = list[i].name;
        nodeList.push_back(c);
    }
    const CCCBank* bank = m_fenk.FindBank(m_currentBank);
    if (const long r = CheckBankRead(m_currentBank); r < 0) return r;
    // The whole list must fit: with a limit of 32, a bank holding 30 connections refuses three
    // more instead of taking two.
    if (bank && bank->GetConnectionCount() + count > kCcoMaxConnections) return CCO_E_ADD_MEMORY;
    const long r = m_fenk.AddConnections(m_currentBank, nodeList.data(), count);
    Changed();
    return r;
}

long CCCOCore::RemoveConnections(const CCCUIConnection* list, int count) {
    if (const long r = CheckBankRead(m_currentBank); r < 0) return r;
    std::vector<CCCConnection> nodeList;
    for (int i = 0; i < count; ++i) {
        CCCConnection c;
        EncodePoint(list[i].start, c.startKind, c.startValue);
        EncodePoint(list[i].end, c.endKind, c.endValue);
        nodeList.push_back(c);
    }
    const long r = m_fenk.RemoveConnections(m_currentBank, nodeList.data(), count);
    Changed();
    // Frees the channels of the removed connections, whose marks would otherwise stay until
    // another bank is shown.
    UpdateChannelStates();
    return r;
}

// The end points tell which connection is meant, and the name carried along with them is the new
// one.
long CCCOCore::RenameConnection(const CCCUIConnection& ui) {
    if (!IsValidCcoName(ui.name)) return CCO_E_BAD_NAME;
    if (const long r = CheckBankRead(m_currentBank); r < 0) return r;
    CCCConnection c;
    EncodePoint(ui.start, c.startKind, c.startValue);
    EncodePoint(ui.end, c.endKind, c.endValue);
    c.name = ui.name;
    const long r = m_fenk.RenameConnection(m_currentBank, c);
    Changed();
    return r;
}

long CCCOCore::FindConnectionAt(int port, int channel, CCCUIConnection& out) const {
    CCCConnection c;
    if (const long r = EncodePoint([&] {
            CCP p;
            p.SetPort(port);
            p.SetChannel(channel);
            return p;
        }(), c.startKind, c.startValue);
        r < 0)
        return r;
    CCCConnection found = c;
    // The end is cleared before the search. If it is still 0 afterwards, decoding it gives
    // CCO_E_BAD_KIND, so a channel without a connection is reported as an error while out holds
    // just the start point.
    found.endKind = found.endValue = 0;
    m_fenk.FindConnectionAt(m_currentBank, found);
    out = CCCUIConnection{};
    int p = 0, ch = 0;
    long r = DecodeConnectionPoint(p, ch, found.startKind, found.startValue);
    if (r < 0) return r;
    out.SetStartPoint(p, ch);
    out.name = found.name;
    if ((r = DecodeConnectionPoint(p, ch, found.endKind, found.endValue)) < 0) return r;
    out.SetEndPoint(p, ch);
    return 0;
}

long CCCOCore::OnTvUsageChanged(int, int, int, int) {
    const long r = UpdatePortNames();
    Post(1);
    return r < 0 ? QEL_E_FAIL : r;
}

// Runs a check against the banks that count at the moment: the edited ones during a window
// session, otherwise those in the stored block. The check gets the model for the length of the
// call and must not keep a reference to it.
template <class F>
long CCCOCore::CheckStoredModel(F check) {
    if (m_sessionMode == 0) return check(m_fenk);
    // A temporary model is filled, so the working banks are not disturbed. Without file data the
    // check sees a model without banks.
    CCCFenkModel loaded;
    if (m_block.GetState() != CCcoNodeFileIF::kNoData) fillFromBlock(m_block, loaded);
    return check(loaded);
}

// Serves two calls: with check 0 the change has been made and hardware, channel states and window
// are brought up to date; otherwise it only tests whether the stored connections would fit the new
// capacity.
long CCCOCore::OnTvCapacityChanged(int check, int unit, int bus, int newCode, int) {
    if (check == 0) {
        m_hw.Reset();
        RefreshHardware();
        UpdateChannelStates();
        Post(0);
        return 0;
    }
    CQel* model = m_env.Model();
    if (!model) return CCO_E_NO_MODEL;
    int port = 0;
    const long r = model->QueryCcoTarvexBFIConnection(unit, bus, port);
    // Port 0 means that the bus leads to no cross-connection port, so there is no capacity to test
    // and the query's own result is returned.
    if (port == 0) return r;
    const int state = m_env.ConnectionState();
    // In state 2 the test is made only while a window session holds the banks.
    if (state == 1 || (state == 2 && m_sessionMode == 0))
        return CheckStoredModel(
            [&](const CCCFenkModel& m) { return m.CheckBusCapacity(newCode, port, 16); });
    return r;
}

// Like the capacity handler it either applies a change (check 0) or tests a planned one, but it
// acts only in connection state 1. A conflict gives QEL_E_FAIL and a text; without one the
// caller's message is not touched.
long CCCOCore::OnOperatingModeChanged(int check, int newMode, std::string* message) {
    CQel* model = m_env.Model();
    if (!model) return QEL_E_FAIL;
    std::shared_ptr<CQelNe> ne = model->GetNode();
    if (!ne) return QEL_E_FAIL;
    if (m_env.ConnectionState() != 1) return 0;
    if (check == 0) {
        m_hw.Reset();
        RefreshHardware();
        UpdateChannelStates();
        Post(2);
        return 0;
    }
    unsigned long type = 0;
    model->QueryCcoPortTypeData(1, type);
    // Asks the node for the bus capacities it would have in the given mode and turns them into
    // codes. The second bus falls back to the first one's code: capacities of 16 and 0 give 4 and
    // 4, while 8 and 2 give 3 and 1.
    auto capacities = [&](unsigned m, int& first, int& second) {
        int b1 = 0, b2 = 0, b3 = 0;
        CQelQueryLock g(model);
        if (auto* p = dynamic_cast<CQelPeltaNe*>(ne.get()))
            p->GetBFICapacities(m, b1, b2, b3);
        else if (auto* t = dynamic_cast<CQelTRESKNe*>(ne.get()))
            t->GetBFICapacities(m, b1, b2, b3);
        first = capacityCode(b1, 1);
        second = capacityCode(b2, first);
    };
    std::string text;
    long result = 0;
    // Tests both buses even when the first one fails, so the user learns of both conflicts at
    // once. The shared introduction appears once, whichever test fails first, and the outcome is
    // left in text and result.
    auto twoChecks = [&](unsigned m, const char* firstText, const char* secondText) {
        int first = 1, second = 1;
        capacities(m, first, second);
        CheckStoredModel([&](const CCCFenkModel& stored) {
            if (stored.CheckBusCapacity(first, 1, 16) < 0) {
                text = std::string(kCapacityConflict) + "\n" + firstText;
                result = QEL_E_FAIL;
            }
            if (stored.CheckBusCapacity(second, 2, 16) < 0) {
                if (text.empty()) text = kCapacityConflict;
                text += std::string("\n") + secondText;
                result = QEL_E_FAIL;
            }
            return result;
        });
    };
    // Three changes are tested: to mode 1 with port type 64 both capacities are compared, to mode
    // 1 with another type bus 2 must be free, and to mode 0 with type 128 both are compared again.
    // Other combinations pass untested.
    if (newMode == 1 && type == 64) {
        twoChecks(1,
                  "Tarvex 4 capacity is smaller than current Tarvex 3 capacity. Remove connections from Tarvex 3 "
                  "\nwhich are outside of the Tarvex 4 capacity.",
                  "Tarvex 3 capacity is smaller than current Tarvex 2 capacity. Remove connections from Tarvex 2 "
                  "\nwhich are outside of the Tarvex 3 capacity.");
    } else if (newMode == 1) {
        if (CheckStoredModel([](const CCCFenkModel& m) { return m.CheckBusFree(2, 16); }) < 0) {
            text =
                "Cross-connection table defines connections to Tarvex 2. \nThese connections doesn't have physical "
                "output anymore when operating mode\n is changed to 1xIU 2xOU protection.";
            result = QEL_E_FAIL;
        }
    } else if (newMode == 0 && type == 128) {
        twoChecks(0,
                  "Tarvex 3 capacity is smaller than current Tarvex 4 capacity. Remove connections from Tarvex 4 "
                  "\nwhich are outside of the Tarvex 3 capacity.",
                  "Tarvex 2 capacity is smaller than current Tarvex 3 capacity. Remove connections from Tarvex 3 "
                  "\nwhich are outside of the Tarvex 2 capacity.");
    }
    if (message && !text.empty()) *message = text;
    return result;
}

// Runs the send (mode 0) or the read with the progress window polling, and switches polling off
// again whatever the result. Banks are named to the user counting from 1, so a failure at bank 0
// is listed as bank 1; a negative failed bank means there is none to list.
long CCcoProgressActor::ActSend(CQelProgressInfo& progress) {
    if (!m_core) return QEL_E_FAIL;
    progress.SetProgressStatusPolling(true);
    progress.SetActionString(m_mode == 0 ? "Sending..." : "Reading...", 1000);
    // The continue flag and the position are shared with the progress window by reference, so they
    // must stay valid until the transfer returns.
    const long r = m_mode == 0 ? m_core->SendToNode(*progress.GetContinueFlagPtr(), *progress.GetPgPositionPtr())
                               : m_core->ReadFromNode(*progress.GetContinueFlagPtr(), *progress.GetPgPositionPtr());
    progress.SetProgressStatusPolling(false);
    // A write that stopped half-way says which bank the node was left with.
    if (r < 0 && m_mode == 0 && m_core->FenkModel().GetFailedBank() >= 0)
        AddToFailureList("Cross-connection bank " + std::to_string(m_core->FenkModel().GetFailedBank() + 1),
                         m_core->FenkModel().GetFailedCommand(), r, 0, static_cast<unsigned>(-1),
                         static_cast<unsigned>(-1));
    return r;
}
