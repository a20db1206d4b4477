// The surface-busy probe. The device numbers of the surface card's raw MIDI
// nodes (/dev/snd/midiCcDd, d = 0..7) are compared with what every other
// process's /proc/<pid>/fd links resolve to; the first process found holding
// one of them is printed with its /proc/<pid>/comm. Every failure is silent.
#include "surface_busy.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "surface.hpp"

static constexpr int MAX_NODES = 8;

struct node_list {
    dev_t rdev[MAX_NODES];
    int count;
};

static node_list surface_nodes(int card) {
    node_list nodes{};
    for (int d = 0; d < MAX_NODES; d++) {
        char path[64];
        snprintf(path, sizeof path, "/dev/snd/midiC%dD%d", card, d);
        struct stat st;
        if (stat(path, &st) == 0)
            nodes.rdev[nodes.count++] = st.st_rdev;
    }
    return nodes;
}

static bool is_surface_node(const node_list& nodes, dev_t rdev) {
    for (int i = 0; i < nodes.count; i++)
        if (nodes.rdev[i] == rdev)
            return true;
    return false;
}

static bool holds_surface(DIR* fds, const char* fd_dir, const node_list& nodes) {
    while (dirent* e = readdir(fds)) {
        if (e->d_name[0] == '.')
            continue;
        char path[600];
        snprintf(path, sizeof path, "%s/%s", fd_dir, e->d_name);
        struct stat st;
        if (stat(path, &st) == 0 && S_ISCHR(st.st_mode) && is_surface_node(nodes, st.st_rdev))
            return true;
    }
    return false;
}

// The first line of /proc/<pid>/comm, empty when it cannot be read.
static void command_name(const char* pid, char (&comm)[64]) {
    comm[0] = '\0';
    char path[300];
    snprintf(path, sizeof path, "/proc/%s/comm", pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    if (!fgets(comm, sizeof comm, f))
        comm[0] = '\0';
    fclose(f);
    comm[strcspn(comm, "\n")] = '\0';
}

static bool is_other_process(const char* name, long own_pid) {
    return isdigit((unsigned char)name[0]) && strtol(name, nullptr, 10) != own_pid;
}

static bool process_holds_surface(const char* pid, const node_list& nodes) {
    char fd_dir[300];
    snprintf(fd_dir, sizeof fd_dir, "/proc/%s/fd", pid);
    DIR* fds = opendir(fd_dir);
    if (!fds)
        return false;
    bool held = holds_surface(fds, fd_dir, nodes);
    closedir(fds);
    return held;
}

int surface_busy() {
    int card = surface_card(true);
    if (card < 0)
        return 2;
    node_list nodes = surface_nodes(card);
    if (nodes.count == 0)
        return 2;
    long own_pid = getpid();
    DIR* proc = opendir("/proc");
    if (!proc)
        return 1;
    while (dirent* e = readdir(proc)) {
        if (!is_other_process(e->d_name, own_pid) || !process_holds_surface(e->d_name, nodes))
            continue;
        char comm[64];
        command_name(e->d_name, comm);
        printf("%s %s\n", e->d_name, comm);
        closedir(proc);
        return 0;
    }
    closedir(proc);
    return 1;
}
