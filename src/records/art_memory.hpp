#pragma once
// The remembered artwork: the reduced pictures of a start, kept in one file
// of the autorun directory so that a later start whose pictures have not
// changed decodes none of them. A picture is remembered under the file it
// came from (its path, device, inode, size and times), so a changed, moved
// or replaced file misses and is decoded afresh; on FAT and exFAT, which
// number their inodes anew at each mount, without the inode. The file is checked when
// read (header, sizes, a checksum over each picture); whatever does not
// check out is ignored, and the file is rewritten once every entry has been
// looked up, only by pick and only when something changed. Until
// art_memory_open, nothing is recalled or remembered.
#include <sys/stat.h>

#include <cstdint>

inline constexpr const char* ART_MEMORY_NAME = "vxrecords-art.cache";
inline constexpr int ART_MEMORY_RECORDS = 40; // a full shelf

// The file a picture is reduced from, open as fd and looked at with fstat.
struct art_source {
    const char* path;
    int square;
    int fd;
    const struct stat* st;
};

// Reads the index of the cache file of autorun_dir when it checks out.
void art_memory_open(const char* autorun_dir);
// A copy (malloc) of the picture remembered for source, or null.
uint32_t* art_recall(const art_source& source);
// Takes note of a picture reduced from source for the next write; the
// image must stay allocated until the write is done or abandoned.
void art_remember(const art_source& source, const uint32_t* image);
// One slice of the rewrite of the cache file, when it differs from what
// this start remembered; false when nothing is left to do.
bool art_memory_write_step();
// Stops any rewrite (its temporary file removed) and forgets everything.
void art_memory_close();
