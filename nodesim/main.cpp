#include <cstdio>

int main() {
    std::puts("nodesim: no profiles served yet");
    return 0;
}
