#include "NodeModel/QelSb.h"

#include <algorithm>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/tables/RowsReadState.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelItems.h"

namespace qelwalk {

namespace {

// The model lock for one step of a walk, taken unless goOn reads false first; a caller that
// already holds it (or a model without a root) keeps going as it is.
class StepLock {
public:
    StepLock(CQel* root, const std::atomic<bool>& goOn) {
        if (!root || root->IsLockedByMe()) return;
        if (root->LockNEWhile(m_lock, goOn))
            m_root = root;
        else
            m_held = false;
    }
    ~StepLock() {
        if (m_root) m_root->UnLockNE(m_lock);
    }
    StepLock(const StepLock&) = delete;
    StepLock& operator=(const StepLock&) = delete;
    bool Held() const { return m_held; }

private:
    CQel* m_root = nullptr;
    CSingleLock* m_lock = nullptr;
    bool m_held = true;
};

CQel* RootOf(const CQelVg::CfgList& items) {
    CQelVg* owner = items.empty() ? nullptr : items.front()->GetParentVg();
    auto* ne = owner ? dynamic_cast<CQelNe*>(owner->GetNodePtr()) : nullptr;
    return ne ? ne->GetRoot() : nullptr;
}

}  // namespace

// Each item in three steps, so the scanners that read the same items under the model lock never
// meet this walk inside an item, and a UI thread that wants the lock never waits for the node:
// the command is made under the lock, the node asked without it, and the answer stored under it
// again, unless the item took an edit meanwhile (it stays marked for the send). A read of one piece
// holds no lock while the node answers; the item's own read stores only when no edit came since.
long ReadItems(CQelVg::CfgList& items, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
               int skipControl, unsigned fe, unsigned p1, unsigned p2) {
    CQel* root = RootOf(items);
    const std::atomic<bool>& goOn = *progress.GetContinueFlagPtr();
    char* text = reinterpret_cast<char*>(buffer);
    for (CCfgObject* item : items) {
        if (skipControl && item->IsFenkControl()) continue;
        long r = 0;
        unsigned unit = fe;
        int length = 0;
        bool split = false;
        CCfgObject::ReadToken token;
        {
            StepLock hold(root, goOn);
            if (!hold.Held()) return QEL_E_STOPPED;
            if (item->GetStatusBits() & CFG_STATUS_READ) continue;
            // A read never replaces an edit the node has not got yet.
            if (item->IsModified()) continue;
            split = item->HasSplitRead();
            token = item->BeginRead();
            if (split) r = item->PrepareRead(text, 4096, unit, p1, p2, length);
        }
        if (!split) {
            // A read of several commands (a table) goes in one piece; no scanner reads these.
            r = item->ReadOnceFromNode(link, text, 4096, fe, p1, p2);
        } else if (r > 0) {
            COvraFenkCSError error;
            int answerLength = 0;
            const long asked = CCfgObject::AskNodeToRead(link, text, 4096, unit, length, error, answerLength);
            StepLock hold(root, goOn);
            if (!hold.Held()) return QEL_E_STOPPED;
            // An edit made while the node answered (and even sent since) stays, marked or confirmed.
            if (item->IsModified() || item->EditedSince(token)) {
                progress.ItemDone();
                continue;
            }
            r = item->StoreReadAnswer(token, asked, text, answerLength, error);
        }
        if (r < 0 && !item->ReturnsAlwaysError()) {
            if (const long stop = progress.LinkFault(link)) return stop;
            if (CQelProgressActor* actor = progress.GetActor()) {
                // The failure list reads the item's error text, which the scanners write under the lock.
                StepLock hold(root, goOn);
                if (!hold.Held()) return QEL_E_STOPPED;
                actor->AddToFailureListAsReadError(item, r, fe, p1, p2);
            }
            if (progress.CheckOption(1)) return r;
        }
        progress.ItemDone();
        if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
    }
    return 0;
}

// Runs without the model lock, which no thread holds while it waits for the node: an item's status
// word is atomic, and an edited item's other state is the send's alone until that word says it is sent.
long SendItems(CQelVg::CfgList& items, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
               int modifiedOnly, int skipControl, unsigned fe, unsigned p1, unsigned p2) {
    for (CCfgObject* item : items) {
        if (skipControl && item->IsFenkControl()) continue;
        if (modifiedOnly && !item->IsModified()) continue;
        const long r = item->WriteIntoNode(link, reinterpret_cast<char*>(buffer), 4096, fe, p1, p2);
        if (r < 0) {
            // The item stays marked: it goes with the next send. It is listed even when the link
            // ends the walk here, as its write may have reached the node.
            if (CQelProgressActor* actor = progress.GetActor())
                actor->AddToFailureListAsSendError(item, r, fe, p1, p2);
            if (const long stop = progress.LinkFault(link)) return stop;
            if (progress.CheckOption(1)) return r;
        }
        progress.ItemDone();
        if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
    }
    return 0;
}

int CountItems(CQelFe& unit, bool send, int modifiedOnly, int skipControl) {
    auto count = [&](CQelVg::CfgList& items) {
        int n = 0;
        for (CCfgObject* item : items) {
            if (skipControl && item->IsFenkControl()) continue;
            if (send ? (modifiedOnly && !item->IsModified())
                     : ((item->GetStatusBits() & CFG_STATUS_READ) != 0 || item->IsModified()))
                continue;
            ++n;
        }
        return n;
    };
    int n = count(unit.GetCfgListPtr());
    for (CQelSb* s : unit.GetSbList()) {
        n += count(s->GetCfgListPtr());
        for (CQelFault* f : s->GetFaultListPtr()) n += count(f->GetCfgListPtr());
    }
    for (CQelFe* c : unit.GetChildren()) n += CountItems(*c, send, modifiedOnly, skipControl);
    return n;
}

namespace {

// A table has no plain read command (IsReadAlready() holds for it whatever happened): its rows
// say whether a read got the whole list. Its rows are saved as one list, so a list not held is no
// list even where the window marked it for the send (the pages take no row edit on such a list).
bool NotReadFromNode(const CCfgObject& item) {
    if (const auto* rows = dynamic_cast<const cfgtables::RowsReadState*>(&item)) return !rows->RowsHeld();
    return !item.IsReadAlready() && !item.IsModified();
}

}  // namespace

long WriteItemChunk(CQelFile& file, const char* tag, const std::string& key, const unsigned* numbers,
                    int count, CCfgObject* item) {
    std::string value;
    // A value the model does not know (not read from the node, or without one in the file it came
    // from) is written as none at all, not even its NUL: loading the file keeps it unknown, and a
    // send leaves the node's value. An empty text stays a value of its own.
    // Secrets stay out of node files, saved empty as they always were; an empty value on load leaves
    // the node's value. A text keeps its line breaks, which its display form turns into blanks.
    const bool secret = QelIsSecretItem(item);
    const bool unknown = !secret && (item->IsValueUnknown() || (file.UnreadWithoutValue() &&
                                                                NotReadFromNode(*item)));
    if (auto* text = dynamic_cast<CCfgString*>(item); text && !unknown && !secret)
        value = text->FileText();
    else if (!unknown && !secret)
        item->GetValueAsString(value);
    if (!unknown && !secret && !QelWriteTextVouch(file, *item, value)) return -1;
    const std::uint32_t k = static_cast<std::uint32_t>(key.size() + 1);
    const std::uint32_t v = unknown ? 0u : static_cast<std::uint32_t>(value.size() + 1);
    // CIFA counts one number fewer than it holds; readers go field by field.
    const std::uint32_t fixed = count == 0 ? 20 : 24;
    bool ok =
        file.WriteU32(k + v + fixed) && file.Write(tag, 4) && file.WriteU32(k) && file.Write(key.c_str(), k);
    for (int i = 0; ok && i < count; ++i) ok = file.WriteU32(numbers[i]);
    ok = ok && file.WriteU32(item->GetGUID()) && file.WriteU32(v) && (v == 0 || file.Write(value.c_str(), v));
    return ok ? 0 : -1;
}

}  // namespace qelwalk

CQelSb::CQelSb(CQelVg* parent, unsigned definitionId, bool identificationCapability)
    : m_definitionId(definitionId), m_parent(parent), m_identification(identificationCapability) {
    ParseSbString(definitionId);
}

CQelSb::~CQelSb() {
    DeleteFaults();
    DeleteCfgItems(nullptr);
}

void CQelSb::ParseSbString(unsigned definitionId) {
    std::string def;
    if (!definitionId || !CfgLoadString(definitionId, def)) return;
    m_sbNumber = static_cast<unsigned>(GetDefStringFieldLong(def, 0));
    m_typeName = GetDefStringField(def, 1);
    m_name = GetDefStringField(def, 2);
    if (m_name.empty()) m_name = m_typeName;
    m_flag = GetDefStringFieldInt(def, 3);
}

int CQelSb::IsA() {
    const unsigned id = m_definitionId;
    if (id >= 15007 && id <= 15054) return 10;
    switch (id) {
        case 15055:
            return 11;
        case 15057:
            return 12;
        case 15071:
        case 15072:
        case 15073:
            return 13;
        case 15065:
            return 14;
        case 15066:
            return 15;
        case 15067:
            return 16;
        case 15068:
            return 17;
        case 15070:
            return 18;
        case 15074:
            return 19;
        default:
            return 0;
    }
}

CQelFe* CQelSb::ParentFe() const {
    return dynamic_cast<CQelFe*>(m_parent);
}

unsigned CQelSb::GetSlotNumber() const {
    CQelFe* fe = ParentFe();
    return fe ? fe->GetSlotNumber() : 0;
}

long CQelSb::GetSbType(std::string& out) {
    if (m_items.empty()) return QEL_E_FAIL;
    m_items[0]->GetValueAsString(out);
    return 0;
}

long CQelSb::GetSbName(std::string& out) {
    if (m_items.size() < 2) return QEL_E_FAIL;
    m_items[1]->GetValueAsString(out);
    return 0;
}

bool CQelSb::SetSbName(const std::string& name) {
    if (m_items.size() < 2) return false;
    m_items[1]->SetValueFromString(name);
    return true;
}

long CQelSb::GetVgName(std::string& name) {
    name.clear();
    if (m_parent) m_parent->GetVgName(name);
    name += ',';
    name += m_typeName;
    return 0;
}

long CQelSb::GetReleaseInfo(CQelReleaseInfo*& info) {
    if (!m_parent) return QEL_E_SB_NO_RELEASE_INFO;
    return m_parent->GetReleaseInfo(info);
}

long CQelSb::CreateCfgItems() {
    // A family without identification creates its own items before it calls the base.
    if (m_identification || !m_items.empty()) return 0;
    return QEL_E_INVALIDARG;
}

bool CQelSb::ActOnCfgItems(int action) {
    if (CQelVg::ActOnCfgItems(action)) return true;
    for (CQelFault* f : m_faults)
        if (f->ActOnCfgItems(action)) return true;
    return false;
}

void CQelSb::DeleteFaults() {
    FaultList doomed;
    doomed.swap(m_faults);
    for (CQelFault* f : doomed) delete f;
}

void CQelSb::AddFault(CQelFault* fault) {
    if (fault) m_faults.push_back(fault);
}

CQelFault* CQelSb::FindFault(unsigned code) const {
    for (CQelFault* f : m_faults)
        if (f->GetFaultCode() == code) return f;
    return nullptr;
}

CQelFault* CQelSb::FindFaultFrom(std::size_t& pos, unsigned code) const {
    for (std::size_t i = pos; i < m_faults.size(); ++i) {
        if (m_faults[i]->GetFaultCode() == code) {
            pos = i;
            return m_faults[i];
        }
    }
    return nullptr;
}

CQelFault* CQelSb::FindFault(std::size_t& pos, unsigned code) const {
    if (CQelFault* f = FindFaultFrom(pos, code)) return f;
    std::size_t head = 0;
    CQelFault* f = FindFaultFrom(head, code);
    if (f) pos = head;
    return f;
}

long CQelSb::SaveCfgItemsIntoFile(CQelFile& file) {
    if (m_items.empty()) return 0;
    CQelFe* fe = ParentFe();
    if (!fe) return QEL_E_SB_NO_PARENT;
    const std::string key = fe->GetPosKey();
    const unsigned numbers[1] = {m_sbNumber};
    for (CCfgObject* item : m_items)
        if (qelwalk::WriteItemChunk(file, "CISB", key, numbers, 1, item) < 0) return QEL_E_SB_ITEMS;
    return 0;
}

long CQelSb::SaveIntoFile(CQelFile& file) {
    long r = SaveCfgItemsIntoFile(file);
    if (r < 0) return QEL_E_SB_ITEMS;
    for (CQelFault* f : m_faults) {
        r = f->SaveIntoFile(file);
        if (r < 0) break;
    }
    return r;
}

long CQelSb::ReadFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int skipControl) {
    CQelFe* fe = ParentFe();
    const unsigned unit = fe ? fe->GetFeNumber() : 0;
    long r = qelwalk::ReadItems(m_items, link, buffer, progress, skipControl, unit, m_sbNumber, CFG_NO_PARAM);
    if (r == QEL_E_STOPPED || QelIsLinkStop(r)) return r;
    if (r < 0) return QEL_E_SB_ITEMS;
    for (CQelFault* f : m_faults) {
        r = f->ReadFromNode(link, buffer, progress, skipControl);
        if (r < 0) break;
    }
    return r;
}

long CQelSb::SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                        int skipControl) {
    CQelFe* fe = ParentFe();
    const unsigned unit = fe ? fe->GetFeNumber() : 0;
    long r = qelwalk::SendItems(m_items, link, buffer, progress, modifiedOnly, skipControl, unit, m_sbNumber,
                                CFG_NO_PARAM);
    if (r < 0) return r;
    for (CQelFault* f : m_faults) {
        r = f->SendToNode(link, buffer, progress, modifiedOnly, skipControl);
        if (r < 0) break;
    }
    return r;
}

CQelFault::CQelFault(CQelSb* parent, unsigned definitionId) : m_parent(parent) {
    ParseFaultString(definitionId);
}

void CQelFault::ParseFaultString(unsigned definitionId) {
    std::string def;
    if (!definitionId || !CfgLoadString(definitionId, def)) return;
    m_code = static_cast<unsigned>(GetDefStringFieldLong(def, 0));
    m_info1 = GetDefStringField(def, 1);
    m_info2 = GetDefStringField(def, 2);
    m_severity = GetDefStringField(def, 3);
    m_value = GetDefStringFieldInt(def, 4);
}

long CQelFault::GetVgName(std::string& name) {
    name.clear();
    if (m_parent) m_parent->GetVgName(name);
    name += ",FC" + std::to_string(m_code);
    return 0;
}

long CQelFault::GetReleaseInfo(CQelReleaseInfo*& info) {
    if (!m_parent) return QEL_E_FAULT_NO_RELEASE_INFO;
    return m_parent->GetReleaseInfo(info);
}

long CQelFault::SaveIntoFile(CQelFile& file) {
    if (m_items.empty()) return 0;
    CQelFe* fe = m_parent ? dynamic_cast<CQelFe*>(m_parent->GetParent()) : nullptr;
    if (!fe) return QEL_E_FAULT_NO_PARENT;
    const std::string key = fe->GetPosKey();
    const unsigned numbers[2] = {m_parent->GetSbNumber(), m_code};
    for (CCfgObject* item : m_items)
        if (qelwalk::WriteItemChunk(file, "CIFA", key, numbers, 2, item) < 0) return QEL_E_FAULT_ITEMS_WRITE;
    return 0;
}

long CQelFault::ReadFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int skipControl) {
    CQelFe* fe = m_parent ? dynamic_cast<CQelFe*>(m_parent->GetParent()) : nullptr;
    const unsigned unit = fe ? fe->GetFeNumber() : 0;
    const unsigned sb = m_parent ? m_parent->GetSbNumber() : CFG_NO_PARAM;
    return qelwalk::ReadItems(m_items, link, buffer, progress, skipControl, unit, sb, m_code);
}

long CQelFault::SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                           int skipControl) {
    CQelFe* fe = m_parent ? dynamic_cast<CQelFe*>(m_parent->GetParent()) : nullptr;
    const unsigned unit = fe ? fe->GetFeNumber() : 0;
    const unsigned sb = m_parent ? m_parent->GetSbNumber() : CFG_NO_PARAM;
    return qelwalk::SendItems(m_items, link, buffer, progress, modifiedOnly, skipControl, unit, sb, m_code);
}
