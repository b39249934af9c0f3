// CCfgObject: one node parameter made from its definition string, read from and written to
// the node by one text command each.
#pragma once
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "CfgItems/CfgParent.h"
#include "CfgItems/CfgTemplate.h"
#include "CfgItems/QelResults.h"
#include "ovra/OvraCore.h"

class CQelVg;

// A command parameter p1 or p2 that is absent.
constexpr unsigned int CFG_NO_PARAM = static_cast<unsigned int>(-1);

// Property bits (definition field 4, plus bits set by code).
enum : std::uint32_t {
    CFG_PROP_NEED_CONFIRMATION = 0x10,
    CFG_PROP_CUT_LMP = 0x80,
    CFG_PROP_CUT_FENKP = 0x100,
    CFG_PROP_NOT_RPV = 0x400,
    CFG_PROP_FENK_CONTROL = 0x800,
    CFG_PROP_SET_LMP_BAUD = 0x1000,
    CFG_PROP_SET_FENKP_BAUD = 0x2000,
    CFG_PROP_LOOPBACK = 0x4000,
    CFG_PROP_RETURNS_ALWAYS_ERROR = 0x8000,
    CFG_PROP_SET_LMP_ADDRESS = 0x10000,
    CFG_PROP_SET_FENKP_ADDRESS = 0x20000,
    CFG_PROP_FAR_END_COMMAND = 0x40000,
    CFG_PROP_ETHERNET_ADDRESS = 0x80000,
    CFG_PROP_RECONNECT = 0x100000,
};

// How an item's latest read ended: with a value, refused by the node, or with no answer.
// How an item's latest read ended. Unanswered: no answer, or none that gave a value; NotAsked: the read
// stopped (a silent node, the user's Cancel) before it reached the item.
enum class CfgReadEnd : std::uint8_t { Answered, Refused, Unanswered, NotAsked };

// Status bits.
enum : std::uint32_t {
    CFG_STATUS_READ = 1,
    CFG_STATUS_MODIFIED = 2,
};

// Definition-field helpers: the first character of a definition is its field separator,
// fields count from 0 after it, a field beyond the end is empty.
std::string GetDefStringField(const std::string& def, unsigned int field);
// Binary digits, most significant first, at most 32 ("1" adds 1, anything else 0).
std::uint32_t GetDefStringFieldBits(const std::string& def, unsigned int field);
// Decimal as atoi / atol read it; empty or non-numeric gives 0.
int GetDefStringFieldInt(const std::string& def, unsigned int field);
long GetDefStringFieldLong(const std::string& def, unsigned int field);
unsigned long GetDefStringFieldULong(const std::string& def, unsigned int field);
// Real number times scale, rounded to single precision and truncated toward zero.
long GetDefStringFieldScaled(const std::string& def, unsigned int field, long scale);

// Put before a value the user changed and the node has not got (never sent, or refused): the model
// keeps no other value of the node's, so a report or a printout does not show it as the node's.
inline constexpr char kCfgChangedNotSent[] = "Changed, not sent: ";

class CCfgObject {
public:
    CCfgObject(unsigned int definitionId, CCfgParent* parent);
    virtual ~CCfgObject();
    CCfgObject(const CCfgObject&) = delete;
    CCfgObject& operator=(const CCfgObject&) = delete;

    // Run-time kind: the class name ("CCfgInt", ...); callers test kinds with dynamic_cast.
    virtual const char* GetClassName() const { return "CCfgObject"; }

    virtual std::string& GetValueAsString(std::string& out) = 0;
    // Nonzero on success.
    virtual int SetValueFromString(const std::string& text) = 0;
    virtual std::string& PrintValue(std::string& out);
    // What lists and prints show: PrintValue, or "Not read" while the item holds no value from the
    // node and no edit (its default is no value of the node's).
    std::string& ShownValue(std::string& out);
    virtual void Save();
    virtual void Restore();
    virtual bool IsExceptionHandlingEnabled();
    virtual long ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                                  unsigned int p2);
    virtual long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                   unsigned int p1, unsigned int p2);
    virtual long GetExpandedFenkReadCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                        unsigned int p2);
    virtual long GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                         unsigned int p2) = 0;
    virtual void GetFenkReadCmd(std::string& out);

    // The read in three steps, so a walk over the model can let the model lock go while the node
    // answers: PrepareRead places the command in buffer (1; 0 when the item reads nothing) and
    // sets unit to the one it goes to, AskNodeToRead sends it and touches no item, and
    // TakeReadAnswer stores the answer (the link's result, the answer in buffer, the link's error
    // record). ReadOnceFromNode runs the three. An item whose read is more than its one command
    // overrides ReadOnceFromNode and says no here.
    virtual bool HasSplitRead() const { return true; }
    virtual long PrepareRead(char* buffer, int size, unsigned int& unit, unsigned int p1, unsigned int p2,
                             int& length);
    static long AskNodeToRead(COvraCore* link, char* buffer, int size, unsigned int unit, int length,
                              COvraFenkCSError& error, int& answerLength);
    virtual long TakeReadAnswer(long result, const char* buffer, int answerLength, const COvraFenkCSError& error);

    // A read stores its answer only when neither an edit nor a send's confirmation came since it
    // started (the node may have answered before that send reached it): BeginRead takes both counts
    // at its start, StoreReadAnswer stores (under the item's lock) only when they are still the
    // same; else the item keeps the user's value and its mark, and the answer's result code is all
    // the caller gets.
    struct ReadToken {
        std::uint64_t edits = 0;
        std::uint64_t sends = 0;
    };
    ReadToken BeginRead() const { return ReadToken{m_editGeneration.load(), m_sendsConfirmed.load()}; }
    bool EditedSince(const ReadToken& token) const { return token.edits != m_editGeneration.load(); }
    long StoreReadAnswer(ReadToken token, long result, const char* buffer, int answerLength,
                         const COvraFenkCSError& error);

    // Reads and writes with the item's own rules (ReturnsAlwaysError, SetsReconnect).
    long ReadFromNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                      unsigned int p1 = CFG_NO_PARAM, unsigned int p2 = CFG_NO_PARAM);
    long WriteIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                       unsigned int p1 = CFG_NO_PARAM, unsigned int p2 = CFG_NO_PARAM);

    // Replaces a link result by its item result code; 1 when that code is a failure.
    static int CFG_FENKCOMMAND_FAILED(long& result);

    void GetNameString(std::string& out) const { out = m_strName; }
    void SetNameString(const std::string& name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }
    void GetGUID(unsigned int& guid) const { guid = m_nGUID; }
    unsigned int GetGUID() const { return m_nGUID; }
    unsigned int GetDefinitionId() const { return m_nDefinitionId; }
    void GetFenkWriteCmd(std::string& out) const { out = m_strWriteCmd; }
    const std::string& GetWriteTemplate() const { return m_strWriteCmd; }
    const std::string& GetReadTemplate() const { return m_strReadCmd; }
    void EraseFenkReadCmd() { m_strReadCmd.clear(); }
    void EraseFenkWriteCmd() { m_strWriteCmd.clear(); }
    void GetErrorText(std::string& out) const { out = m_error.GetErrorText(); }
    void GetErrorMajorCode(long& code) const { code = m_error.GetMajorCode(); }
    void GetErrorMinorCode(long& code) const { code = m_error.GetMinorCode(); }
    const COvraFenkCSError& GetError() const { return m_error; }
    COvraFenkCSError& GetError() { return m_error; }
    CQelVg* GetParentVg() const { return m_pParent ? m_pParent->GetCfgVg() : nullptr; }
    CCfgParent* GetParent() const { return m_pParent; }
    int GetHopId() const { return m_nHopId; }

    std::uint32_t GetPropertyBits() const { return m_dwProperty; }
    void SetPropertyBits(std::uint32_t bits) { m_dwProperty = bits; }
    int NeedConfirmation() const { return bit(CFG_PROP_NEED_CONFIRMATION); }
    int CutsLMP() const { return bit(CFG_PROP_CUT_LMP); }
    int CutsFenkP() const { return bit(CFG_PROP_CUT_FENKP); }
    int IsRpvItem() const { return bit(CFG_PROP_NOT_RPV) ? 0 : 1; }
    int IsFenkControl() const { return bit(CFG_PROP_FENK_CONTROL); }
    int SetsLMPBaud() const { return bit(CFG_PROP_SET_LMP_BAUD); }
    int SetsFenkPBaud() const { return bit(CFG_PROP_SET_FENKP_BAUD); }
    int IsFenkLoopback() const { return bit(CFG_PROP_LOOPBACK); }
    int ReturnsAlwaysError() const { return bit(CFG_PROP_RETURNS_ALWAYS_ERROR); }
    int SetsLMPAddress() const { return bit(CFG_PROP_SET_LMP_ADDRESS); }
    int SetsFenkPAddress() const { return bit(CFG_PROP_SET_FENKP_ADDRESS); }
    int IsFarEndCommand() const { return bit(CFG_PROP_FAR_END_COMMAND); }
    int SetsEthernetAddress() const { return bit(CFG_PROP_ETHERNET_ADDRESS); }
    int SetsReconnect() const { return bit(CFG_PROP_RECONNECT); }

    void SetPropertyBit_CutLMP() { m_dwProperty |= CFG_PROP_CUT_LMP; }
    void SetPropertyBit_CutFenkP() { m_dwProperty |= CFG_PROP_CUT_FENKP; }
    void SetPropertyBit_SetLMPBaudRate() { m_dwProperty |= CFG_PROP_SET_LMP_BAUD; }
    void SetPropertyBit_SetFenkPBaudRate() { m_dwProperty |= CFG_PROP_SET_FENKP_BAUD; }
    void SetPropertyBit_LoopBack() { m_dwProperty |= CFG_PROP_LOOPBACK; }
    void SetPropertyBit_ReturnsAlwaysError() { m_dwProperty |= CFG_PROP_RETURNS_ALWAYS_ERROR; }
    void SetPropertyBit_SetLMPAddress() { m_dwProperty |= CFG_PROP_SET_LMP_ADDRESS; }
    void SetPropertyBit_SetFenkPAddress() { m_dwProperty |= CFG_PROP_SET_FENKP_ADDRESS; }
    void SetPropertyBit_FarEndCommand() { m_dwProperty |= CFG_PROP_FAR_END_COMMAND; }
    void SetPropertyBit_EthernetAddress() { m_dwProperty |= CFG_PROP_ETHERNET_ADDRESS; }
    void SetPropertyBit_Reconnect() { m_dwProperty |= CFG_PROP_RECONNECT; }
    void ClearPropertyBit_LMPBaudRate_CutLMP() {
        m_dwProperty &= ~(CFG_PROP_SET_LMP_BAUD | CFG_PROP_CUT_LMP);
    }
    void ClearPropertyBit_FenkPBaudRate_CutFenkP() {
        m_dwProperty &= ~(CFG_PROP_SET_FENKP_BAUD | CFG_PROP_CUT_FENKP);
    }
    void ClearPropertyBit_FarEndCommand() { m_dwProperty &= ~CFG_PROP_FAR_END_COMMAND; }
    void ClearPropertyBit_ReturnsAlwaysError() { m_dwProperty &= ~CFG_PROP_RETURNS_ALWAYS_ERROR; }
    void MakeItBeFarEndCommand(int hopId) {
        SetPropertyBit_FarEndCommand();
        m_nHopId = hopId;
    }
    void MakeItBeNearEndCommand() {
        ClearPropertyBit_FarEndCommand();
        m_nHopId = -1;
    }

    std::uint32_t GetStatusBits() const { return m_dwStatus; }
    void SetStatusBits(std::uint32_t status) { m_dwStatus = status; }
    // Read anew at the next read: the read mark goes; an edit the node has not got keeps its mark,
    // its value and its place in the next send (a read passes it by).
    void ForgetRead() {
        if (IsModified())
            ResetRead();
        else
            ResetStatusBits();
    }
    // Takes back the mark of an edit the window made and the node never saw (declined, superseded,
    // a value the send must leave out): never for an edit that went out, whose answer alone says
    // whether the node has it.
    void ForgetEdit() { ResetModified(); }
    void SetAsRead() { m_dwStatus |= CFG_STATUS_READ; }
    // An edit: marked for the send (a new edit generation: a read or send under way keeps its hands
    // off it).
    void SetAsModified();
    // The same, and a value of the item's own from now on (a node file may have left it unknown).
    void SetEdited();
    std::uint32_t ResetRead() { return m_dwStatus &= ~CFG_STATUS_READ; }
    bool IsModified() const { return (m_dwStatus & CFG_STATUS_MODIFIED) != 0; }
    bool IsSaved() const { return m_bSaved; }
    bool IsReadAlready() const { return (m_dwStatus & CFG_STATUS_READ) != 0 || m_strReadCmd.empty(); }

    // The value is a password, community string or key: it never goes into a failure text,
    // a log or a node file in clear.
    bool IsSecretValue() const;
    // A secret a node file could not carry: the value is not known, so it is never written
    // (the node keeps its own). A read or a new value makes it known again.
    bool IsValueUnknown() const { return m_bValueUnknown; }
    void SetValueUnknown(bool unknown) { m_bValueUnknown = unknown; }
    // Neither the node gave a value nor the user typed one: shown as not read, never used as a value.
    bool HoldsNoNodeValue() const { return m_bValueUnknown && !IsModified(); }
    // A value set from text is a value: a send writes it. Returns what the setter returned.
    int Known(int set) {
        if (set) m_bValueUnknown = false;
        return set;
    }
    // The process clock (base::nowMs) when the node last answered a read of the item with its value;
    // none before.
    std::optional<std::int64_t> LastReadMs() const;
    // How the item's latest read ended (Answered before any; a confirmed send also counts).
    CfgReadEnd LatestReadEnd() const { return m_latestRead.load(); }
    // The value is the node's from an earlier read, but the latest read was refused or got no answer:
    // shown with that read's time or as not read, never as a fresh value. An edit is the user's instead.
    bool HoldsStaleNodeValue() const;
    // The value was copied from reader's answer: the time and end of that read are the item's too.
    void TakeReadOf(const CCfgObject& reader) {
        m_lastReadMs = reader.m_lastReadMs.load();
        m_latestRead = reader.m_latestRead.load();
    }
    // Runs look with the item's value held still: a thread that is not the editor's (a failure list
    // taking the value it names) sees no value half stored by an edit.
    template <class Look>
    auto UnderValueLock(Look look) const -> decltype(look()) {
        const auto hold = LockValue();
        return look();
    }
    // A read the window asked for that never reached the node (its walk stopped at a silent node).
    void NoteReadUnanswered() { m_latestRead = CfgReadEnd::NotAsked; }
    // A read that got no value of the item: a value an earlier read (or a confirmed send) gave stays,
    // shown with that read's time, as a failed read erases no older good one; with none, the item
    // holds no value. readBefore: the caller knows the item held the node's value when it asked;
    // anyEarlier false: only that counts (a window that acts on the node's value of now).
    void TakeNoValueFromRead(bool readBefore = false, bool anyEarlier = true);
    // What a write leaves as the node has it for want of a secret, one line each; reachedOnly: only
    // what a send came to since ForgetKeptSecrets.
    virtual void ListKeptSecrets(std::vector<std::string>& out, bool reachedOnly) const;
    void ListKeptSecrets(std::vector<std::string>& out) const { ListKeptSecrets(out, false); }
    virtual void ForgetKeptSecrets() { m_bSecretReached = false; }

private:
    // Marks cleared whatever they hold: only the item layer (CfgItemMarks) and the sheet's actor
    // (its sends and ClearFlags) do it, so that no window drops an unsent edit on its own.
    friend struct CfgItemMarks;
    friend class CPrgsCfgActor;
    void ResetStatusBits() { m_dwStatus = 0; }
    std::uint32_t ResetModified() { return m_dwStatus &= ~CFG_STATUS_MODIFIED; }

protected:
    // Runs once per class level from each constructor, so the most derived parser wins.
    void ParseCfgObjectString(unsigned int definitionId);
    virtual void ParsePrivatePart(const std::string& definition, unsigned int firstField) = 0;
    // Link options for a write (options, baud rate, address).
    void GENSendOptions(int& options, int& baudRate, int& address);
    // Far-end constructors end with this.
    void SetFarEnd(int hopId) { MakeItBeFarEndCommand(hopId); }

    // Expands tmpl into buffer (with far-end wrapping, unit becoming 126) and the arguments
    // p1, p2 (when given) and value (when given). Fails with QEL_E_FAIL when the buffer can't
    // hold the command; with strictWrap a wrapping failure is returned, else the command goes
    // out unwrapped as it always has.
    long ExpandCommand(const std::string& tmpl, char* buffer, int size, unsigned int& unit, unsigned int p1,
                       unsigned int p2, const CfgArg* value, bool strictWrap, int& length);
    // Wraps a finished command for a far-end item and copies it into buffer.
    long PlaceCommand(const std::string& command, char* buffer, int size, unsigned int& unit, int& length);
    // Sends the command placed in buffer; the answer lands in buffer.
    long SendCommand(COvraCore* link, char* buffer, int size, unsigned int unit, int length, int options,
                     int baudRate, int address, COvraFenkCSError* error, const std::string& text,
                     int& answerLength);
    // A read command that cannot be wrapped for the far end fails rather than going out unwrapped.
    virtual bool StrictReadWrap() const { return false; }

    // The write skeleton: expands the write template with value as its last argument (none
    // when null), sends it with the write's link options and maps the result; success sets
    // the status to read. addressText: the text passed with options 4 (Ethernet address).
    long SendWrite(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                   unsigned int p2, const CfgArg* value, bool passError,
                   const std::string& addressText = std::string());
    // Sends a command already placed in buffer, as the write skeleton does.
    long SendPlacedWrite(COvraCore* link, char* buffer, int size, unsigned int unit, int length,
                         bool passError, const std::string& addressText = std::string());

    int bit(std::uint32_t b) const { return (m_dwProperty & b) ? 1 : 0; }

    // The item's own lock, held for a store into its value and marks and never across node I/O: a
    // setter holds it from its edit mark to its value, so a read's answer or a send's confirmation
    // lands wholly before or wholly after an edit. Recursive: a store of an answer calls setters.
    std::unique_lock<std::recursive_mutex> LockValue() const {
        return std::unique_lock<std::recursive_mutex>(m_valueLock);
    }

    // A write's copy of the value it sends, taken under the item's lock together with the edit
    // generation it belongs to: an edit typed meanwhile is neither half sent nor taken for sent.
    template <class Copy>
    auto ValueToSend(Copy copy) const -> decltype(copy()) {
        const auto hold = LockValue();
        NoteSendingGeneration();
        return copy();
    }
    // A one-piece read (HasSplitRead false) takes BeginRead before it asks the node and stores what
    // it read through this: store runs under the item's lock, and only when no edit came since token
    // (false then: the item keeps the user's value and mark).
    template <class Store>
    bool StoreIfUnedited(ReadToken token, Store&& store) {
        const auto hold = LockValue();
        if (!AnswerMayLand(token)) return false;
        const AnswerScope scope(this);
        store();
        return true;
    }
    // A table read whose node rows lie apart from the user's changes: the read mark, keeping the
    // mark of an edit made since token.
    void MarkReadSince(ReadToken token);

    unsigned int m_nGUID = 0;
    std::string m_strName;
    std::string m_strWriteCmd;
    std::string m_strReadCmd;
    COvraFenkCSError m_error;
    std::uint32_t m_dwProperty = 0;
    // Atomic: the send walks run without the model lock beside scanners that hold it. An edited item
    // belongs to the send until this word says it is sent (scanners and reads pass edited items by),
    // so the store of the word also hands over the error text and value the send wrote.
    std::atomic<std::uint32_t> m_dwStatus{0};
    bool m_bSaved = false;
    std::uint32_t m_dwSavedStatus = 0;
    CCfgParent* m_pParent = nullptr;
    int m_nHopId = -1;
    unsigned int m_nDefinitionId = 0;
    bool m_bValueUnknown = false;
    // A send came to this secret and left it as the node has it.
    bool m_bSecretReached = false;
    bool m_bSavedValueUnknown = false;

    // The end of a read: an answer with the value (result 0 or more, stores the read time) or a
    // failure, told apart from the mapped result code (CFG_FENKCOMMAND_FAILED).
    void NoteReadEnd(long mappedResult);

private:
    bool AnswerMayLand(const ReadToken& token) const {
        return !EditedSince(token) && token.sends == m_sendsConfirmed.load();
    }
    // While a node's answer is stored, the setters it calls are no edit of the user's.
    struct AnswerScope {
        explicit AnswerScope(const CCfgObject* item);
        ~AnswerScope();
        AnswerScope(const AnswerScope&) = delete;
        AnswerScope& operator=(const AnswerScope&) = delete;
        const CCfgObject* previous;
    };
    void BumpEditGeneration();
    void NoteSendingGeneration() const;
    // A send's answer clears the mark only when the value it sent is still the item's: the
    // generation WriteIntoNode saw at its start. Either way a read out before it stores nothing.
    void MarkSent();
    friend class CfgItemEdit;

    mutable std::recursive_mutex m_valueLock;
    std::atomic<std::uint64_t> m_editGeneration{0};
    std::atomic<std::uint64_t> m_sendsConfirmed{0};
    static constexpr std::int64_t kNeverRead = INT64_MIN;
    std::atomic<std::int64_t> m_lastReadMs{kNeverRead};
    std::atomic<CfgReadEnd> m_latestRead{CfgReadEnd::Answered};
};

// A window's store of a user's value into item in more than one step (a value and then SetEdited)
// holds the item's lock, so no read's answer or send's confirmation lands in the middle of it. Memory
// only: never held across node I/O, so the UI thread waits for no node.
class CfgItemEdit {
public:
    explicit CfgItemEdit(CCfgObject* item) : m_lock(item ? &item->m_valueLock : nullptr) {
        if (m_lock) m_lock->lock();
    }
    ~CfgItemEdit() {
        if (m_lock) m_lock->unlock();
    }
    CfgItemEdit(const CfgItemEdit&) = delete;
    CfgItemEdit& operator=(const CfgItemEdit&) = delete;

private:
    std::recursive_mutex* m_lock;
};

// The model's own clearing of an item's marks: a new equipment structure, a send's answer, a value
// the model puts in from the node. The program's windows clear marks only through ForgetRead,
// ForgetEdit and the sheet actor's ClearFlags (tools/check-layers.sh keeps this header out of them).
struct CfgItemMarks {
    static void ClearAll(CCfgObject& item) { item.ResetStatusBits(); }
    static std::uint32_t ClearEdit(CCfgObject& item) { return item.ResetModified(); }
};

// What get reads from item, or nothing while item holds no value of the node's (never read nor set by
// the user) or there is no item: a step that copies or derives a value must decide what to do without
// it, and never takes the program's starting value for the node's. E.g. CfgNodeValue(list,
// &CCfgList::GetFenkAttr).
template <class Item, class Get>
auto CfgNodeValue(Item* item, Get&& get) -> std::optional<std::decay_t<std::invoke_result_t<Get&, Item&>>> {
    if (!item || item->HoldsNoNodeValue()) return std::nullopt;
    return std::invoke(get, *item);
}

// A value sent inside a node command: no NUL, and CR and LF only as CR LF line breaks
// (which travel as the node's two line feeds). Anything else could end the command early.
bool CfgIsSendableText(const std::string& text);
