// Keeps the library linkable until its first real source lands.
namespace tftp {
int placeholderLinkAnchor() { return 0; }
}
