// Keeps the library linkable until its first real source lands.
namespace xmlx {
int placeholderLinkAnchor() { return 0; }
}
