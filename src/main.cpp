// Program entry.
#include "system/system.h"

int main(int, char **) {
    sys->Printf("zav engine starting\n");
    return 0;
}
