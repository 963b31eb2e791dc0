// Must not link: GL is reached only through the engine's entry-point table.
extern "C" void glClear(unsigned int mask);

int main() {
    glClear(0x4000);
    return 0;
}
