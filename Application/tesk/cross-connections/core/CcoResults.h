// Result codes of the cross-connection model. Negative is failure; the program compares them.
#pragma once
#include <cstddef>

#include "CfgItems/QelResults.h"

constexpr long CCO_E_NO_LINK = QEL_RESULT(0x87010401u);
constexpr long CCO_E_LIST_TOO_LONG = QEL_RESULT(0x87010C01u);  // bank or connection id list too long
constexpr long CCO_E_SHORT_ANSWER = QEL_RESULT(0x87010C02u);   // an answer without the data it must carry
constexpr long CCO_E_REFUSED_ILLEGAL = QEL_RESULT(0x87019001u);
constexpr long CCO_E_REFUSED_RIGHTS = QEL_RESULT(0x87019002u);
constexpr long CCO_E_REFUSED_FUNCTIONAL = QEL_RESULT(0x87019003u);
constexpr long CCO_E_CANCELLED = QEL_RESULT(0x87019004u);
constexpr long CCO_E_NO_2M = QEL_RESULT(0x87020401u);
constexpr long CCO_E_NO_FILE_DATA = QEL_RESULT(0x87028801u);
constexpr long CCO_E_ADD_MEMORY = QEL_RESULT(0x87030401u);
constexpr long CCO_E_EMPTY_ENTRY = QEL_RESULT(0x87030402u);
constexpr long CCO_E_NO_MODEL = QEL_RESULT(0x87039001u);
constexpr long CCO_E_NO_BANKS_TO_WRITE = QEL_RESULT(0x87039002u);  // writing would delete every bank
constexpr long CCO_E_COPY_MISSING = QEL_RESULT(0x87043C01u);
constexpr long CCO_E_BAD_NAME_INDEX = QEL_RESULT(0x87050401u);
constexpr long CCO_E_BANK_NOT_FOUND = QEL_RESULT(0x87058C01u);
constexpr long CCO_E_BAD_NAME = QEL_RESULT(0x87058C02u);  // longer than 32 characters, or a line end or zero byte
constexpr long CCO_E_BAD_PORT = QEL_RESULT(0x87060401u);
constexpr long CCO_E_BAD_KIND = QEL_RESULT(0x87062001u);
constexpr long CCO_E_BAD_VALUE = QEL_RESULT(0x87062002u);  // a bus end point outside 16..63
constexpr long CCO_E_NOTHING_TO_SEND = QEL_RESULT(0x87071C01u);
constexpr long CCO_E_GET_ENTRY = QEL_RESULT(0x87072C01u);
constexpr long CCO_E_SET_ENTRY = QEL_RESULT(0x87073401u);
constexpr long CCO_E_BAD_BLOCK = QEL_RESULT(0x87073402u);  // a node-file block whose sizes or counts don't hold
constexpr long CCO_E_BANK_NOT_READ = QEL_RESULT(0x87058C03u);  // the bank was not read from the node
constexpr long CCO_E_NO_FREE_BANK = QEL_RESULT(0x87058C04u);  // every bank id is kept: none can serve as scratch
constexpr long CCO_E_CHANGES_NOT_STORED = QEL_RESULT(0x87071C02u);  // the window holds changes the block lacks
constexpr long CCO_E_LINE_INDEX = QEL_RESULT(0x87090401u);

// Limits the node and the node file keep.
constexpr int kCcoMaxBanks = 4;
constexpr int kCcoMaxConnections = 32;
constexpr std::size_t kCcoNameLength = 32;
