// The in-process simulated node fixture lives here.
namespace {
[[maybe_unused]] int placeholderLinkAnchor() { return 0; }
}
