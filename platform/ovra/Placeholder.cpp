// Keeps the library linkable until its first real source lands.
namespace ovra {
int placeholderLinkAnchor() { return 0; }
}
