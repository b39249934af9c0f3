// A progress sink for hop runs: it cancels after a number of hop status queries, so that no
// test can wait for a hop for ever.
#pragma once
#include <string>

#include "NodeModel/ProgressInfo.h"

namespace hoptest {

class CancellingSink : public CQelProgressInfo {
public:
    explicit CancellingSink(int queries) : m_left(queries) {}
    void SetActionString(const std::string& text) override {
        CQelProgressInfo::SetActionString(text);
        last = text;
        if (text == "Checking hop status..." && --m_left == 0) SetContinueFlag(false);
    }
    using CQelProgressInfo::SetActionString;
    std::string last;  // the last action text

private:
    int m_left;
};

}  // namespace hoptest
