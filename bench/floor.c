/* The least a whole-or-nothing copy of a folder's files can do, for the benchmark to measure
 * against. Files are taken in the folder's order and named 0001.jpg on.
 *
 * Unordered (the default): per file, by as many threads as asked, open the source, read its
 * status, make an unnamed file in the target folder, copy the data in the kernel, set the
 * modification time and give the file its name (which fails on a taken name). This is not
 * what a safe run promises: names appear in any order and nothing records them.
 *
 * Ordered (--ordered JOURNAL): what Quillet promises, done as plainly as C allows. Workers
 * copy ahead into unnamed files (at most a window of files ahead of the publisher); one
 * thread publishes them in listing order: at a file's turn it reads the source's status
 * again and refuses a file that changed since its copy began, gives the copy its name with
 * linkat, appends one line to the journal and reads the copy's status. With --trash TRASH it
 * then moves the original into TRASH/files after writing its record into TRASH/info (one
 * record per file, written before the move), as a trash that keeps the listing order does.
 *
 * usage: quillet_floor FROM TO THREADS [--ordered JOURNAL [--trash TRASH]] */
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
#include <time.h>
#include <unistd.h>

enum { kWindow = 64 };

static char **names;
static size_t count;
static int from_fd;
static int to_fd;
static atomic_size_t next_file;
static atomic_int failed;

/* One copy made ahead, waiting for its turn. */
struct Slot {
    int source;
    int target;
    struct stat status;
    int ready; /* 0 not yet, 1 copied, -1 failed */
};

static struct Slot *slots;
static size_t published; /* files the publisher has finished with */
static size_t awaited = (size_t)-1; /* the file the publisher sleeps on, if it does */
static int workers_waiting; /* workers asleep for want of room in the window */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t copied = PTHREAD_COND_INITIALIZER;
static pthread_cond_t room = PTHREAD_COND_INITIALIZER;

static int copy_data(int source, int target, off_t size)
{
    off_t left = size;
    while (left > 0) {
        const ssize_t done = copy_file_range(source, NULL, target, NULL, (size_t)left, 0);
        if (done <= 0)
            return -1;
        left -= done;
    }
    return 0;
}

static void name_of(size_t index, char *name, size_t size)
{
    snprintf(name, size, "%04zu.jpg", index + 1);
}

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
        const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
        char name[32];
        name_of(index, name, sizeof name);
        if (copy_data(source, target, status.st_size) == 0 && futimens(target, times) == 0
            && linkat(target, "", to_fd, name, AT_EMPTY_PATH) == 0)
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

/* A worker of the ordered floor: copies ahead, never more than the window ahead. */
static void *ahead_worker(void *unused)
{
    (void)unused;
    for (;;) {
        const size_t index = atomic_fetch_add(&next_file, 1);
        if (index >= count)
            return NULL;
        pthread_mutex_lock(&lock);
        while (index >= published + kWindow && !atomic_load(&failed)) {
            ++workers_waiting;
            pthread_cond_wait(&room, &lock);
            --workers_waiting;
        }
        pthread_mutex_unlock(&lock);
        struct Slot slot = {-1, -1, {0}, -1};
        if (!atomic_load(&failed)) {
            slot.source = openat(from_fd, names[index], O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (slot.source >= 0 && fstat(slot.source, &slot.status) == 0 && S_ISREG(slot.status.st_mode))
                slot.target = openat(to_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, slot.status.st_mode & 0777);
            const struct timespec times[2] = {{0, UTIME_OMIT}, slot.status.st_mtim};
            if (slot.target >= 0 && copy_data(slot.source, slot.target, slot.status.st_size) == 0
                && futimens(slot.target, times) == 0)
                slot.ready = 1;
        }
        pthread_mutex_lock(&lock);
        slots[index % kWindow] = slot;
        if (awaited == index)
            pthread_cond_signal(&copied);
        pthread_mutex_unlock(&lock);
    }
}

static int same_file_state(const struct stat *a, const struct stat *b)
{
    return a->st_size == b->st_size && a->st_mtim.tv_sec == b->st_mtim.tv_sec
        && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec && a->st_ctim.tv_sec == b->st_ctim.tv_sec
        && a->st_ctim.tv_nsec == b->st_ctim.tv_nsec;
}

static int write_all(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t done = write(fd, text, length);
        if (done <= 0)
            return -1;
        text += done;
        length -= (size_t)done;
    }
    return 0;
}

/* Moves the original into the trash after its record is written. */
static int trash_one(size_t index, int files_fd, int info_fd)
{
    char info[4096];
    snprintf(info, sizeof info, "%s.trashinfo", names[index]);
    const int record = openat(info_fd, info, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (record < 0)
        return -1;
    char text[4096];
    const int length = snprintf(text, sizeof text, "[Trash Info]\nPath=%s\nDeletionDate=2027-01-01T00:00:00\n",
                                names[index]);
    const int written = write_all(record, text, (size_t)length);
    close(record);
    if (written != 0)
        return -1;
    return renameat(from_fd, names[index], files_fd, names[index]);
}

static int publish_in_order(int threads, const char *journal_path, const char *trash)
{
    const int journal = open(journal_path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    int files_fd = -1;
    int info_fd = -1;
    if (trash) {
        char path[4096];
        snprintf(path, sizeof path, "%s/files", trash);
        files_fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        snprintf(path, sizeof path, "%s/info", trash);
        info_fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (journal < 0 || (trash && (files_fd < 0 || info_fd < 0))) {
        fprintf(stderr, "quillet_floor: cannot open the journal or the trash\n");
        return 1;
    }
    slots = calloc(kWindow, sizeof *slots);
    pthread_t pool[64];
    const int started = threads < 64 ? threads : 64;
    for (int i = 0; i < started; ++i)
        pthread_create(&pool[i], NULL, ahead_worker, NULL);

    for (size_t index = 0; index < count && !atomic_load(&failed); ++index) {
        struct Slot slot;
        pthread_mutex_lock(&lock);
        while (slots[index % kWindow].ready == 0) {
            awaited = index;
            pthread_cond_wait(&copied, &lock);
        }
        awaited = (size_t)-1;
        slot = slots[index % kWindow];
        pthread_mutex_unlock(&lock);

        char name[32];
        name_of(index, name, sizeof name);
        struct stat now;
        struct stat copy;
        char line[4200];
        const int length = snprintf(line, sizeof line, "copied %s %s\n", names[index], name);
        const int ok = slot.ready == 1 && fstat(slot.source, &now) == 0 && same_file_state(&now, &slot.status)
            && linkat(slot.target, "", to_fd, name, AT_EMPTY_PATH) == 0
            && write_all(journal, line, (size_t)length) == 0 && fstat(slot.target, &copy) == 0
            && (!trash || trash_one(index, files_fd, info_fd) == 0);
        if (!ok) {
            fprintf(stderr, "quillet_floor: cannot publish %s: %s\n", names[index], strerror(errno));
            atomic_store(&failed, 1);
        }
        if (slot.source >= 0)
            close(slot.source);
        if (slot.target >= 0)
            close(slot.target);
        pthread_mutex_lock(&lock);
        slots[index % kWindow].ready = 0;
        published = index + 1;
        /* Workers wake in batches, not at every file, or they would take turns with the
         * publisher at every file. */
        if (workers_waiting > 0 && published % (kWindow / 4) == 0)
            pthread_cond_broadcast(&room);
        pthread_mutex_unlock(&lock);
    }
    pthread_mutex_lock(&lock);
    published = count + kWindow;
    pthread_cond_broadcast(&room);
    pthread_mutex_unlock(&lock);
    for (int i = 0; i < started; ++i)
        pthread_join(pool[i], NULL);
    /* The journal is kept, as a run keeps its journal, before the program says it is done. */
    if (fsync(journal) != 0)
        atomic_store(&failed, 1);
    close(journal);
    return atomic_load(&failed) ? 1 : 0;
}

static int by_name(const void *a, const void *b)
{
    return strcmp(*(char *const *)a, *(char *const *)b);
}

int main(int argc, char **argv)
{
    const char *journal = NULL;
    const char *trash = NULL;
    if (argc >= 6 && strcmp(argv[4], "--ordered") == 0) {
        journal = argv[5];
        if (argc == 8 && strcmp(argv[6], "--trash") == 0)
            trash = argv[7];
        else if (argc != 6)
            journal = NULL;
    }
    if (argc != 4 && !journal) {
        fprintf(stderr, "usage: quillet_floor FROM TO THREADS [--ordered JOURNAL [--trash TRASH]]\n");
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
    size_t capacity = 1024;
    names = malloc(capacity * sizeof *names);
    for (struct dirent *entry; (entry = readdir(dir));) {
        if (entry->d_name[0] == '.' || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        if (count == capacity)
            names = realloc(names, (capacity *= 2) * sizeof *names);
        names[count++] = strdup(entry->d_name);
    }
    if (journal) {
        /* A safe run numbers in name order, so the ordered floor does too. */
        qsort(names, count, sizeof *names, by_name);
        return publish_in_order(threads, journal, trash);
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
