// Node-file bodies for the real node families: whatever a damaged file holds is refused before the
// open model changes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "families/Families.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const families[] = {"Vantor 19", "Vantor TRESK"};
    static const char* const formats[] = {"01.20.000", "01.09.000"};
    CQel root;
    QelInstallNodeFamilies(root);
    CQelMemFile file(std::vector<std::uint8_t>(data + 1, data + size));
    root.LoadNetworkElement(families[data[0] & 1], file, formats[(data[0] >> 1) & 1]);
    if (CQelNe* ne = root.GetNodePtr()) {
        // A loaded model is saved again as the program does on "Save".
        CQelMemFile out(std::vector<std::uint8_t>{});
        ne->SaveIntoFile(out);
    }
    return 0;
}
