// Qt-side shared fixtures live here.
namespace {
[[maybe_unused]] int placeholderLinkAnchor() { return 0; }
}
