// Runs an act on a modal window that ends by closing it. An act that leaves it open (an assertion in it
// returned early) fails now and closes it, rather than leaving the test waiting on the open window.
#pragma once
#include <gtest/gtest.h>

#include <QDialog>

namespace tesktest {

template <class Dialog, class Act>
void actAndClose(Dialog& d, Act&& act) {
    act();
    if (!d.isVisible()) return;
    ADD_FAILURE() << "the act left the sheet open; closed unanswered";
    d.done(QDialog::Rejected);
}

}  // namespace tesktest
