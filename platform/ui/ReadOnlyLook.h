// Read-only fields look read-only, program-wide: a read-only line edit, text edit or spin box takes
// the window's colour instead of the white of a field the user can type in.
#pragma once

namespace fw {

// Puts the rule on the running application once; later calls do nothing. It follows each field's
// read-only state as it changes and gives a field back its own colour when it becomes editable.
void installReadOnlyLook();

}  // namespace fw
