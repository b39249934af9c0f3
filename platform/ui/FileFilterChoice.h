// Which filter entry the user left chosen in the last file dialog, for callers whose file format
// follows the filter rather than the name typed.
#pragma once

namespace fw {

// 1-based entry of the filter list of the last file dialog answered on the UI thread; 1 before any.
int lastFileFilter();
// Answerers other than the Qt dialogs (scripted ones in tests) say which entry their answer took.
void setLastFileFilter(int entry);

}  // namespace fw
