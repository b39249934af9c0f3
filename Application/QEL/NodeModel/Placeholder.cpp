// Keeps the library linkable until its first real source lands.
namespace {
[[maybe_unused]] int placeholderLinkAnchor() { return 0; }
}
