/* Lock-wait probe for the vote storm: preloaded into each door process (LD_PRELOAD), it times
 * every flock() the door makes and, when the door exits, writes one line to the file named by
 * LOCK_WAIT_REPORT followed by the process id:
 *
 *     acquisitions <n> waited <n> longest_us <us> total_wait_us <us>
 *         shared_waited <n> shared_wait_us <us> exclusive_waited <n> exclusive_wait_us <us>
 *
 * A wait runs from the first try that found the file held (whichever descriptor the door tried
 * it on) to the call that got the lock on the same file, so a door that sleeps between tries and
 * a door that waits in line are measured alike. Benchmark tool only: not part of the door.
 *
 *     cc -shared -fPIC -O2 -o lock_wait_probe.so bench/lock_wait_probe.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct pending {
    dev_t dev;
    ino_t ino;
    long long since_ns; /* 0: no try of this file has failed yet */
};

static int (*real_flock)(int, int);
static struct pending pending[16];
static long long longest_ns, total_ns;
static long acquisitions, waited;
static long kind_waited[2];
static long long kind_ns[2]; /* 0: shared, 1: exclusive */

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static struct pending *slot_for(dev_t dev, ino_t ino) {
    struct pending *free_slot = NULL;
    for (int i = 0; i < 16; ++i) {
        if (pending[i].since_ns != 0 && pending[i].dev == dev && pending[i].ino == ino)
            return &pending[i];
        if (pending[i].since_ns == 0 && free_slot == NULL) free_slot = &pending[i];
    }
    if (free_slot != NULL) {
        free_slot->dev = dev;
        free_slot->ino = ino;
    }
    return free_slot;
}

int flock(int fd, int operation) {
    if (real_flock == NULL) real_flock = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    if (operation & LOCK_UN) return real_flock(fd, operation);
    long long start = now_ns();
    int result = real_flock(fd, operation);
    int saved = errno;
    long long end = now_ns();
    struct stat info;
    if (fstat(fd, &info) == 0) {
        struct pending *slot = slot_for(info.st_dev, info.st_ino);
        if (result == 0) {
            long long wait = end - start;
            if (slot != NULL && slot->since_ns != 0) {
                wait = end - slot->since_ns;
                slot->since_ns = 0;
                ++waited;
                int kind = (operation & LOCK_EX) ? 1 : 0;
                ++kind_waited[kind];
                kind_ns[kind] += wait;
            }
            ++acquisitions;
            total_ns += wait;
            if (wait > longest_ns) longest_ns = wait;
        } else if (slot != NULL && slot->since_ns == 0) {
            slot->since_ns = start;
        }
    }
    errno = saved;
    return result;
}

__attribute__((destructor)) static void report(void) {
    const char *base = getenv("LOCK_WAIT_REPORT");
    if (base == NULL) return;
    char name[4096];
    snprintf(name, sizeof name, "%s.%ld", base, (long)getpid());
    FILE *out = fopen(name, "w");
    if (out == NULL) return;
    fprintf(out,
            "acquisitions %ld waited %ld longest_us %lld total_wait_us %lld shared_waited %ld "
            "shared_wait_us %lld exclusive_waited %ld exclusive_wait_us %lld\n",
            acquisitions, waited, longest_ns / 1000, total_ns / 1000, kind_waited[0],
            kind_ns[0] / 1000, kind_waited[1], kind_ns[1] / 1000);
    fclose(out);
}
