// What a wizard page's summary says of a control: what it shows, or that the node did not give its
// item's value (the control shows it not read and no one set it), which is then not sent.
#pragma once
#include <string>

#include "commissioning/CwzRules.h"
#include "ui/CfgCtrl.h"

namespace tesk::cwz {

template <class Page>
bool ShownNotRead(const Page& page, int control) {
    CCfgCtrl* binder = page.Binder(control);
    return binder && binder->ShowsNotRead();
}

// A check box: 1 ticked, 0 not, -1 not read.
template <class Page>
int SwitchShown(const Page& page, int control) {
    return ShownNotRead(page, control) ? -1 : page.buttonState(control) != 0 ? 1 : 0;
}

template <class Page>
std::string TextShown(const Page& page, int control, std::string shown) {
    return ShownNotRead(page, control) ? std::string(kSummaryNotRead) : shown;
}

}  // namespace tesk::cwz
