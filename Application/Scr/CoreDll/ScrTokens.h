// Token numbers of the script lexer, and the character classes of script texts.
#pragma once
#include <cstdint>

// Classification is plain ASCII: bytes above 127 are neither letters nor digits.
inline bool ScrIsLetter(std::uint8_t c) {
    // The end of the text, -1 in the lexer, would arrive here as byte 255 and count as no letter.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool ScrIsDigit(std::uint8_t c) {
    // Digits are contiguous in ASCII, so this accepts the bytes 48 to 57.
    return c >= '0' && c <= '9';
}

// The enum is unscoped with int as its base, so its values convert to the plain int that GetToken
// returns and LookupStrToken fills.
enum ScrToken : int {
    SCR_T_BAD = 0,
    SCR_T_FLOAT = 1,
    SCR_T_LONG = 2,
    SCR_T_STRING = 3,
    SCR_T_LPAREN = 4,
    SCR_T_RPAREN = 5,
    SCR_T_IF = 6,
    SCR_T_NAME = 7,
    SCR_T_LABELDEF = 8,
    SCR_T_CO2INT = 9,
    SCR_T_CO2LONG = 10,
    SCR_T_CO2FLOAT = 11,
    SCR_T_CO2STRING = 12,
    SCR_T_LT = 13,
    SCR_T_GT = 14,
    SCR_T_EQ = 15,
    SCR_T_NE = 16,
    SCR_T_ASSIGN = 17,
    SCR_T_GOTO = 18,
    SCR_T_END = 19,
    SCR_T_COMMENTSTART = 20,
    SCR_T_COMMENTEND = 21,
    SCR_T_LINECOMMENT = 22,
    SCR_T_COLON = 23,
    SCR_T_SEMICOLON = 24,
    SCR_T_COMMA = 25,
    SCR_T_HASH = 26,
    SCR_T_DONE = 27,
    SCR_T_ILLEGALCMD = 28,
    SCR_T_MISSINGRIGHTS = 29,
    SCR_T_FUNCERROR = 30,
    SCR_T_ANYERROR = 31,
    SCR_T_TIMERON = 32,
    SCR_T_TIMEROFF = 33,
    SCR_T_GETBUFFER = 34,
    SCR_T_GETTIMER = 35,
    SCR_T_WAITSEC = 36,
    SCR_T_WAIT1SEC = 37,
    SCR_T_WAIT10SEC = 38,
    SCR_T_WAIT30SEC = 39,
    SCR_T_WAIT60SEC = 40,
    SCR_T_EXIT = 41,
    SCR_T_FE = 42,
    SCR_T_MCMD = 43,
    SCR_T_BCMD = 44,
    SCR_T_KCMD = 45,
    SCR_T_POS = 46,
    SCR_T_LOGRAW = 47,
    SCR_T_ERRCHKON = 48,
    // The values run from 0 to 49 without a gap, so 50 is the next free number.
    SCR_T_ERRCHKOFF = 49
};
