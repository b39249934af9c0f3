// Result codes of the node-model library: 32-bit signed, negative is failure.
#pragma once
#include <cstdint>

// Values have the form 0x82CCxxxx; CC names the raising class: 01 sub-block, 02 model root,
// 04 unit, 0A equipment-structure record, 0B release information, 0C fault,
// 0F model enumerator, 10 network element, 32 control binder, 33 configuration item.
// They never change: the program compares them.
#define QEL_RESULT(v) (static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))))

// Generic values
constexpr long QEL_E_FAIL = QEL_RESULT(0x8000FFDEu);
constexpr long QEL_E_INVALIDARG = QEL_RESULT(0x8000FFFDu);
constexpr long QEL_E_OUTOFMEMORY = QEL_RESULT(0x8000FFFEu);
constexpr long QEL_E_UNEXPECTED = QEL_RESULT(0x8000FFFFu);
constexpr long QEL_E_CHANNEL_TEST_FAILED = QEL_RESULT(0x83011803u);

// Sub-block
constexpr long QEL_E_SB_ITEMS = QEL_RESULT(0x82010402u);
constexpr long QEL_E_SB_NO_PARENT = QEL_RESULT(0x82010403u);
constexpr long QEL_E_SB_NO_RELEASE_INFO = QEL_RESULT(0x82010404u);
// Model root
constexpr long QEL_E_FE_MISSING = QEL_RESULT(0x82020401u);
constexpr long QEL_E_UNKNOWN_NODE_TYPE = QEL_RESULT(0x82022C01u);
// Unit
constexpr long QEL_E_UNKNOWN_UNIT_TYPE = QEL_RESULT(0x82040401u);
constexpr long QEL_E_NO_RELEASE_INFO = QEL_RESULT(0x82040803u);
constexpr long QEL_E_CHILD_COUNT_NO_UNIT = QEL_RESULT(0x82040C01u);
constexpr long QEL_E_CHILD_NO_UNIT = QEL_RESULT(0x82041001u);
constexpr long QEL_E_CHILD_INDEX = QEL_RESULT(0x82041002u);
constexpr long QEL_E_CHILD_MISSING = QEL_RESULT(0x82041003u);
constexpr long QEL_E_UNIT_NOT_IN_TREE = QEL_RESULT(0x82041401u);
constexpr long QEL_E_UNIT_ITEMS_WRITE = QEL_RESULT(0x82041801u);
constexpr long QEL_E_UNIT_COMMAND = QEL_RESULT(0x82041C01u);
constexpr long QEL_E_UNIT_CHECK_FAILED = QEL_RESULT(0x82042401u);
constexpr long QEL_E_STOPPED = QEL_RESULT(0x82042402u);
// Equipment-structure record
constexpr long QEL_E_POS_GAP = QEL_RESULT(0x820A0401u);
constexpr long QEL_E_POS_TOO_LONG = QEL_RESULT(0x820A0402u);
constexpr long QEL_E_POS_TOO_DEEP = QEL_RESULT(0x820A0403u);
constexpr long QEL_E_EQS_RECORD_WRITE = QEL_RESULT(0x820A0404u);
constexpr long QEL_E_EQS_RECORD_READ = QEL_RESULT(0x820A0405u);
// Release information
constexpr long QEL_E_RELI_WRITE = QEL_RESULT(0x820B0402u);
constexpr long QEL_E_RELI_READ = QEL_RESULT(0x820B0403u);
constexpr long QEL_E_RELI_TAG = QEL_RESULT(0x820B0404u);
// Fault
constexpr long QEL_E_FAULT_ITEMS_WRITE = QEL_RESULT(0x820C0402u);
constexpr long QEL_E_FAULT_NO_PARENT = QEL_RESULT(0x820C0403u);
constexpr long QEL_E_FAULT_NO_RELEASE_INFO = QEL_RESULT(0x820C0404u);
// Model enumerator
constexpr long QEL_E_QUERY_NO_NE = QEL_RESULT(0x820F0402u);
constexpr long QEL_E_QUERY_NO_OBJECT = QEL_RESULT(0x820F0403u);
constexpr long QEL_E_QUERY_NO_ITEM = QEL_RESULT(0x820F0404u);
// Network element
constexpr long QEL_E_FILE_WRITE = QEL_RESULT(0x82100401u);
constexpr long QEL_E_FILE_FORMAT = QEL_RESULT(0x82100402u);
constexpr long QEL_E_INVALID_DATA = QEL_RESULT(0x82100403u);
// A node file that reads well but can't be a node's: refused before it replaces the model.
constexpr long QEL_E_FILE_OTHER_FAMILY = QEL_RESULT(0x82100404u);
constexpr long QEL_E_FILE_NO_UNITS = QEL_RESULT(0x82100405u);
constexpr long QEL_E_FILE_UNIT_NUMBER = QEL_RESULT(0x82100406u);
constexpr long QEL_E_FILE_TEXT = QEL_RESULT(0x82100407u);
// A value longer than its item can hold; the file's refusal text names the item.
constexpr long QEL_E_FILE_VALUE_SIZE = QEL_RESULT(0x82100408u);
constexpr long QEL_E_EQS_ILLEGAL_COMMAND = QEL_RESULT(0x82100801u);
constexpr long QEL_E_EQS_MISSING_RIGHTS = QEL_RESULT(0x82100802u);
constexpr long QEL_E_EQS_FUNCTIONAL_ERROR = QEL_RESULT(0x82100803u);
constexpr long QEL_E_NODE_ANSWER = QEL_RESULT(0x82100804u);
constexpr long QEL_E_WIZARD_CANCELLED = QEL_RESULT(0x82100806u);
constexpr long QEL_E_EQ_STRUCTURE_DIFFERS = QEL_RESULT(0x82100C01u);
constexpr long QEL_E_HW_INCOMPATIBLE = QEL_RESULT(0x82100C02u);
constexpr long QEL_E_CANCELLED = QEL_RESULT(0x82100C03u);
constexpr long QEL_E_EQ_STRUCTURE_REBUILD = QEL_RESULT(0x82101001u);
constexpr long QEL_E_EQ_STRUCTURE_READ = QEL_RESULT(0x82101002u);
constexpr long QEL_E_FENK_TUNNELING = QEL_RESULT(0x82101003u);
constexpr long QEL_E_UNIT_VERSIONS_READ = QEL_RESULT(0x82101004u);
constexpr long QEL_W_UNIT_VERSIONS_INCOMPATIBLE = QEL_RESULT(0x82101005u);
constexpr long QEL_E_SLOT_UNIT_MISSING = QEL_RESULT(0x82101401u);
// A walk over many items ended early: the link went down, or the node stopped answering.
constexpr long QEL_E_CONNECTION_LOST = QEL_RESULT(0x82101801u);
constexpr long QEL_E_NODE_SILENT = QEL_RESULT(0x82101802u);
// Control binder
constexpr long QEL_E_CFG_NO_UNIT = QEL_RESULT(0x82320401u);
constexpr long QEL_E_CFG_NO_SB = QEL_RESULT(0x82320402u);
constexpr long QEL_E_CFG_NO_FAULT = QEL_RESULT(0x82320403u);
constexpr long QEL_E_CFG_NO_ITEM = QEL_RESULT(0x82320404u);
// Configuration item (the CfgCommandResult family)
constexpr long QEL_E_CFG_COMMAND_FAILED = QEL_RESULT(0x82330401u);
constexpr long QEL_E_CFG_ILLEGAL_COMMAND = QEL_RESULT(0x82330402u);
constexpr long QEL_E_CFG_MISSING_RIGHTS = QEL_RESULT(0x82330403u);
constexpr long QEL_E_CFG_FUNCTIONAL_ERROR = QEL_RESULT(0x82330404u);
constexpr long QEL_E_CFG_COMMAND_FAILED_LINK = QEL_RESULT(0x82330405u);
constexpr long QEL_E_CFG_NODE_BUSY = QEL_RESULT(0x82330406u);
// Text for a command refused by the item itself (CR, LF or NUL in a value sent inside a command).
constexpr long QEL_E_CFG_INVALID_TEXT = QEL_RESULT(0x82330407u);
// The user's Cancel came before the command went out: the node got nothing.
constexpr long QEL_E_CFG_COMMAND_NOT_SENT = QEL_RESULT(0x82330408u);
// The node took the write, and the link it changes could not be opened again after it.
constexpr long QEL_E_CFG_TAKEN_LINK_NOT_REOPENED = QEL_RESULT(0x82330409u);

struct QelResultEntry {
    long value;
    const char* name;
};

// Every value above with its name, for messages, logs and tests.
const QelResultEntry* QelResultNames(int& count);
// The name of a value; null when the value is not one of ours.
const char* QelResultName(long value);

inline bool QEL_FAILED(long r) {
    return r < 0;
}
inline bool QEL_SUCCEEDED(long r) {
    return r >= 0;
}
