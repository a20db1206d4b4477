#include <cstdio>

int main() {
    std::fputs("usage: vxboot pick|list <autorun dir> <state file> | started|ok <state file> <id> | "
               "splash <title> <status> | surface-busy\n",
               stderr);
    return 1;
}
