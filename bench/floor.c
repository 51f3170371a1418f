/* The least a whole-or-nothing copy of a folder's files can do, for the benchmark to measure
 * against: per file, open the source, read its status, make an unnamed file in the target
 * folder, copy the data in the kernel, set the modification time and give the file its name
 * (which fails on a taken name). Files are taken in the folder's order and named 0001.jpg
 * on, by as many threads as asked.
 *
 * usage: quillet_floor FROM TO THREADS */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char **names;
static size_t count;
static int from_fd;
static int to_fd;
static atomic_size_t next_file;
static atomic_int failed;

static int copy_one(size_t index)
{
    const int source = openat(from_fd, names[index], O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (source < 0)
        return -1;
    struct stat status;
    int result = -1;
    const int target = fstat(source, &status) == 0 && S_ISREG(status.st_mode)
        ? openat(to_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, status.st_mode & 0777)
        : -1;
    if (target >= 0) {
        off_t left = status.st_size;
        while (left > 0) {
            const ssize_t done = copy_file_range(source, NULL, target, NULL, (size_t)left, 0);
            if (done <= 0)
                break;
            left -= done;
        }
        const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
        char name[32];
        snprintf(name, sizeof name, "%04zu.jpg", index + 1);
        if (left == 0 && futimens(target, times) == 0 && linkat(target, "", to_fd, name, AT_EMPTY_PATH) == 0)
            result = 0;
        close(target);
    }
    close(source);
    return result;
}

static void *worker(void *unused)
{
    (void)unused;
    for (;;) {
        const size_t index = atomic_fetch_add(&next_file, 1);
        if (index >= count || atomic_load(&failed))
            return NULL;
        if (copy_one(index) != 0) {
            fprintf(stderr, "quillet_floor: cannot copy %s: %s\n", names[index], strerror(errno));
            atomic_store(&failed, 1);
        }
    }
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: quillet_floor FROM TO THREADS\n");
        return 2;
    }
    const int threads = atoi(argv[3]) > 0 ? atoi(argv[3]) : 1;
    DIR *dir = opendir(argv[1]);
    to_fd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!dir || to_fd < 0) {
        fprintf(stderr, "quillet_floor: cannot open the folders\n");
        return 1;
    }
    from_fd = dirfd(dir);
    size_t room = 1024;
    names = malloc(room * sizeof *names);
    for (struct dirent *entry; (entry = readdir(dir));) {
        if (entry->d_name[0] == '.' || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        if (count == room)
            names = realloc(names, (room *= 2) * sizeof *names);
        names[count++] = strdup(entry->d_name);
    }
    pthread_t pool[64];
    const int started = threads < 64 ? threads : 64;
    for (int i = 1; i < started; ++i)
        pthread_create(&pool[i], NULL, worker, NULL);
    worker(NULL);
    for (int i = 1; i < started; ++i)
        pthread_join(pool[i], NULL);
    return atomic_load(&failed) ? 1 : 0;
}
