// Keeps the library linkable until its first real source lands.
namespace fw {
int placeholderLinkAnchor() { return 0; }
}
